#pragma once
#include <cstddef>
#include <cstdint>

// The text type of the whole system: a heap-owned, NUL-terminated array of
// bytes, UTF-8 by convention. The empty string holds no array at all, yet
// every accessor hands out "" in its place, so callers never see null.
// Lengths count bytes up to the first NUL; a length argument of -1 means
// "up to the NUL" throughout. A string belongs to one thread at a time.
class zString {
public:
	zString() = default;
	zString(const char* text, int32_t length = -1);  // null text: empty
	zString(const char16_t* chars, int32_t length);  // as SetWideStr
	zString(const zString& other);
	zString(zString&& other) noexcept;
	~zString();

	zString& operator=(const char* text);
	zString& operator=(const zString& other);
	zString& operator=(zString&& other) noexcept;

	const char* String() const;  // never null
	operator const char*() const { return String(); }
	int32_t Length() const;
	char operator[](int32_t index) const;  // 0 past the end

	const char* SetString(const char* text, int32_t length = -1);
	// Discards the text and hands out room for length bytes and the NUL,
	// for the caller to fill with a NUL-terminated text before it touches
	// the string again.
	char* Preallocate(int32_t length);

	void AddToEnd(const char* text, int32_t length = -1);
	zString& operator+=(char byte);  // a NUL byte appends nothing
	zString& operator+=(const char* text);
	zString& operator+=(const zString& other);
	void Prepend(const char* text, int32_t length = -1);
	friend zString operator+(const zString& a, const zString& b);

	// Replaces every occurrence, never rescanning inserted text; returns
	// the count. An empty pattern replaces nothing; a null replacement
	// counts as empty.
	int32_t ReplaceString(const char* pattern, const char* replacement);
	int32_t ReplaceChar(char from, char to);
	void Truncate(int32_t length);
	void TruncateAt(const char* text);  // cuts at the last occurrence
	// Cuts the string at the first separator; rest receives what followed.
	// Without a separator the string stays and rest becomes empty.
	void SplitAtFirst(zString* rest, const char* separator);
	const char* LRTrim(const char* set);
	static char* LRTrim(char* output, const char* text, int32_t outputSize, const char* set);
	const char* FindNthChar(int32_t n, char byte) const;  // n counts from 1

	// Never fails: a format the C library cannot measure gives a fixed
	// error text.
	const char* sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
	const char* SetUInt32(uint32_t value, int32_t radix);  // radix 10 or 16
	int32_t AsInt32() const;  // leading decimal number, 0 when none

	// Four-character codes, first byte in the high byte.
	int32_t Get4CCCC(uint32_t* code) const;
	static int32_t Get4CCCC(uint32_t* code, const char* text);
	int32_t Set4CCCC(uint32_t code);  // -1 and empty unless printable
	static int32_t Set4CCCC(char* output, uint32_t code);  // output of 5 bytes

	// Tab <-> backslash t, line feed <-> backslash n; nothing else.
	int32_t ToCEscapes(const char* text, int32_t length = -1);
	int32_t FromCEscapes(const char* text, int32_t length = -1);
	uint16_t Checksum() const;
	const char* SetWideStr(const char16_t* chars, int32_t length);  // UTF-16; -1: to the 0
	const char* FromPascal(const unsigned char* pascal);

	bool operator==(const zString& other) const;
	bool operator==(const char* text) const;  // null counts as empty

	// The C library's ASCII case-insensitive comparisons; null counts as "".
	static int strcasecmp(const char* a, const char* b);
	static int strncasecmp(const char* a, const char* b, size_t n);

	// Length-prefixed strings: one length byte, then up to 255 bytes.
	static char* p2cstr(unsigned char* buffer);
	static unsigned char* c2pstr(char* buffer);
	static char* p2cstrcpy(char* output, const unsigned char* pascal);
	static unsigned char* c2pstrcpy(unsigned char* output, const char* text);

private:
	static constexpr int32_t kUnknownLength = -1;

	int32_t settled_length();
	void assign(const char* text, size_t length);
	void append(const char* text, size_t length);
	void release();

	char* fText = nullptr;
	int32_t fLength = 0;    // bytes before the NUL; kUnknownLength after Preallocate
	int32_t fCapacity = 0;  // bytes the array holds before its NUL
};

// Orders strings for sorted containers by their bytes.
struct zStringCmp {
	static int compare(const zString& a, const zString& b);
};
