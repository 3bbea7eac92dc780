/*
 * Checks a formatter that takes its values as a typed list and fills a conversion only when it
 * suits the next value, copying the others as plain text. One test runs many formats over the same
 * three values, the other tries long, null and extreme ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "zFormat.h"

namespace {

TEST(zFormatChecked, FillsOnlyTheConversionsThatSuitTheValues)
{
	struct Case {
		const char* format;
		std::string expected;
	};
	// Each format gets the values ("Cam", 7, 2.5) in that order.
	const Case cases[] = {
		{"Camera %s has %d shots at %.1f s", "Camera Cam has 7 shots at 2.5 s"},
		{"%s%%", "Cam%"},
		{"[%5s]", "[  Cam]"},
		{"[%-5s]", "[Cam  ]"},
		{"[%.2s]", "[Ca]"},
		{"%s %03d %ld %lld %x", "Cam 007 %ld %lld %x"},
		{"%d %s", "%d Cam"},                        // a whole number where a text comes first
		{"%s %d %f %s", "Cam 7 2.500000 %s"},       // one conversion past the last value
		{"%n%s", "%nCam"},
		{"%1$s %s", "%1$s Cam"},
		{"%*d %s", "%*d Cam"},
		{"%99999s|%s", "%99999s|Cam"},
		{"%.9999f %s", "%.9999f Cam"},
		{"%p %s", "%p Cam"},
		{"trailing %", "trailing %"},
		{"%-", "%-"},
		{"no conversions", "no conversions"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.format);
		// A refused conversion does not use up a value: in "%d %s" the %d stays as text and "Cam"
		// is still there for %s.
		EXPECT_EQ(std::string(zFormatChecked(c.format, {"Cam", 7, 2.5}).String()), c.expected);
	}
}

TEST(zFormatChecked, LongTextsAndNullsAreSafe)
{
	const std::string longText(5000, 'x');
	EXPECT_EQ(std::string(zFormatChecked("<%s>", {longText.c_str()}).String()), "<" + longText + ">");
	EXPECT_EQ(std::string(zFormatChecked(nullptr, {"a"}).String()), "");
	EXPECT_EQ(std::string(zFormatChecked("%s|%s", {static_cast<const char*>(nullptr), "b"}).String()), "|b");
	// The lowest 64-bit number is written as a subtraction because its digits alone do not fit a
	// signed type. A plain %d must print it in full.
	EXPECT_EQ(std::string(zFormatChecked("%d%%", {int64_t(-9223372036854775807LL - 1)}).String()),
		"-9223372036854775808%");
}

}  // namespace
