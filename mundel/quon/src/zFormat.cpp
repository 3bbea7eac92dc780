/*
 * Fills a printf-like format from a list of typed values, checking each conversion against the
 * value meant for it. zFormatChecked walks the text; at a '%' parse_spec reads one conversion,
 * kind_of tells which kind of value its letter needs, and append_value runs only if the next value
 * is of that kind. A conversion that fails the check is copied out as plain text and uses up no
 * value.
 */
#include "zFormat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kFlags = "-+ #0";
// Longer widths and precisions are refused, so the std::stoul calls in append_value see at most
// 999 and cannot overflow.
constexpr size_t kMostDigits = 3;

// One conversion as written: flags, width, precision, length and letter.
struct Spec {
	std::string flags;
	std::string width;
	std::string precision;  // with its '.', or empty
	char letter = 0;
	size_t length = 0;      // characters the conversion spans, from its '%'
};

bool read_digits(const char* text, size_t* at, std::string* out)
{
	const size_t start = *at;
	while (std::isdigit(static_cast<unsigned char>(text[*at])))
		++*at;
	out->append(text + start, *at - start);
	return *at - start <= kMostDigits;
}

// False when the text at `format` is no conversion this formatter fills.
bool parse_spec(const char* format, Spec* spec)
{
	size_t at = 1;
	while (format[at] != '\0' && std::strchr(kFlags, format[at]) != nullptr)
		spec->flags += format[at++];
	if (!read_digits(format, &at, &spec->width))
		return false;
	// These would pick a value by position or take the width from the list, while zFormatChecked
	// hands out one value per conversion, in order.
	if (format[at] == '$' || format[at] == '*')
		return false;
	if (format[at] == '.') {
		spec->precision = '.';
		++at;
		if (format[at] == '*' || !read_digits(format, &at, &spec->precision))
			return false;
	}
	while (format[at] != '\0' && std::strchr("hlLqjzt", format[at]) != nullptr)
		++at;
	spec->letter = format[at];
	spec->length = at + 1;
	return spec->letter != '\0';
}

zFormatArg::Kind kind_of(char letter, bool* known)
{
	*known = true;
	if (letter == 's')
		return zFormatArg::kText;
	// strchr also finds the terminating zero, so a letter of '\0', left by a failed parse, must be
	// ruled out first.
	if (letter != '\0' && std::strchr("diuxXoc", letter) != nullptr)
		return zFormatArg::kWhole;
	if (letter != '\0' && std::strchr("fFeEgG", letter) != nullptr)
		return zFormatArg::kReal;
	*known = false;
	return zFormatArg::kText;
}

// The formats handed to snprintf are rebuilt here from a checked
// conversion, with the length that suits the value passed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void append_value(const Spec& spec, const zFormatArg& value, std::string* out)
{
	std::string format = "%" + spec.flags + spec.width + spec.precision;
	char buffer[64];
	switch (value.GetKind()) {
	case zFormatArg::kText: {
		// Texts may be long: pad or cut them by hand rather than in a buffer.
		std::string text = value.Text();
		if (spec.precision.size() > 1)
			text = text.substr(0, std::stoul(spec.precision.substr(1)));
		const size_t width = spec.width.empty() ? 0 : std::stoul(spec.width);
		if (text.size() < width) {
			const std::string pad(width - text.size(), ' ');
			text = spec.flags.find('-') != std::string::npos ? text + pad : pad + text;
		}
		*out += text;
		return;
	}
	case zFormatArg::kWhole:
		// The value is passed as long long whatever length the format named: "%5d" and "%5hd" both
		// become "%5lld". A 'c' conversion takes an int instead.
		format += spec.letter == 'c' ? "c" : std::string("ll") + spec.letter;
		if (spec.letter == 'c')
			std::snprintf(buffer, sizeof buffer, format.c_str(), int(value.Whole()));
		else
			std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<long long>(value.Whole()));
		break;
	case zFormatArg::kReal:
		format += spec.letter;
		std::snprintf(buffer, sizeof buffer, format.c_str(), value.Real());
		break;
	}
	*out += buffer;
}
#pragma GCC diagnostic pop

}  // namespace

zString zFormatChecked(const char* format, std::initializer_list<zFormatArg> values)
{
	if (format == nullptr)
		return zString();
	std::string out;
	const zFormatArg* next = values.begin();
	size_t at = 0;
	while (format[at] != '\0') {
		if (format[at] != '%') {
			out += format[at++];
			continue;
		}
		if (format[at + 1] == '%') {
			out += '%';
			at += 2;
			continue;
		}
		Spec spec;
		bool known = false;
		const bool parsed = parse_spec(format + at, &spec);
		const zFormatArg::Kind kind = kind_of(spec.letter, &known);
		if (parsed && known && next != values.end() && next->GetKind() == kind) {
			append_value(spec, *next++, &out);
			at += spec.length;
			continue;
		}
		// Only one character is copied; the rest of a refused conversion follows as ordinary text.
		// With "%d %s" and the single text "a" the result is "%d a".
		out += format[at++];
	}
	return zString(out.c_str());
}
