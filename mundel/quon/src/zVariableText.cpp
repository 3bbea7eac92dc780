/*
 * Converts numbers between text, floating and integer forms without overflow and without regard to
 * the process locale. One scanner yields a sign and a 64-bit magnitude, which the signed and
 * unsigned readers fit to their range; both floating readers share a template over the C library's
 * parser. The list readers advance one pointer through the single-number readers, which leave it
 * in place when they fail.
 */
#include "zVariableText.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace zVariableText {

namespace {

bool is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

void set_clipped(bool* clipped)
{
	if (clipped != nullptr)
		*clipped = true;
}

// Sign and magnitude of a decimal integer; the magnitude saturates.
bool read_magnitude(const char** p, bool* negative, uint64_t* magnitude, bool* clipped)
{
	const char* s = *p;
	while (is_space(*s))
		s++;
	*negative = *s == '-';
	if (*s == '+' || *s == '-')
		s++;
	if (!is_digit(*s))
		return false;
	uint64_t m = 0;
	bool over = false;
	for (; is_digit(*s); s++) {
		const unsigned digit = unsigned(*s - '0');
		// Tested before multiplying, as m * 10 + digit fits just when m is at most (UINT64_MAX -
		// digit) / 10. Once over, the loop still consumes the remaining digits, so the caller's
		// pointer ends up past the whole number.
		if (over || m > (UINT64_MAX - digit) / 10)
			over = true;
		else
			m = m * 10 + digit;
	}
	if (over) {
		m = UINT64_MAX;
		set_clipped(clipped);
	}
	*magnitude = m;
	*p = s;
	return true;
}

// Text forms are the system's own format, the same whatever locale the
// process runs in (a GUI toolkit may switch to the user's).
locale_t c_locale()
{
	static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	return locale;
}

template <class T, T (*parse)(const char*, char**, locale_t)>
bool read_floating(const char** p, T* out, bool* clipped)
{
	const char* s = *p;
	while (is_space(*s))
		s++;
	// The C library would take a second sign after a first.
	if ((*s == '+' || *s == '-') && (s[1] == '+' || s[1] == '-'))
		return false;
	char* end = nullptr;
	errno = 0;
	const T value = parse(s, &end, c_locale());
	if (end == s)
		return false;
	// ERANGE is also raised for results too close to zero, so the infinity test singles out
	// overflow.
	if (errno == ERANGE && std::isinf(value))
		set_clipped(clipped);
	*out = value;
	*p = end;
	return true;
}

}  // namespace

bool ReadSigned(const char** p, int64_t min, int64_t max, int64_t* out, bool* clipped)
{
	bool negative = false;
	uint64_t m = 0;
	if (!read_magnitude(p, &negative, &m, clipped))
		return false;
	if (negative) {
		// Unsigned negation also handles INT64_MIN, whose magnitude 2^63 has no int64_t form. It
		// needs min to be zero or less.
		const uint64_t limit = uint64_t(0) - uint64_t(min);  // |min|
		if (m > limit) {
			set_clipped(clipped);
			*out = min;
		} else {
			*out = int64_t(uint64_t(0) - m);
		}
	} else if (m > uint64_t(max)) {
		set_clipped(clipped);
		*out = max;
	} else {
		*out = int64_t(m);
	}
	return true;
}

bool ReadUnsigned(const char** p, uint64_t max, uint64_t* out, bool* clipped)
{
	bool negative = false;
	uint64_t m = 0;
	if (!read_magnitude(p, &negative, &m, clipped))
		return false;
	// The magnitude is checked before the sign counts: with max 255, "-1" gives 255 unclipped,
	// while "-300" saturates to 255 and is clipped.
	if (m > max) {
		set_clipped(clipped);
		*out = max;
	} else {
		*out = negative ? (uint64_t(0) - m) & max : m;
	}
	return true;
}

bool ReadDouble(const char** p, double* out, bool* clipped)
{
	return read_floating<double, strtod_l>(p, out, clipped);
}

bool ReadFloat(const char** p, float* out, bool* clipped)
{
	return read_floating<float, strtof_l>(p, out, clipped);
}

int ReadInt32List(const char* text, int32_t* out, int count, bool* clipped)
{
	const char* p = text;
	int read = 0;
	while (read < count) {
		// The comma must follow the number directly: "1 ,2" stops after one, but "1, 2" gives both
		// because the reader skips leading space.
		if (read > 0 && *p++ != ',')
			break;
		int64_t value = 0;
		if (!ReadSigned(&p, INT32_MIN, INT32_MAX, &value, clipped))
			break;
		out[read++] = int32_t(value);
	}
	return read;
}

int ReadFloatList(const char* text, float* out, int count, bool* clipped)
{
	const char* p = text;
	int read = 0;
	while (read < count) {
		if (read > 0 && *p++ != ',')
			break;
		if (!ReadFloat(&p, &out[read], clipped))
			break;
		read++;
	}
	return read;
}

template <typename Float>
static void FormatShortest(char* out, size_t size, Float value)
{
	// One byte is held back for the terminator, so size must be at least 1. Text that does not fit
	// becomes an empty string.
	const auto result = std::to_chars(out, out + size - 1, value);
	*(result.ec == std::errc() ? result.ptr : out) = 0;
}

void FormatFloat(char* out, size_t size, double value)
{
	FormatShortest(out, size, value);
}

// Keeps the value a float: 0.1f gives "0.1", where widening to double would give
// "0.10000000149011612".
void FormatFloat(char* out, size_t size, float value)
{
	FormatShortest(out, size, value);
}

int32_t TruncToInt32(double value)
{
	if (std::isnan(value))
		return 0;
	if (value <= -2147483648.0)
		return INT32_MIN;
	if (value >= 2147483647.0)
		return INT32_MAX;
	return int32_t(value);
}

int64_t TruncToInt64(double value)
{
	if (std::isnan(value))
		return 0;
	if (value <= -9223372036854775808.0)
		return INT64_MIN;
	// INT64_MAX has no exact double, so the bound is 2^63. Casting a value out of range would be
	// undefined.
	if (value >= 9223372036854775808.0)
		return INT64_MAX;
	return int64_t(value);
}

uint32_t TruncToUInt32(double value)
{
	// -1.0 becomes 0xFFFFFFFF, and -3e9 first saturates to INT32_MIN and so becomes 0x80000000.
	if (value < 0)
		return uint32_t(TruncToInt32(value));
	if (std::isnan(value))
		return 0;
	if (value >= 4294967295.0)
		return UINT32_MAX;
	return uint32_t(value);
}

uint64_t TruncToUInt64(double value)
{
	if (value < 0)
		return uint64_t(TruncToInt64(value));
	if (std::isnan(value))
		return 0;
	if (value >= 18446744073709551616.0)
		return UINT64_MAX;
	return uint64_t(value);
}

float ToFloat(double value)
{
	const double magnitude = std::fabs(value);
	// The negated comparison sends NaN down the plain cast too.
	if (!(magnitude > double(FLT_MAX)) || std::isinf(value))
		return float(value);
	// Halfway between the largest float and the next power rounds up.
	const double halfway = double(FLT_MAX) + std::ldexp(1.0, 103);
	const float result = magnitude < halfway ? FLT_MAX : INFINITY;
	return std::signbit(value) ? -result : result;
}

}  // namespace zVariableText
