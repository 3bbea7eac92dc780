#include "cHttpRequest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "cHttpHandler.h"
#include "cHttpServer.h"

namespace {

using std::string_view;

constexpr int32_t kBadRequest = 400;
constexpr int32_t kForbidden = 403;
constexpr int32_t kMethodNotAllowed = 405;
constexpr int32_t kLengthRequired = 411;
constexpr int32_t kContentTooLarge = 413;
constexpr int32_t kHeadersTooLarge = 431;
constexpr int32_t kNotImplemented = 501;

bool is_token_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
		|| std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_token(string_view text)
{
	if (text.empty())
		return false;
	for (char c : text)
		if (c == '\0' || !is_token_char(c))
			return false;
	return true;
}

bool same_text(string_view a, const char* b)
{
	return a.size() == std::strlen(b) && zString::strncasecmp(a.data(), b, a.size()) == 0;
}

string_view trim(string_view text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
		text.remove_suffix(1);
	return text;
}

string_view without_cr(string_view line)
{
	if (!line.empty() && line.back() == '\r')
		line.remove_suffix(1);
	return line;
}

// Whether the bytes of an unfinished request line can still grow into one:
// a method token, a target of visible characters and the start of an
// HTTP/1.0 or HTTP/1.1 version. Anything else is refused at once instead
// of waiting for a line end that may never come.
bool could_begin_request_line(string_view text)
{
	static constexpr string_view kVersion = "HTTP/1.";
	enum { kMethod, kTarget, kVersionText } part = kMethod;
	size_t i = 0;
	while (i < text.size() && is_token_char(text[i]))
		i++;
	for (; i < text.size(); part = part == kMethod ? kTarget : kVersionText) {
		if (i == 0 || (text[i] != ' ' && text[i] != '\t'))
			break;
		while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
			i++;
		if (part == kTarget) {
			string_view rest = text.substr(i);
			string_view version = rest.substr(0, std::min(rest.size(), kVersion.size() + 1));
			bool matches = kVersion.substr(0, std::min(version.size(), kVersion.size()))
				== version.substr(0, std::min(version.size(), kVersion.size()));
			if (version.size() > kVersion.size())
				matches = matches && (version.back() == '0' || version.back() == '1');
			if (!matches)
				return false;
			i += version.size();
			while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
				i++;
			break;
		}
		size_t start = i;
		while (i < text.size() && static_cast<unsigned char>(text[i]) > 0x20 && text[i] != 0x7f)
			i++;
		if (i == start)
			break;
	}
	// What is left may only be the CR of the line end.
	return i == text.size() || (i + 1 == text.size() && text[i] == '\r');
}

// Where the head ends (after its empty line), searching from the end of
// the request line; npos while it has not come.
size_t find_head_end(string_view text, size_t lineEnd)
{
	for (size_t at = lineEnd; at != string_view::npos; at = text.find('\n', at + 1)) {
		if (text.substr(at + 1, 1) == "\n")
			return at + 2;
		if (text.substr(at + 1, 2) == "\r\n")
			return at + 3;
	}
	return string_view::npos;
}

// Splits at runs of blanks and tabs; false unless exactly three parts.
bool split_request_line(string_view line, string_view parts[3])
{
	int32_t count = 0;
	size_t i = 0;
	while (i < line.size()) {
		while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
			i++;
		if (i == line.size())
			break;
		size_t start = i;
		while (i < line.size() && line[i] != ' ' && line[i] != '\t')
			i++;
		if (count == 3)
			return false;
		parts[count++] = line.substr(start, i - start);
	}
	return count == 3;
}

// The request line: 0, or the status to answer.
int32_t parse_request_line(string_view line, cHttpRequest* out)
{
	string_view parts[3];
	if (!split_request_line(line, parts) || !is_token(parts[0]))
		return kBadRequest;
	string_view target = parts[1];
	for (char c : target)
		if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f)
			return kBadRequest;
	if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
		return kBadRequest;
	if (same_text(parts[0], "GET"))
		out->method = kHttpMethodGet;
	else if (same_text(parts[0], "POST"))
		out->method = kHttpMethodPost;
	else
		return kMethodNotAllowed;

	size_t question = target.find('?');
	string_view path = target.substr(0, question);
	out->path.SetString(path.data(), int32_t(path.size()));
	out->query = "";
	if (question != string_view::npos) {
		string_view query = target.substr(question + 1);
		out->query.SetString(query.data(), int32_t(query.size()));
	}
	size_t dot = path.rfind('.');
	out->extension = "";
	if (dot != string_view::npos)
		out->extension.SetString(path.data() + dot + 1, int32_t(path.size() - dot - 1));
	return 0;
}

// Digits only; a value above the limit is refused, so no sum can overflow.
int32_t parse_content_length(string_view value, int32_t limit, int32_t* out)
{
	if (value.empty())
		return kBadRequest;
	int64_t total = 0;
	bool tooLarge = false;
	for (char c : value) {
		if (c < '0' || c > '9')
			return kBadRequest;
		if (!tooLarge)
			total = total * 10 + (c - '0');
		tooLarge = tooLarge || total > limit;
	}
	if (tooLarge)
		return kContentTooLarge;
	*out = int32_t(total);
	return 0;
}

