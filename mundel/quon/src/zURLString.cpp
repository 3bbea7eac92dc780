/*
 * Splits URLs into parts, joins path pieces onto a base, percent-encodes text and drops user info
 * from URLs found in running text. Splitting works on views into the caller's string: split_scheme
 * cuts off the scheme, parse_after_scheme divides the rest, and parse_authority hands its pieces
 * to the user info, IP literal and port parsers. Characters are checked before a piece is copied
 * or decoded. Get is a narrower front end to Split that also demands a host. Results are built in
 * locals and moved out last, so an input may share storage with an output.
 */
#include "zURLString.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <utility>

#include "zErrors.h"

namespace {

// The characters Encode copies unchanged. "%" is not among them, so encoding twice escapes the
// escapes: "a b" gives "a%20b", then "a%2520b".
constexpr char kSafe[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr int32_t kMaxPort = 65535;

bool is_alpha(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool url_is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Gives -1 for anything but a hexadecimal digit, which callers test with < 0 or >= 0.
int hex_value(char c)
{
	if (url_is_digit(c))
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool is_unreserved(char c)
{
	// strchr also finds the zero that ends its set, so without the c != 0 test a zero byte would
	// count as a member.
	return is_alpha(c) || url_is_digit(c) || (c != 0 && std::strchr("-._~", c) != nullptr);
}

bool is_sub_delim(char c)
{
	return c != 0 && std::strchr("!$&'()*+,;=", c) != nullptr;
}

// A run of text is a view into the URL: [begin, end).
struct Run {
	const char* begin;
	// One past the last byte, usually a delimiter and not a zero, so C string functions need a
	// copy made by text_of.
	const char* end;
};

// Whether every byte of the run is unreserved, a sub-delimiter, one of
// extra, or a "%" with two hex digits (when escapes are allowed).
bool run_is_valid(Run run, const char* extra, bool escapes)
{
	for (const char* c = run.begin; c < run.end; ++c) {
		if (*c == '%' && escapes) {
			// The length test comes first, so the digits are not read past the run: "%4" at its
			// end has two bytes left and fails.
			if (run.end - c < 3 || hex_value(c[1]) < 0 || hex_value(c[2]) < 0)
				return false;
			c += 2;
		} else if (!is_unreserved(*c) && !is_sub_delim(*c) && std::strchr(extra, *c) == nullptr) {
			return false;
		}
	}
	return true;
}

zString text_of(Run run)
{
	return zString(run.begin, static_cast<int32_t>(run.end - run.begin));
}

// Decodes an escaped run that run_is_valid accepted. A "%00" would cut
// the text short wherever it is used as a C string, so it is refused.
bool url_decode(Run run, zString* output)
{
	zString text;
	for (const char* c = run.begin; c < run.end; ++c) {
		char byte = *c;
		if (byte == '%') {
			// "%41" gives 4 * 16 + 1 = 65, the letter "A".
			byte = static_cast<char>(hex_value(c[1]) * 16 + hex_value(c[2]));
			if (byte == 0)
				return false;
			c += 2;
		}
		text += byte;
	}
	*output = std::move(text);
	return true;
}

// Returns run.end when no stop is found, so callers compare the result with the end rather than
// with null.
const char* find_first(Run run, const char* stops)
{
	const char* c = run.begin;
	while (c < run.end && std::strchr(stops, *c) == nullptr)
		++c;
	return c;
}

bool split_scheme(const char* url, Run* scheme, const char** rest)
{
	if (!is_alpha(url[0]))
		return false;
	const char* c = url + 1;
	while (is_alpha(*c) || url_is_digit(*c) || *c == '+' || *c == '-' || *c == '.')
		++c;
	if (*c != ':')
		return false;
	*scheme = {url, c};
	*rest = c + 1;
	return true;
}

// "[" IPv6 or "v" future form "]"; the brackets are not part of the host.
bool parse_ip_literal(Run inside, zString* host)
{
	if (inside.begin < inside.end && (*inside.begin == 'v' || *inside.begin == 'V')) {
		const char* c = inside.begin + 1;
		const char* digits = c;
		while (c < inside.end && hex_value(*c) >= 0)
			++c;
		// Needs at least one hex digit, a dot and something after it: "v1.a" goes on, while "v.a"
		// and "v1." are refused.
		if (c == digits || c == inside.end || *c != '.' || c + 1 == inside.end)
			return false;
		if (!run_is_valid({c + 1, inside.end}, ":", false))
			return false;
	} else {
		// inet_pton serves only as a syntax check; the address it writes is dropped and the host
		// keeps its original spelling.
		in6_addr ignored{};
		if (inet_pton(AF_INET6, text_of(inside).String(), &ignored) != 1)
			return false;
	}
	*host = text_of(inside);
	return true;
}

bool parse_port(Run digits, int32_t* port)
{
	*port = -1;
	// "host" and "host:" both end up here and leave the port at -1, meaning none was given.
	if (digits.begin == digits.end)
		return true;
	int32_t value = 0;
	for (const char* c = digits.begin; c < digits.end; ++c) {
		if (!url_is_digit(*c))
			return false;
		value = value * 10 + (*c - '0');
		// Checked after each digit, so value is at most 65535 before the next step and at most
		// 655359 after it; a long row of digits cannot overflow.
		if (value > kMaxPort)
			return false;
	}
	*port = value;
	return true;
}

bool parse_user_info(Run info, zURLParts* parts)
{
	if (!run_is_valid(info, ":", true))
		return false;
	// The first colon divides the two: "a:b:c" is user "a" with password "b:c". "a@" has no
	// password, while "a:@" has an empty one.
	const char* colon = find_first(info, ":");
	parts->hasUser = true;
	parts->hasPassword = colon < info.end;
	if (!url_decode({info.begin, colon}, &parts->user))
		return false;
	return !parts->hasPassword || url_decode({colon + 1, info.end}, &parts->password);
}

// authority = [ userinfo "@" ] host [ ":" port ]
bool parse_authority(Run authority, zURLParts* parts)
{
	// Cuts at the first "@"; a second one falls into the host or port, and both refuse it.
	const char* at = find_first(authority, "@");
	Run hostPort = authority;
	if (at < authority.end) {
		if (!parse_user_info({authority.begin, at}, parts))
			return false;
		hostPort.begin = at + 1;
	}
	const char* portStart = nullptr;
	if (hostPort.begin < hostPort.end && *hostPort.begin == '[') {
		const char* close = find_first(hostPort, "]");
		if (close == hostPort.end || !parse_ip_literal({hostPort.begin + 1, close}, &parts->host))
			return false;
		// Only a port may follow the bracket. In "[::1]:80" the port starts two characters past
		// close, after "]:".
		if (close + 1 < hostPort.end && close[1] != ':')
			return false;
		portStart = close + 1 < hostPort.end ? close + 2 : hostPort.end;
	} else {
		const char* colon = find_first(hostPort, ":");
		Run host = {hostPort.begin, colon};
		if (!run_is_valid(host, "", true))
			return false;
		parts->host = text_of(host);
		portStart = colon < hostPort.end ? colon + 1 : hostPort.end;
	}
	return parse_port({portStart, hostPort.end}, &parts->port);
}

// hier-part [ "?" query ] [ "#" fragment ], after the scheme's ":".
bool parse_after_scheme(const char* rest, zURLParts* parts)
{
	Run all = {rest, rest + std::strlen(rest)};
	// The fragment is cut off first, so a "?" inside it does not start a query: "p#f?x" has the
	// fragment "f?x" and no query.
	const char* hash = find_first(all, "#");
	const char* question = find_first({all.begin, hash}, "?");
	Run hier = {all.begin, question};
	if (hier.end - hier.begin >= 2 && hier.begin[0] == '/' && hier.begin[1] == '/') {
		Run authority = {hier.begin + 2, find_first({hier.begin + 2, hier.end}, "/")};
		if (!parse_authority(authority, parts))
			return false;
		// The path starts at the slash that ended the authority and so keeps it.
		hier.begin = authority.end;
	}
	// Without its delimiter a run is empty at the end of its range, instead of starting one past
	// it.
	Run query = {question < hash ? question + 1 : hash, hash};
	Run fragment = {hash < all.end ? hash + 1 : all.end, all.end};
	if (!run_is_valid(hier, ":@/", true) || !run_is_valid(query, ":@/?", true)
		|| !run_is_valid(fragment, ":@/?", true))
		return false;
	// Path, query and fragment keep their escapes, since decoding could turn a "%2F" into a
	// separator.
	parts->path = text_of(hier);
	parts->query = text_of(query);
	parts->fragment = text_of(fragment);
	return true;
}

void strip_slashes(zString& text)
{
	int32_t length = text.Length();
	while (length > 0 && text[length - 1] == '/')
		--length;
	text.Truncate(length);
}

void append_piece(zString& text, const char* part)
{
	while (part[0] == '/' && part[1] != 0)
		++part;
	const int32_t length = text.Length();
	if (length == 0 || text[length - 1] != '/')
		text += '/';
	text += part;
	strip_slashes(text);
}

}  // namespace

zURLString::zURLString(const char* base, const char* part1, const char* part2, const char* part3)
{
	Set(base, part1, part2, part3);
}

const char* zURLString::Set(const char* base, const char* part1, const char* part2,
	const char* part3)
{
	// Built aside, so that arguments taken from our own text stay whole.
	zString text(base);
	// Null parts are skipped. With no parts at all the base keeps its trailing slashes, since only
	// append_piece strips them.
	for (const char* part : {part1, part2, part3}) {
		if (part != nullptr)
			append_piece(text, part);
	}
	fText = std::move(text);
	return fText.String();
}

int32_t zURLString::Split(const char* url, zURLParts* parts)
{
	if (parts == nullptr)
		return zerr_bad_argument;
	// Filled aside and moved in last: url may be one of the parts' texts.
	zURLParts found;
	Run scheme{};
	const char* rest = nullptr;
	int32_t result = zerr_bad_argument;
	if (url != nullptr) {
		result = split_scheme(url, &scheme, &rest) && parse_after_scheme(rest, &found)
			? 0 : zerr_malformed_url;
	}
	// The scheme run still points into url, so it is copied before *parts is overwritten. On
	// failure the fields already filled are thrown away and the caller gets a default zURLParts.
	if (result == 0)
		found.scheme = text_of(scheme);
	else
		found = zURLParts();
	*parts = std::move(found);
	return result;
}

int32_t zURLString::Get(const char* url, zString* scheme, zString* host, zString* path,
	int32_t* port, zString* user, zString* password)
{
	if (url == nullptr)
		return zerr_bad_argument;
	zURLParts parts;
	if (Split(url, &parts) < 0 || parts.host.Length() == 0)
		return zerr_failed;

	if (scheme != nullptr)
		*scheme = parts.scheme;
	if (host != nullptr)
		*host = parts.host;
	if (path != nullptr)
		path->SetString(parts.path[0] == '/' ? parts.path.String() + 1 : parts.path.String());
	// A port that was not given is reported as 0 here, while Split leaves it at -1.
	if (port != nullptr)
		*port = parts.port >= 0 ? parts.port : 0;
	// Without user info in the URL the caller's user and password stay as they were, so they need
	// a value beforehand.
	if (user != nullptr && parts.hasUser)
		*user = parts.user;
	if (password != nullptr && parts.hasPassword)
		*password = parts.password;
	return 0;
}

const char* zURLString::Encode(zString& output, const char* text)
{
	zString encoded;
	for (const char* c = text != nullptr ? text : ""; *c != 0; ++c) {
		if (std::strchr(kSafe, *c) != nullptr) {
			encoded += *c;
		} else {
			// A plain char may be signed, and a negative value would index before kHex. Byte 0xE9
			// gives digits 14 and 9, so "%E9".
			const auto byte = static_cast<unsigned char>(*c);
			encoded += '%';
			encoded += kHex[byte >> 4];
			encoded += kHex[byte & 0x0f];
		}
	}
	output = std::move(encoded);
	return output.String();
}

namespace {

// Where the authority of a URL starting at start (just past "://") ends:
// at the path, query or fragment, or at a blank or quote, which ends a URL
// named inside a line of text.
size_t authority_end(const std::string& text, size_t start)
{
	size_t at = start;
	while (at < text.size() && std::strchr("/?#\"' \t\r\n\f\v", text[at]) == nullptr)
		at++;
	return at;
}

}  // namespace

const char* zURLString::RemoveUserInfo(zString& output, const char* text)
{
	const std::string in = text != nullptr ? text : "";
	std::string out;
	size_t copied = 0;
	for (size_t scheme = in.find("://"); scheme != std::string::npos; scheme = in.find("://", scheme + 3)) {
		const size_t start = scheme + 3;
		const size_t end = authority_end(in, start);
		// Takes the last "@" of the authority, so "a@b@h" keeps just "h". The search can run back
		// past start, which the next test catches.
		const size_t at = end > start ? in.rfind('@', end - 1) : std::string::npos;
		if (at == std::string::npos || at < start)
			continue;
		out.append(in, copied, start - copied);
		copied = at + 1;
	}
	out.append(in, copied, std::string::npos);
	output = out.c_str();
	return output.String();
}
