#include "zURLString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zErrors.h"
#include "zTestPaths.h"

namespace {

std::string to_hex(const std::string& bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string hex;
	for (unsigned char byte : bytes) {
		hex += kDigits[byte >> 4];
		hex += kDigits[byte & 0x0f];
	}
	return hex;
}

std::string from_hex(const std::string& hex)
{
	std::string bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
	return bytes;
}

std::vector<std::string> split_tabs(const std::string& line)
{
	std::vector<std::string> fields;
	size_t start = 0;
	for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
		fields.push_back(from_hex(line.substr(start, tab - start)));
	fields.push_back(from_hex(line.substr(start)));
	return fields;
}

std::string lower(std::string text)
{
	for (char& c : text) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return text;
}

// Runs the reference splitter on every URL; one field list per URL, or an
// empty result when python3 cannot run. Arguments travel hex-encoded, so no
// shell ever reads a URL.
std::vector<std::vector<std::string>> python_split(const std::vector<std::string>& urls)
{
	std::string command = "python3 '" + zTestPath("Z_TEST_DATA_DIR", "urlsplit_fields.py") + "'";
	for (const std::string& url : urls) {
		command += ' ';
		command += to_hex(url);
	}
	std::vector<std::vector<std::string>> rows;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return rows;
	std::string line;
	for (int c; (c = std::fgetc(pipe)) != EOF;) {
		if (c == '\n') {
			rows.push_back(split_tabs(line));
			line.clear();
		} else {
			line += static_cast<char>(c);
		}
	}
	if (pclose(pipe) != 0)
		rows.clear();
	return rows;
}

bool python_available()
{
	return std::system("command -v python3 >/dev/null 2>&1") == 0;
}

// Well-formed URLs of every shape: with and without authority, user
// information, port, query and fragment; IP literals; escapes; every
// character a path may hold.
const std::vector<std::string> kWellFormed = {
	"http://example.com",
	"http://example.com/",
	"https://user:pa%40ss@Example.COM:8443/a/b%20c?x=1&y=2#frag",
	"rtsp://10.0.0.5:554/live/stream.sdp",
	"rtmp://live.example.net/app/key?token=abc",
	"ftp://anon@ftp.example.org/pub/",
	"http://127.0.0.1:8080/json.php/Class.method/%7B%22a%22%3A1%7D",
	"http://[::1]:7272/",
	"ldap://[2001:db8::7]/c=GB?objectClass?one",
	"http://[::ffff:192.0.2.1]/",
	"http://[v7.fe:80]/",
	"mailto:John.Doe@example.com",
	"urn:oasis:names:specification:docbook:dtd:xml:4.1.2",
	"news:comp.infosystems.www.servers.unix",
	"tel:+1-816-555-1212",
	"telnet://192.0.2.16:80/",
	"file:///etc/hosts",
	"x:/rooted/path",
	"http://h:/empty-port",
	"http://h:08/leading-zero",
	"http://h:65535",
	"http://@h/empty-user",
	"http://:pw@h/empty-user-with-password",
	"http://u:@h/empty-password",
	"http://u:p:q@h/colon-in-password",
	"http://h?q",
	"http://h#f",
	"http://h/p?#",
	"http://h/p?a/b?c#d/e?f",
	"svn+ssh://host.example/repo/trunk",
	"http://h//double//slash",
	"http://a.b-c_d~e/!$&'()*+,;=:@%41",
	"HTTP://%7Euser@H%2Dx/",
	"http://h;x=1,y=2/",
};

}  // namespace

TEST(zURLString, SplitsLikeTheReferenceSplitter)
{
	if (!python_available())
		GTEST_SKIP() << "python3 is missing: no reference splitter to compare with";
	const auto reference = python_split(kWellFormed);
	ASSERT_EQ(reference.size(), kWellFormed.size()) << "python3 failed on the table";

	for (size_t i = 0; i < kWellFormed.size(); ++i) {
		const char* url = kWellFormed[i].c_str();
		SCOPED_TRACE(url);
		const std::vector<std::string>& want = reference[i];
		ASSERT_EQ(want.size(), 10u);
		zURLParts parts;
		ASSERT_EQ(zURLString::Split(url, &parts), 0);
		// Scheme and host are compared without case: the reference lowers some.
		EXPECT_EQ(lower(parts.scheme.String()), lower(want[0]));
		EXPECT_EQ(parts.hasUser, want[1] == "1");
		EXPECT_EQ(parts.user.String(), want[2]);
		EXPECT_EQ(parts.hasPassword, want[3] == "1");
		EXPECT_EQ(parts.password.String(), want[4]);
		EXPECT_EQ(lower(parts.host.String()), lower(want[5]));
		EXPECT_EQ(std::to_string(parts.port), want[6]);
		EXPECT_EQ(parts.path.String(), want[7]);
		EXPECT_EQ(parts.query.String(), want[8]);
		EXPECT_EQ(parts.fragment.String(), want[9]);
	}
}