// Whether a Host value names this computer's loopback address, by number
// or as localhost, with the server's port or without one.
bool names_loopback(string_view host, int32_t port)
{
	const size_t colon = host.rfind(':');
	if (colon != string_view::npos && host.substr(colon + 1) != std::to_string(port))
		return false;
	const string_view name = host.substr(0, colon);
	return name == "127.0.0.1" || same_text(name, "localhost");
}

// Whether a Content-Type value is text/xml, with or without parameters.
bool is_xml_type(string_view value)
{
	return same_text(trim(value.substr(0, value.find(';'))), "text/xml");
}

// What a request of a server for this computer's programs alone must
// carry. A web page that the user opens can send a request to the
// loopback address too, under a name of its own that resolves there
// (DNS rebinding); its Host then names that site, and without asking
// first it can send only a plain text or form body, never text/xml.
struct LocalCallCheck {
	int32_t hosts = 0;
	int32_t types = 0;
	bool hostNamesLoopback = false;
	bool bodyIsXML = false;

	void See(string_view name, string_view value, int32_t port)
	{
		if (same_text(name, "Host")) {
			hosts++;
			hostNamesLoopback = names_loopback(value, port);
		} else if (same_text(name, "Content-Type")) {
			types++;
			bodyIsXML = is_xml_type(value);
		}
	}
	bool Passes() const { return hosts == 1 && hostNamesLoopback && types == 1 && bodyIsXML; }
};

// The header lines between the request line and the empty line.
int32_t parse_headers(string_view block, const cHttpServerSettings& settings, int32_t port, cHttpRequest* out)
{
	bool haveLength = false;
	LocalCallCheck local;
	while (!block.empty()) {
		size_t end = block.find('\n');
		string_view line = without_cr(block.substr(0, end));
		block.remove_prefix(end == string_view::npos ? block.size() : end + 1);
		size_t colon = line.find(':');
		if (colon == string_view::npos || !is_token(line.substr(0, colon)))
			return kBadRequest;  // also a folded continuation line
		string_view name = line.substr(0, colon);
		string_view value = trim(line.substr(colon + 1));
		local.See(name, value, port);
		if (same_text(name, "Transfer-Encoding")) {
			std::string_view coding = value;
			bool chunked = coding.size() >= 7
				&& zString::strncasecmp(coding.data() + coding.size() - 7, "chunked", 7) == 0;
			return chunked ? kLengthRequired : kNotImplemented;
		}
		if (!same_text(name, "Content-Length"))
			continue;
		int32_t length = 0;
		if (int32_t status = parse_content_length(value, settings.maxBodyBytes, &length); status != 0)
			return status;
		if (haveLength && length != out->bodyLength)
			return kBadRequest;
		haveLength = true;
		out->bodyLength = length;
	}
	return settings.localXMLCallsOnly && !local.Passes() ? kForbidden : 0;
}

}  // namespace

int32_t cHttpRequestParser::Parse(const char* data, size_t length, const cHttpServerSettings& settings,
	int32_t port, cHttpRequest* out, int32_t* status)
{
	*status = 0;
	*out = cHttpRequest();
	string_view text(data, length);
	// Empty lines before a request are skipped; a line may end in a bare
	// LF as well as in CR LF.
	size_t skipped = 0;
	size_t limit = size_t(settings.maxHeaderBytes);
	while (skipped < limit) {
		if (text.substr(skipped, 1) == "\n")
			skipped += 1;
		else if (text.substr(skipped, 2) == "\r\n")
			skipped += 2;
		else
			break;
	}
	text.remove_prefix(skipped);
	out->skipped = int32_t(skipped);

	size_t lineEnd = text.substr(0, limit).find('\n');
	if (lineEnd == string_view::npos) {
		string_view line = text.substr(0, limit);
		if (!could_begin_request_line(line))
			*status = kBadRequest;
		else if (text.size() > limit)
			*status = kHeadersTooLarge;
		return *status != 0 ? kRefused : kIncomplete;
	}
	// The request line is judged as soon as it is there, so that garbage
	// is answered at once rather than when the peer gives up.
	*status = parse_request_line(without_cr(text.substr(0, lineEnd)), out);
	if (*status != 0)
		return kRefused;

	size_t headEnd = find_head_end(text.substr(0, limit + 3), lineEnd);
	if (headEnd == string_view::npos) {
		*status = text.size() >= limit + 3 ? kHeadersTooLarge : 0;
		return *status != 0 ? kRefused : kIncomplete;
	}
	// The header lines, each with its line end, without the empty line.
	size_t emptyLine = text[headEnd - 2] == '\r' ? 2 : 1;
	size_t headersEnd = headEnd - emptyLine;
	if (headersEnd > limit) {
		*status = kHeadersTooLarge;
		return kRefused;
	}
	string_view headers = text.substr(lineEnd + 1, headersEnd - std::min(headersEnd, lineEnd + 1));
	if (*status = parse_headers(headers, settings, port, out); *status != 0)
		return kRefused;
	out->headerBytes = int32_t(headEnd);
	return text.size() - out->headerBytes >= size_t(out->bodyLength) ? kComplete : kIncomplete;
}
