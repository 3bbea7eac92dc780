#pragma once
#include <cstdint>

#include "zErrors.h"
#include "zString.h"

class zRecord;

// The small JSON reader and writer of the web API calls. Every function
// is safe from any thread; each works on its arguments only.

// Reads a JSON object into out (emptied first): scalars become text
// variables named by their keys (true stays the text "true"), objects and
// arrays child records whose 'xTag' is the key (array elements have
// none). Arrays may hold only objects and arrays. Blanks are space, tab,
// line feed, carriage return and BEL; a missing comma is tolerated; what
// follows the closing brace is ignored; a later member of a name replaces
// the earlier value.
// The text comes from a server: a reply may hold at most kJSONMaxMembers
// members (containers included), kJSONMaxNames distinct names of scalar
// members, each at most kJSONMaxNameChars long, nested at most
// kJSONMaxDepth containers deep; every token is at most 255 characters
// as written. The time taken grows with the text's length alone.
// A name the process's name registry does not hold yet is registered,
// which lasts for the process: replies together may add at most
// kJSONMaxNewNames names, after which a reply with another new name is
// refused: the service's replies use a few dozen names, so only a server
// that keeps inventing names meets that bound.
// 0; kErrJSONSyntax for a null text, a text not starting with "{" or any
// syntax error; kErrJSONTooLarge (a token too long included) or
// kErrJSONTooDeep past a bound. out then holds what was read before the
// error.
constexpr int32_t kJSONMaxDepth = 64;
constexpr int32_t kJSONMaxMembers = 10000;
constexpr int32_t kJSONMaxNames = 256;
constexpr int32_t kJSONMaxNameChars = 64;
constexpr int32_t kJSONMaxNewNames = 4096;
constexpr int32_t kErrJSONSyntax = zerr_unsupported_format;
constexpr int32_t kErrJSONTooLarge = -21331;  // beyond a bound on tokens, members or names
constexpr int32_t kErrJSONTooDeep = -21332;
int32_t json_read(zRecord& out, const char* text);
// json_read answering 0.
bool json_parse(zRecord& out, const char* text);
// How many more names replies may add to the name registry.
int32_t json_new_names_left();

// The JSON string form of a UTF-8 text, without the quotes, in ASCII:
// control characters, quote, solidus and backslash escaped, everything
// beyond ASCII as \u escapes (surrogate pairs above U+FFFF), and each
// byte of invalid or truncated UTF-8 as the escape of "?". Answers out's
// text.
const char* json_escape(zString& out, const char* utf8);

// The reverse, for the characters between a JSON string's quotes: the
// named escapes, \u escapes as UTF-8 (a surrogate pair joined), and "?"
// for a lone surrogate, a \u with fewer than four hex digits and a
// backslash before any other character. Answers out's text.
const char* json_unescape(zString& out, const char* text);
const char* json_unescape(zString& out, const char* text, int32_t length);

// Writes the code point as UTF-8 (a "?" above U+10FFFF) at at, which has
// room for four bytes; answers the position after it.
char* utf8_append(char* at, unsigned long codePoint);
