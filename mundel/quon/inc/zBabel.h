#pragma once
#include <cstdint>

class zBuffer;
class zString;

// Text encodings the system meets, named by four-character codes.
constexpr uint32_t kBabelISOLatin1 = 'iso1';
constexpr uint32_t kBabelMacJapanese = 'macJ';
constexpr uint32_t kBabelMacRoman = 'macr';
constexpr uint32_t kBabelUTF8 = 'utf8';
constexpr uint32_t kBabelWindowsLatin1 = 'wnL1';

// Flags of zBabel::Compare.
constexpr uint32_t kBabelContains = 1;           // b occurs in a, not a equals b
constexpr uint32_t kBabelIgnoreCase = 2;
constexpr uint32_t kBabelIgnoreDiacritics = 4;

// Conversions between the named encodings and UTF-16, and a Unicode-aware
// comparison. Stateless; safe from any thread. Results are 0 or -1; on
// failure the output is left as it was.
class zBabel {
public:
	// Re-encodes length bytes of text (-1: up to the NUL) from the source
	// to the target encoding. A character the target lacks becomes the
	// first byte of loss when one is given; without it the conversion
	// stops there and keeps what came before. Equal codes copy the bytes
	// unchecked. -1 for an unknown code, text invalid in its source
	// encoding, or an empty result.
	static int32_t Convert(zString* output, uint32_t target, const char* text, int32_t length,
		uint32_t source, const char* loss);

	// UTF-16 (native byte order) to UTF-8. A negative length means
	// zero-terminated, the terminator being looked for among at most
	// 409,601 characters. Unpaired surrogates give -1.
	static int32_t ConvertWideToUTF8(zString* output, const char16_t* chars, int32_t length);

	// Decodes text into UTF-16 followed by a zero character; the buffer is
	// resized to 2 x characters + 2 bytes.
	static int32_t ConvertToWide(zBuffer* output, const char* text, int32_t length, uint32_t code);

	// 0 when the UTF-8 texts match under the flags, non-zero otherwise.
	// With case or diacritic folding both texts are decomposed for
	// compatibility (so composition and width never count), lose their
	// combining marks when diacritics are ignored, and are case-folded
	// when case is ignored; then compared, or searched, unit by unit.
	// Letters that carry no separate mark (Ø, Ł, Æ) stay themselves.
	static int32_t Compare(const char* a, const char* b, uint32_t flags);
};