TEST(zURLString, RefusesMalformedTextAndLeavesThePartsClear)
{
	const char* kMalformed[] = {
		"",
		"example.com/path",          // no scheme
		"//host/path",               // a reference, not a URL
		"/just/a/path",
		"192.168.1.1:554/live",      // a scheme begins with a letter
		"ht tp://h/",
		" http://h/",
		"http://h /",
		"http://h/a b",
		"http://h/a\tb",
		"http://h/caf\xc3\xa9",
		"http://h/%zz",
		"http://h/%4",
		"http://h/%",
		"http://h:80a/",
		"http://h:1:2/",
		"http://h:65536/",
		"http://h:99999999999999999999/",
		"http://[::1/",
		"http://[::1]x/",
		"http://[::g]/",
		"http://[1:2:3:4:5:6:7:8:9]/",
		"http://[fe80::1%25eth0]/",
		"http://[v.x]/",
		"http://[v1.]/",
		"http://a@b@c/",
		"http://u%00@h/",
		"http://h/p#frag#more",
		"http://h/<script>",
		"http://h\\evil/",
		"http://h/p?q^",
	};
	for (const char* url : kMalformed) {
		SCOPED_TRACE(url);
		zURLParts parts;
		parts.host = "stale";
		parts.port = 80;
		parts.hasUser = true;
		EXPECT_EQ(zURLString::Split(url, &parts), zerr_malformed_url);
		EXPECT_STREQ(parts.host.String(), "");
		EXPECT_EQ(parts.port, -1);
		EXPECT_FALSE(parts.hasUser);
	}

	zURLParts parts;
	EXPECT_EQ(zURLString::Split(nullptr, &parts), zerr_bad_argument);
	EXPECT_EQ(zURLString::Split("http://h/", nullptr), zerr_bad_argument);
}

