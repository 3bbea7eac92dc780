#pragma once
#include <cstdint>

#include "zString.h"

// The pieces of an absolute URL, as zURLString::Split finds them.
struct zURLParts {
	zString scheme;             // as written, without the ":"
	zString user;               // percent escapes decoded
	zString password;           // percent escapes decoded
	zString host;               // as written; an IP literal without its brackets
	zString path;               // as written, escapes kept, with its leading "/"
	zString query;              // after "?", escapes kept; empty when absent
	zString fragment;           // after "#", escapes kept; empty when absent
	int32_t port = -1;          // -1 when none is written
	bool hasUser = false;       // an "@" gave user information, perhaps empty
	bool hasPassword = false;   // the user information held a ":"
};

// A URL assembled from a base and path pieces with one "/" between them,
// and the splitting and escaping of URLs. A value, owned by one thread at
// a time; the static functions are safe from any thread.
class zURLString {
public:
	// Null base: empty. Null parts are left out.
	explicit zURLString(const char* base = nullptr, const char* part1 = nullptr,
		const char* part2 = nullptr, const char* part3 = nullptr);

	// Replaces the text with the base, then appends each non-null part:
	// the part's leading "/" are dropped (a lone "/" is kept), one "/"
	// joins it to the text, and every trailing "/" of the result goes.
	// The arguments may point into this URL's own text.
	const char* Set(const char* base, const char* part1 = nullptr,
		const char* part2 = nullptr, const char* part3 = nullptr);

	const char* String() const { return fText.String(); }
	operator const char*() const { return fText.String(); }
	int32_t Length() const { return fText.Length(); }

	// Splits an absolute URL (scheme ":" ...) by the grammar of RFC 3986,
	// refusing anything outside it: relative references, blanks, bytes
	// beyond ASCII, broken escapes, a port above 65535, an IPv6 literal
	// that does not parse. 0, zerr_malformed_url, or zerr_bad_argument for
	// a null argument. parts is cleared first and stays clear on failure.
	static int32_t Split(const char* url, zURLParts* parts);

	// The pieces of a URL that names a host; every output is optional.
	// path loses its leading "/" (escapes kept), port is 0 when none is
	// written (callers read 0 or less as "use the default"; Split keeps -1
	// apart from an explicit ":0"), user and password are left alone when
	// absent. 0, -1
	// (zerr_failed) when the text is not a URL with a host, zerr_bad_argument
	// for a null url. Outputs are untouched on failure.
	static int32_t Get(const char* url, zString* scheme, zString* host, zString* path,
		int32_t* port, zString* user, zString* password);

	// Every byte outside letters, digits and - _ . ! ~ * ' ( ) becomes "%"
	// and two upper-case hex digits. Null text: empty. text may be
	// output's own. Answers the output's text.
	static const char* Encode(zString& output, const char* text);
	// The text with the user information (user name and password) taken
	// out of every URL in it: "rtsp://user:secret@host/x" and a line that
	// names it become "rtsp://host/x". For traces and logs, where no
	// password may appear. Null text: empty. text may be output's own.
	static const char* RemoveUserInfo(zString& output, const char* text);

private:
	zString fText;
};
