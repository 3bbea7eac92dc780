/*
 * Implements an owned, NUL-terminated byte string kept in fText, fLength and fCapacity. A null
 * fText is the empty string, and an array has fCapacity + 1 bytes so that the NUL fits. Most
 * changes go through assign and append, which accept text lying inside the string itself. When the
 * bytes may have changed behind fLength, it becomes kUnknownLength, and settled_length counts
 * again before a method relies on it.
 */
#include "zString.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <strings.h>

#include "zBabel.h"

namespace {

constexpr const char kSprintfError[] = "<Internal Error: sprintf format not understood>";

// A negative length means the whole text. ("abcdef", 4) gives 4 and ("abc", 10) gives 3.
size_t string_text_length(const char* text, int32_t length)
{
	if (text == nullptr)
		return 0;
	if (length < 0)
		return strlen(text);
	// Never read past a NUL that comes before the given length.
	return strnlen(text, static_cast<size_t>(length));
}

int32_t as_length(size_t length)
{
	// The limit is one below the largest int32_t, so that length plus its NUL still fits in that
	// type.
	if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1))
		throw std::length_error("zString longer than 2 GB");
	return static_cast<int32_t>(length);
}

bool in_set(char byte, const char* set)
{
	// strchr also finds the NUL that ends the set, so a zero byte has to be ruled out first.
	return byte != 0 && strchr(set, byte) != nullptr;
}

}  // namespace

zString::zString(const char* text, int32_t length)
{
	assign(text, string_text_length(text, length));
}

zString::zString(const char16_t* chars, int32_t length)
{
	SetWideStr(chars, length);
}

zString::zString(const zString& other)
{
	assign(other.String(), static_cast<size_t>(other.Length()));
}

zString::zString(zString&& other) noexcept
	: fText(other.fText), fLength(other.fLength), fCapacity(other.fCapacity)
{
	// The source becomes an empty string; without this both destructors would delete the same
	// array.
	other.fText = nullptr;
	other.fLength = 0;
	other.fCapacity = 0;
}

zString::~zString()
{
	delete[] fText;
}

zString& zString::operator=(const char* text)
{
	SetString(text);
	return *this;
}

zString& zString::operator=(const zString& other)
{
	if (&other != this)
		assign(other.String(), static_cast<size_t>(other.Length()));
	return *this;
}

zString& zString::operator=(zString&& other) noexcept
{
	if (&other != this) {
		delete[] fText;
		fText = other.fText;
		fLength = other.fLength;
		fCapacity = other.fCapacity;
		other.fText = nullptr;
		other.fLength = 0;
		other.fCapacity = 0;
	}
	return *this;
}

const char* zString::String() const
{
	return fText != nullptr ? fText : "";
}

int32_t zString::Length() const
{
	if (fLength != kUnknownLength)
		return fLength;
	// A const method cannot store the count, so while the length is unknown each call scans the
	// text again.
	return as_length(strlen(fText));
}

char zString::operator[](int32_t index) const
{
	// The range check also covers an empty string, whose fText may be null.
	if (index < 0 || index >= Length())
		return 0;
	return fText[index];
}

const char* zString::SetString(const char* text, int32_t length)
{
	assign(text, string_text_length(text, length));
	return String();
}

// Gives the caller an array to fill directly, with room for length bytes plus the NUL. The old
// text is dropped. Just the first and last bytes are set, so a shorter text must bring its own
// NUL: after Preallocate(10) and writing "abc" with its NUL, Length finds 3.
char* zString::Preallocate(int32_t length)
{
	length = std::max(length, 0);
	release();
	fText = new char[static_cast<size_t>(length) + 1];
	fCapacity = length;
	fText[0] = 0;
	fText[length] = 0;
	fLength = kUnknownLength;
	return fText;
}

void zString::AddToEnd(const char* text, int32_t length)
{
	if (text != nullptr)
		append(text, string_text_length(text, length));
}

zString& zString::operator+=(char byte)
{
	// A zero byte is ignored, as it would end the text while fLength counted it.
	if (byte != 0)
		append(&byte, 1);
	return *this;
}