// A URL without a port answers port 0, which callers take as their default.
TEST(zURLString, GetAnswersThePiecesOfAURLWithAHost)
{
	struct GetCase {
		const char* url;
		int32_t result;
		const char* scheme;
		const char* host;
		const char* path;
		int32_t port;
		const char* user;      // "keep": left as it was
		const char* password;
	};
	const GetCase kCases[] = {
		{ "rtsp://u:p%3A@h:554/live/s.sdp", 0, "rtsp", "h", "live/s.sdp", 554, "u", "p:" },
		{ "http://h", 0, "http", "h", "", 0, "keep", "keep" },
		{ "http://h/", 0, "http", "h", "", 0, "keep", "keep" },
		{ "http://h//x", 0, "http", "h", "/x", 0, "keep", "keep" },
		{ "http://h/a%20b?q#f", 0, "http", "h", "a%20b", 0, "keep", "keep" },
		{ "http://u@[::1]:7272/", 0, "http", "::1", "", 7272, "u", "keep" },
		{ "http://h:0/", 0, "http", "h", "", 0, "keep", "keep" },
		{ "http://:@h/", 0, "http", "h", "", 0, "", "" },
		// Without a host: the caller may try again with "ftp://" in front.
		{ "h:554/x", zerr_failed, "keep", "keep", "keep", 99, "keep", "keep" },
		{ "file:///x", zerr_failed, "keep", "keep", "keep", 99, "keep", "keep" },
		{ "mailto:a@b", zerr_failed, "keep", "keep", "keep", 99, "keep", "keep" },
		{ "192.168.1.1:554/live", zerr_failed, "keep", "keep", "keep", 99, "keep", "keep" },
		{ nullptr, zerr_bad_argument, "keep", "keep", "keep", 99, "keep", "keep" },
	};
	for (const GetCase& c : kCases) {
		SCOPED_TRACE(c.url != nullptr ? c.url : "(null)");
		zString scheme("keep"), host("keep"), path("keep"), user("keep"), password("keep");
		int32_t port = 99;
		EXPECT_EQ(zURLString::Get(c.url, &scheme, &host, &path, &port, &user, &password), c.result);
		EXPECT_STREQ(scheme.String(), c.scheme);
		EXPECT_STREQ(host.String(), c.host);
		EXPECT_STREQ(path.String(), c.path);
		EXPECT_EQ(port, c.port);
		EXPECT_STREQ(user.String(), c.user);
		EXPECT_STREQ(password.String(), c.password);
	}
	EXPECT_EQ(zURLString::Get("http://h/", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(zURLString, JoinsPiecesWithOneSlash)
{
	struct JoinCase {
		const char* base;
		const char* parts[3];
		const char* text;
	};
	const JoinCase kCases[] = {
		{ "host/", { "/a/", "b", nullptr }, "host/a/b" },
		{ "rtmp://s/app", { "key", nullptr, nullptr }, "rtmp://s/app/key" },
		{ "http://h", { "//a//", "b/", "c" }, "http://h/a/b/c" },
		{ "http://h", { "/", nullptr, nullptr }, "http://h" },     // a lone "/" joins nothing
		{ "http://h//", { nullptr, nullptr, nullptr }, "http://h//" },  // no piece: the base as given
		{ "http://h/", { nullptr, "x", nullptr }, "http://h/x" },
		{ nullptr, { "a", nullptr, nullptr }, "/a" },
		{ nullptr, { nullptr, nullptr, nullptr }, "" },
		{ "", { "", nullptr, nullptr }, "" },
	};
	for (const JoinCase& c : kCases) {
		SCOPED_TRACE(c.text);
		zURLString url(c.base, c.parts[0], c.parts[1], c.parts[2]);
		EXPECT_STREQ(url.String(), c.text);
		EXPECT_EQ(url.Length(), static_cast<int32_t>(std::string(c.text).size()));
		zURLString reset("stale");
		EXPECT_STREQ(reset.Set(c.base, c.parts[0], c.parts[1], c.parts[2]), c.text);
	}
}

TEST(zURLString, SetMayReadItsOwnText)
{
	zURLString url("http://h/a");
	const zURLString before(url);
	// The base and a piece both point into the text being replaced.
	EXPECT_STREQ(url.Set(url, url.String() + 9), "http://h/a/a");
	EXPECT_STREQ(before.String(), "http://h/a");
}

TEST(zURLString, EncodesEveryByteOutsideTheSafeSet)
{
	struct EncodeCase {
		const char* text;
		const char* encoded;
	};
	const EncodeCase kCases[] = {
		{ "a b+c", "a%20b%2Bc" },
		{ "AZaz09-_.!~*'()", "AZaz09-_.!~*'()" },
		{ "/?:@&=$,;#%[]", "%2F%3F%3A%40%26%3D%24%2C%3B%23%25%5B%5D" },
		{ "caf\xc3\xa9", "caf%C3%A9" },
		{ "\x01\x7f\xff", "%01%7F%FF" },
		{ "", "" },
		{ nullptr, "" },
	};
	for (const EncodeCase& c : kCases) {
		SCOPED_TRACE(c.encoded);
		zString output("stale");
		EXPECT_STREQ(zURLString::Encode(output, c.text), c.encoded);
		EXPECT_STREQ(output.String(), c.encoded);
	}
	zString own("{\"a\":1}");
	EXPECT_STREQ(zURLString::Encode(own, own.String()), "%7B%22a%22%3A1%7D");
}

// Lines as a trace or a library's log would name URLs: every URL loses
// its user name and password, and nothing else of the line changes.
TEST(zURLString, RemovesTheUserInformationOfEveryURLInAText)
{
	struct ScrubCase {
		const char* text;
		const char* scrubbed;
	};
	const ScrubCase kCases[] = {
		{ "Opening 'rtsp://user:secret@10.0.0.1:554/live.sdp' for writing\n",
			"Opening 'rtsp://10.0.0.1:554/live.sdp' for writing\n" },
		{ "rtmp://me:p%40ss@host/app and rtmp://you:secret@other/app", "rtmp://host/app and rtmp://other/app" },
		{ "the output at rtmp://studio:secret@ingest.example/live is not kept",
			"the output at rtmp://ingest.example/live is not kept" },
		{ "rtmp://a:b@c:d@host/x", "rtmp://host/x" },
		{ "tcp://127.0.0.1:1?timeout=5&user=x@y failed", "tcp://127.0.0.1:1?timeout=5&user=x@y failed" },
		{ "mail me@example.com about udp://host:5434", "mail me@example.com about udp://host:5434" },
		{ "http://a:secret@", "http://" },
		{ "://@", "://" },
		{ "", "" },
		{ nullptr, "" },
	};
	for (const ScrubCase& c : kCases) {
		SCOPED_TRACE(c.scrubbed);
		zString output("stale");
		EXPECT_STREQ(zURLString::RemoveUserInfo(output, c.text), c.scrubbed);
		EXPECT_EQ(std::strstr(output.String(), "secret"), nullptr);
	}
	zString own("at rtsp://u:secret@h/x");
	EXPECT_STREQ(zURLString::RemoveUserInfo(own, own.String()), "at rtsp://h/x");
}
