#pragma once
#include <cstdint>

#include "zString.h"

class zRecord;

// The small JSON reader and writer of the web API calls. Every function
// is safe from any thread; each works on its arguments only.

// Reads a JSON object into out (emptied first): scalars become text
// variables named by their keys (true stays the text "true"), objects and
// arrays child records whose 'xTag' is the key (array elements have
// none). Arrays may hold only objects and arrays. Blanks are space, tab,
// line feed, carriage return and BEL; a missing comma is tolerated; what
// follows the closing brace is ignored. False for a null text, a text not
// starting with "{", a token over 255 characters as written, nesting
// deeper than kJSONMaxDepth containers or any other syntax error; out
// then holds what was read before it.
constexpr int32_t kJSONMaxDepth = 64;
bool json_parse(zRecord& out, const char* text);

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