zString& zString::operator+=(const char* text)
{
	AddToEnd(text);
	return *this;
}

zString& zString::operator+=(const zString& other)
{
	append(other.String(), static_cast<size_t>(other.Length()));
	return *this;
}

void zString::Prepend(const char* text, int32_t length)
{
	size_t added = string_text_length(text, length);
	if (added == 0)
		return;
	int32_t old = settled_length();
	int32_t total = as_length(added + static_cast<size_t>(old));
	// A new array even when this one has room: the text may lie inside it.
	char* joined = new char[static_cast<size_t>(total) + 1];
	memcpy(joined, text, added);
	// One byte more than the old length brings the NUL along, and String() supplies it even when
	// fText is null.
	memcpy(joined + added, String(), static_cast<size_t>(old) + 1);
	delete[] fText;
	fText = joined;
	fLength = total;
	fCapacity = total;
}

zString operator+(const zString& a, const zString& b)
{
	zString sum(a);
	sum += b;
	return sum;
}

// Returns the number of replacements. The search goes on behind each inserted text, so a
// replacement is not searched again: "aaaa" with "aa" replaced by "a" becomes "aa" with a count of
// 2.
int32_t zString::ReplaceString(const char* pattern, const char* replacement)
{
	if (pattern == nullptr || *pattern == 0 || Length() == 0)
		return 0;
	// Copies: either text may point into this string.
	const std::string find(pattern);
	const std::string put(replacement != nullptr ? replacement : "");
	int32_t length = settled_length();

	// A longer replacement might not fit in the array, so the result is collected apart and
	// assigned at the end. Shorter or equal ones are handled in place below.
	if (put.size() > find.size()) {
		std::string built;
		int32_t count = 0;
		const char* from = fText;
		for (const char* hit; (hit = strstr(from, find.c_str())) != nullptr; ++count) {
			built.append(from, static_cast<size_t>(hit - from));
			built += put;
			from = hit + find.size();
		}
		if (count > 0) {
			built += from;
			assign(built.data(), built.size());
		}
		return count;
	}

	int32_t count = 0;
	char* from = fText;
	for (char* hit; (hit = strstr(from, find.c_str())) != nullptr; ++count) {
		memcpy(hit, put.data(), put.size());
		if (put.size() < find.size()) {
			char* tail = hit + find.size();
			// Closes the gap by moving the tail forward; the extra byte is the NUL, which the next
			// strstr needs.
			memmove(hit + put.size(), tail, static_cast<size_t>(fText + length - tail) + 1);
			length -= static_cast<int32_t>(find.size() - put.size());
		}
		from = hit + put.size();
	}
	fLength = length;
	return count;
}

int32_t zString::ReplaceChar(char from, char to)
{
	int32_t count = 0;
	int32_t length = Length();
	for (int32_t i = 0; i < length; ++i) {
		if (fText[i] == from) {
			fText[i] = to;
			++count;
		}
	}
	// Writing a zero ends the text at the first replaced place, so the length must be counted
	// anew: "a,b" with the comma set to 0 has length 1.
	if (count > 0 && to == 0)
		fLength = kUnknownLength;
	return count;
}

// Can just shorten: a negative or too large length changes nothing. The array keeps its capacity.
void zString::Truncate(int32_t length)
{
	if (length >= 0 && length < settled_length()) {
		fText[length] = 0;
		fLength = length;
	}
}

void zString::TruncateAt(const char* text)
{
	size_t n = string_text_length(text, -1);
	int32_t length = settled_length();
	if (n == 0 || n > static_cast<size_t>(length))
		return;
	// Runs from the end, so the cut falls at the last occurrence: "a/b/c" cut at "/" leaves "a/b".
	for (int32_t at = length - static_cast<int32_t>(n); at >= 0; --at) {
		if (memcmp(fText + at, text, n) == 0) {
			Truncate(at);
			return;
		}
	}
}

