#pragma once
#include <cstdint>
#include <initializer_list>

#include "zString.h"

// One value for zFormatChecked: a text, a whole number or a real number.
class zFormatArg {
public:
	enum Kind : uint8_t { kText, kWhole, kReal };

	zFormatArg(const char* text) : fKind(kText), fText(text != nullptr ? text : "") {}
	zFormatArg(const zString& text) : fKind(kText), fText(text.String()) {}
	zFormatArg(int32_t value) : fKind(kWhole), fWhole(value) {}
	zFormatArg(int64_t value) : fKind(kWhole), fWhole(value) {}
	zFormatArg(double value) : fKind(kReal), fReal(value) {}

	Kind GetKind() const { return fKind; }
	const char* Text() const { return fText; }
	int64_t Whole() const { return fWhole; }
	double Real() const { return fReal; }

private:
	Kind fKind;
	const char* fText = "";
	int64_t fWhole = 0;
	double fReal = 0;
};

// Fills a format that comes from outside the program (a translated text)
// with values the caller knows. Each conversion takes the next value when
// its letter suits the value's kind (s for a text; d, i, u, x, X, o, c for
// a whole number; f, F, e, E, g, G for a real one); any other conversion,
// one past the last value, a positional or '*' one, %n, or a width or
// precision over three digits is copied as it stands. "%%" gives "%".
// A bad translation so shows oddly but never reads a value it was not given.
zString zFormatChecked(const char* format, std::initializer_list<zFormatArg> values);