// Splits "k=v=w" at "=" into "k" here and "v=w" in rest; the separator itself is dropped. Without
// a hit this string stays whole and rest is emptied.
void zString::SplitAtFirst(zString* rest, const char* separator)
{
	const char* hit = nullptr;
	if (separator != nullptr && *separator != 0 && fText != nullptr)
		hit = strstr(fText, separator);
	if (hit == nullptr) {
		if (rest != nullptr)
			rest->SetString(nullptr);
		return;
	}
	int32_t at = static_cast<int32_t>(hit - fText);
	// Must come before Truncate, as the separator may point into this string and would be cut
	// short by the NUL written there.
	if (rest != nullptr)
		rest->SetString(hit + strlen(separator));
	Truncate(at);
}

const char* zString::LRTrim(const char* set)
{
	int32_t length = settled_length();
	if (set == nullptr || length == 0)
		return String();
	int32_t first = 0;
	while (first < length && in_set(fText[first], set))
		++first;
	int32_t end = length;
	// Stopping at first keeps the range valid when every byte is in the set; the result is then
	// empty. For "  ab " and a blank as set, first is 2 and end is 4.
	while (end > first && in_set(fText[end - 1], set))
		--end;
	memmove(fText, fText + first, static_cast<size_t>(end - first));
	fText[end - first] = 0;
	fLength = end - first;
	return String();
}

char* zString::LRTrim(char* output, const char* text, int32_t outputSize, const char* set)
{
	if (output == nullptr || outputSize <= 0)
		return output;
	if (text == nullptr)
		text = "";
	if (set == nullptr)
		set = "";
	while (in_set(*text, set))
		++text;
	// Leading bytes are skipped before the text is cut to the output size and trailing ones
	// removed after it. With size 4, "  ab  cd" is cut to "ab " and ends as "ab". The two buffers
	// must not overlap, because memcpy is used.
	size_t length = strnlen(text, static_cast<size_t>(outputSize) - 1);
	memcpy(output, text, length);
	while (length > 0 && in_set(output[length - 1], set))
		--length;
	output[length] = 0;
	return output;
}

// n counts from 1: the second comma of "a,b,c" is at index 3. The result points into the string
// and is null when there are fewer hits.
const char* zString::FindNthChar(int32_t n, char byte) const
{
	if (n < 1)
		return nullptr;
	int32_t length = Length();
	for (int32_t i = 0; i < length; ++i) {
		if (fText[i] == byte && --n == 0)
			return fText + i;
	}
	return nullptr;
}

const char* zString::sprintf(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	va_list measure;
	// Measuring uses up an argument list, so it works on a copy and args stays fresh for the real
	// formatting.
	va_copy(measure, args);
	int needed = format != nullptr ? vsnprintf(nullptr, 0, format, measure) : -1;
	va_end(measure);
	if (needed < 0) {
		va_end(args);
		return SetString(kSprintfError);
	}
	// A fresh array: the arguments may point into the old one.
	char* text = new char[static_cast<size_t>(needed) + 1];
	vsnprintf(text, static_cast<size_t>(needed) + 1, format, args);
	va_end(args);
	delete[] fText;
	fText = text;
	fCapacity = needed;
	fLength = kUnknownLength;  // a %c of 0 ends the text early
	settled_length();
	return String();
}

const char* zString::SetUInt32(uint32_t value, int32_t radix)
{
	if (radix == 10)
		return sprintf("%u", value);
	if (radix == 16)
		return sprintf("%x", value);
	// A radix other than 10 or 16 leaves the string empty.
	return SetString(nullptr);
}

// Skips leading white space, takes one sign and stops at the first non-digit, so "12ab" gives 12
// and text without digits gives 0.
int32_t zString::AsInt32() const
{
	const char* p = String();
	while (isspace(static_cast<unsigned char>(*p)))
		++p;
	bool negative = *p == '-';
	if (*p == '-' || *p == '+')
		++p;
	// Out-of-range numbers saturate rather than wrap.
	int64_t value = 0;
	// The cap of 2^32 keeps the next multiplication by ten far inside 64 bits and is still beyond
	// the int32_t range, so the final clamp sees the overflow. "-3000000000" ends as -2147483648.
	for (; isdigit(static_cast<unsigned char>(*p)); ++p)
		value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t{1} << 32);
	value = negative ? -value : value;
	return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
		std::numeric_limits<int32_t>::max()));
}

int32_t zString::Get4CCCC(uint32_t* code) const
{
	return Get4CCCC(code, fText);
}

// Packs the first character into the highest byte and fills missing ones with zero: "AB" gives
// 0x41420000. The result is 0 in every case.
int32_t zString::Get4CCCC(uint32_t* code, const char* text)
{
	uint32_t packed = 0;
	size_t length = string_text_length(text, 4);
	for (size_t i = 0; i < 4; ++i)
		packed = (packed << 8) | (i < length ? static_cast<unsigned char>(text[i]) : 0u);
	if (code != nullptr)
		*code = packed;
	return 0;
}

int32_t zString::Set4CCCC(uint32_t code)
{
	char text[5];
	if (Set4CCCC(text, code) != 0) {
		SetString(nullptr);
		return -1;
	}
	SetString(text, 4);
	return 0;
}

// Output needs five bytes. All four characters are written even when one lies outside 0x20 to 0x7E
// and the result is -1; a null output just checks the code.
int32_t zString::Set4CCCC(char* output, uint32_t code)
{
	int32_t result = 0;
	for (int i = 0; i < 4; ++i) {
		unsigned char byte = static_cast<unsigned char>(code >> (24 - 8 * i));
		if (byte < 0x20 || byte > 0x7E)
			result = -1;
		if (output != nullptr)
			output[i] = static_cast<char>(byte);
	}
	if (output != nullptr)
		output[4] = 0;
	return result;
}

int32_t zString::ToCEscapes(const char* text, int32_t length)
{
	size_t n = string_text_length(text, length);
	// Built apart from this string, since the source text may lie inside it.
	std::string escaped;
	escaped.reserve(n);
	for (size_t i = 0; i < n; ++i) {
		if (text[i] == '\t')
			escaped += "\\t";
		else if (text[i] == '\n')
			escaped += "\\n";
		else
			escaped += text[i];
	}
	assign(escaped.data(), escaped.size());
	return 0;
}

int32_t zString::FromCEscapes(const char* text, int32_t length)
{
	size_t n = string_text_length(text, length);
	std::string plain;
	plain.reserve(n);
	for (size_t i = 0; i < n; ++i) {
		// At the last character next is 0, so a backslash at the end matches no escape and is
		// copied as it is.
		char next = i + 1 < n ? text[i + 1] : 0;
		if (text[i] == '\\' && (next == 'n' || next == 'N')) {
			plain += '\n';
			++i;
		} else if (text[i] == '\\' && (next == 't' || next == 'T')) {
			plain += '\t';
			++i;
		} else {
			plain += text[i];
		}
	}
	assign(plain.data(), plain.size());
	return 0;
}

uint16_t zString::Checksum() const
{
	uint16_t sum = 0;
	// Rounding down to an even length keeps bytes[i + 1] within the text. Pairs are read low byte
	// first, so "AB" gives 0x4241 on every platform.
	int32_t even = Length() & ~1;
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(String());
	for (int32_t i = 0; i < even; i += 2)
		sum ^= static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8));
	return sum;
}

const char* zString::SetWideStr(const char16_t* chars, int32_t length)
{
	// A failed conversion may have left something behind, so the string is emptied.
	if (chars == nullptr || zBabel::ConvertWideToUTF8(this, chars, length) != 0)
		SetString(nullptr);
	return String();
}

const char* zString::FromPascal(const unsigned char* pascal)
{
	if (pascal == nullptr)
		return SetString(nullptr);
	// The first byte holds the length, so at most 255 characters follow. A NUL among them ends the
	// text earlier.
	return SetString(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

bool zString::operator==(const zString& other) const
{
	return strcmp(String(), other.String()) == 0;
}

bool zString::operator==(const char* text) const
{
	return strcmp(String(), text != nullptr ? text : "") == 0;
}

int zString::strcasecmp(const char* a, const char* b)
{
	return ::strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

int zString::strncasecmp(const char* a, const char* b, size_t n)
{
	return ::strncasecmp(a != nullptr ? a : "", b != nullptr ? b : "", n);
}

// Converts in place: moving the text over the length byte frees the slot that the NUL needs, so
// the buffer does not grow.
char* zString::p2cstr(unsigned char* buffer)
{
	if (buffer == nullptr)
		return nullptr;
	size_t length = buffer[0];
	memmove(buffer, buffer + 1, length);
	buffer[length] = 0;
	return reinterpret_cast<char*>(buffer);
}

unsigned char* zString::c2pstr(char* buffer)
{
	if (buffer == nullptr)
		return nullptr;
	// A length byte holds at most 255, so longer text is cut. The text moves up by one over its
	// old NUL, and the result has no terminator.
	size_t length = strnlen(buffer, 255);
	memmove(buffer + 1, buffer, length);
	buffer[0] = static_cast<char>(length);
	return reinterpret_cast<unsigned char*>(buffer);
}

// Output must have room for the length byte's value plus one, up to 256 bytes. A null source gives
// an empty text.
char* zString::p2cstrcpy(char* output, const unsigned char* pascal)
{
	if (output == nullptr)
		return nullptr;
	size_t length = pascal != nullptr ? pascal[0] : 0;
	if (length > 0)
		memcpy(output, pascal + 1, length);
	output[length] = 0;
	return output;
}

unsigned char* zString::c2pstrcpy(unsigned char* output, const char* text)
{
	if (output == nullptr)
		return nullptr;
	size_t length = string_text_length(text, 255);
	if (length > 0)
		memcpy(output + 1, text, length);
	output[0] = static_cast<unsigned char>(length);
	return output;
}

// Stores the count, unlike Length. The length is marked unknown just where an array exists, so
// strlen does not meet a null fText.
int32_t zString::settled_length()
{
	if (fLength == kUnknownLength)
		fLength = as_length(strlen(fText));
	return fLength;
}

void zString::assign(const char* text, size_t length)
{
	// An empty text frees the array, so the capacity is lost as well.
	if (length == 0) {
		release();
		return;
	}
	int32_t n = as_length(length);
	if (n <= fCapacity && fText != nullptr) {
		memmove(fText, text, length);  // the text may lie inside this array
	} else {
		char* fresh = new char[length + 1];
		// The copy comes before the delete because the text may lie in the old array. If new
		// throws, the string is still unchanged.
		memcpy(fresh, text, length);
		delete[] fText;
		fText = fresh;
		fCapacity = n;
	}
	fText[length] = 0;
	fLength = n;
}

void zString::append(const char* text, size_t length)
{
	if (length == 0)
		return;
	int32_t old = settled_length();
	int32_t total = as_length(length + static_cast<size_t>(old));
	// The source may lie inside this array, so the old array lives until
	// the text has been copied out of it.
	if (total > fCapacity || fText == nullptr) {
		// Doubling keeps a long run of small appends from copying the text each time. Adding
		// "hello" to an empty string makes room for 15, and growing from 15 to 16 makes room for
		// 30.
		int64_t doubled = std::max<int64_t>(int64_t{fCapacity} * 2, 15);
		int32_t room = as_length(static_cast<size_t>(std::max<int64_t>(total, doubled)));
		char* grown = new char[static_cast<size_t>(room) + 1];
		memcpy(grown, String(), static_cast<size_t>(old));
		memcpy(grown + old, text, length);
		delete[] fText;
		fText = grown;
		fCapacity = room;
	} else {
		memmove(fText + old, text, length);
	}
	// The NUL is written after the copy: when a string is appended to itself, the new bytes have
	// already overwritten the old one.
	fText[total] = 0;
	fLength = total;
}

void zString::release()
{
	delete[] fText;
	fText = nullptr;
	fLength = 0;
	fCapacity = 0;
}

int zStringCmp::compare(const zString& a, const zString& b)
{
	return strcmp(a.String(), b.String());
}
