#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "zVariable.h"

namespace {

constexpr zVarID kID = 'tst1';
const char* const VariableD = "def";  // the getter answered the caller's default

std::string show(bool v) { return v ? "true" : "false"; }
std::string show(int64_t v) { return std::to_string(v); }
std::string show(uint64_t v) { return std::to_string(v); }
std::string show(float v)
{
	char text[32];
	std::snprintf(text, sizeof text, "%.9g", double(v));
	return text;
}
std::string show(double v)
{
	char text[32];
	std::snprintf(text, sizeof text, "%.17g", v);
	return text;
}
std::string show(const zRect& r)
{
	return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
		std::to_string(r.bottom);
}
std::string show(const zPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string show(const zColor& c)
{
	return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
		std::to_string(c.alpha);
}
std::string show(const zFloatPoint& p) { return show(p.x) + "," + show(p.y); }
std::string show_code(uint32_t code)
{
	char text[16];
	std::snprintf(text, sizeof text, "0x%08X", code);
	return text;
}

// Calls a getter with two different defaults: "def" when each call
// answered its own default, else the value read.
template <class T, class Show>
std::string read_with(T (zVariable::*getter)(T) const, const zVariable& v, T a, T b, Show show_value)
{
	const T first = (v.*getter)(a);
	const T second = (v.*getter)(b);
	if (first == a && second == b)
		return VariableD;
	return show_value(first);
}

template <class T>
std::string read_value(T (zVariable::*getter)(const T&) const, const zVariable& v, const T& a, const T& b)
{
	const T first = (v.*getter)(a);
	const T second = (v.*getter)(b);
	if (first == a && second == b)
		return VariableD;
	return show(first);
}

enum Column {
	cBool, cInt8, cUInt8, cInt16, cUInt16, cInt32, cUInt32, cInt64, cUInt64, cFloat, cDouble,
	cText, c4CCCC, cRect, cPoint, cColor, cFloatPoint, kColumns
};
const char* const kColumnNames[kColumns] = {"AsBool", "AsInt8", "AsUInt8", "AsInt16", "AsUInt16",
	"AsInt32", "AsUInt32", "AsInt64", "AsUInt64", "AsFloat", "AsDouble", "AsCString", "As4CCCC",
	"AsRect", "AsPoint", "AsColor", "AsFloatPoint"};

std::string read_column(const zVariable& v, int column)
{
	auto as_int = [](auto x) { return show(int64_t(x)); };
	auto as_uint = [](auto x) { return show(uint64_t(x)); };
	switch (column) {
	case cBool:
		return read_with(&zVariable::AsBool, v, false, true, [](bool x) { return show(x); });
	case cInt8:
		return read_with<int8_t>(&zVariable::AsInt8, v, 11, 12, as_int);
	case cUInt8:
		return read_with<uint8_t>(&zVariable::AsUInt8, v, 11, 12, as_uint);
	case cInt16:
		return read_with<int16_t>(&zVariable::AsInt16, v, 11, 12, as_int);
	case cUInt16:
		return read_with<uint16_t>(&zVariable::AsUInt16, v, 11, 12, as_uint);
	case cInt32:
		return read_with<int32_t>(&zVariable::AsInt32, v, 11, 12, as_int);
	case cUInt32:
		return read_with<uint32_t>(&zVariable::AsUInt32, v, 11, 12, as_uint);
	case cInt64:
		return read_with<int64_t>(&zVariable::AsInt64, v, 11, 12, as_int);
	case cUInt64:
		return read_with<uint64_t>(&zVariable::AsUInt64, v, 11, 12, as_uint);
	case cFloat:
		return read_with<float>(&zVariable::AsFloat, v, 11.5f, 12.5f, [](float x) { return show(x); });
	case cDouble:
		return read_with<double>(&zVariable::AsDouble, v, 11.5, 12.5, [](double x) { return show(x); });
	case cText: {
		const char* a = "default a";
		zVariable::TextBuffer buffer;
		const char* first = v.AsCString(a, &buffer);
		return first == a ? VariableD : std::string(first);
	}
	case c4CCCC:
		return read_with<uint32_t>(&zVariable::As4CCCC, v, 11, 12, show_code);
	case cRect:
		return read_value(&zVariable::AsRect, v, zRect(11, 11, 11, 11), zRect(12, 12, 12, 12));
	case cPoint:
		return read_value(&zVariable::AsPoint, v, zPoint(11, 11), zPoint(12, 12));
	case cColor:
		return read_value(&zVariable::AsColor, v, zColor(11, 11, 11, 11), zColor(12, 12, 12, 12));
	default:
		return read_value(&zVariable::AsFloatPoint, v, zFloatPoint(11, 11), zFloatPoint(12, 12));
	}
}

struct ConversionCase {
	const char* stored;
	std::function<void(zVariable&)> set;
	std::array<const char*, kColumns> expected;
};

const ConversionCase kConversions[] = {
	{"none", [](zVariable&) {},
		{VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD}},
	{"bool true", [](zVariable& v) { v.SetBool(kID, true); },
		{"true", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "0x31000000", VariableD, VariableD, VariableD, VariableD}},
	{"int8 -1", [](zVariable& v) { v.SetInt8(kID, -1); },
		{"true", "-1", "255", "-1", "65535", "-1", "4294967295", "-1", "18446744073709551615", "-1", "-1",
			"-1", "0x2D310000", VariableD, VariableD, VariableD, VariableD}},
	{"uint8 200", [](zVariable& v) { v.SetUInt8(kID, 200); },
		{"true", "-56", "200", "200", "200", "200", "200", "200", "200", "200", "200", "200", "0x32303000",
			VariableD, VariableD, VariableD, VariableD}},
	{"int16 300", [](zVariable& v) { v.SetInt16(kID, 300); },
		{"true", "44", "44", "300", "300", "300", "300", "300", "300", "300", "300", "300", "0x33303000",
			VariableD, VariableD, VariableD, VariableD}},
	{"uint16 65535", [](zVariable& v) { v.SetUInt16(kID, 65535); },
		{"true", "-1", "255", "-1", "65535", "65535", "65535", "65535", "65535", "65535", "65535", "65535",
			"0x36353533", VariableD, VariableD, VariableD, VariableD}},
	{"int32 70000", [](zVariable& v) { v.SetInt32(kID, 70000); },
		{"true", "112", "112", "4464", "4464", "70000", "70000", "70000", "70000", "70000", "70000",
			"70000", "0x37303030", VariableD, VariableD, "0,1,17,112", VariableD}},
	{"uint32 max", [](zVariable& v) { v.SetUInt32(kID, 4294967295u); },
		{"true", "-1", "255", "-1", "65535", "-1", "4294967295", "4294967295", "4294967295",
			"4.2949673e+09", "4294967295", "4294967295", "0x34323934", VariableD, VariableD, "255,255,255,255", VariableD}},
	{"int64 2^32+5", [](zVariable& v) { v.SetInt64(kID, 4294967301ll); },
		{"true", "5", "5", "5", "5", "5", "5", "4294967301", "4294967301", "4.2949673e+09", "4294967301",
			"4294967301", "0x34323934", VariableD, VariableD, "0,0,0,5", VariableD}},
	{"uint64 max", [](zVariable& v) { v.SetUInt64(kID, UINT64_MAX); },
		{"true", "-1", "255", "-1", "65535", "-1", "4294967295", "-1", "18446744073709551615",
			"1.84467441e+19", "1.8446744073709552e+19", "18446744073709551615", "0x31383434", VariableD, VariableD,
			"255,255,255,255", VariableD}},
	{"float -2.75", [](zVariable& v) { v.SetFloat(kID, -2.75f); },
		{"true", "-2", "254", "-2", "65534", "-2", "4294967294", "-2", "18446744073709551614", "-2.75",
			"-2.75", "-2.75", "0x2D322E37", VariableD, VariableD, VariableD, VariableD}},
	{"double 1e10", [](zVariable& v) { v.SetDouble(kID, 1e10); },
		{"true", "-1", "255", "-1", "65535", "2147483647", "4294967295", "10000000000", "10000000000",
			"1e+10", "10000000000", "1e+10", "0x31652B31", VariableD, VariableD, "255,255,255,255", VariableD}},
	{"double -1e30", [](zVariable& v) { v.SetDouble(kID, -1e30); },
		{"true", "0", "0", "0", "0", "-2147483648", "2147483648", "-9223372036854775808",
			"9223372036854775808", "-1.00000002e+30", "-1e+30", "-1e+30", "0x2D31652B",
			VariableD, VariableD, "0,0,0,0", VariableD}},
	{"double NaN", [](zVariable& v) { v.SetDouble(kID, std::nan("")); },
		{"true", "0", "0", "0", "0", "0", "0", "0", "0", "nan", "nan", "nan", "0x6E616E00", VariableD, VariableD,
			"0,0,0,0", VariableD}},
	{"text 12abc", [](zVariable& v) { v.SetCString(kID, "12abc"); },
		{"true", "12", "12", "12", "12", "12", "12", "12", "12", "12", "12", "12abc", "0x31326162", VariableD, VariableD,
			VariableD, VariableD}},
	{"text yes", [](zVariable& v) { v.SetCString(kID, "yes"); },
		{"true", VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, "yes", "0x79657300", VariableD, VariableD, VariableD, VariableD}},
	{"text -1", [](zVariable& v) { v.SetCString(kID, "-1"); },
		{"true", "-1", "255", "-1", "65535", "-1", "4294967295", "-1", "18446744073709551615", "-1", "-1",
			"-1", "0x2D310000", VariableD, VariableD, VariableD, VariableD}},
	{"text 300,0,0,7", [](zVariable& v) { v.SetCString(kID, "300,0,0,7"); },
		{"true", "44", "44", "300", "300", "300", "300", "300", "300", "300", "300", "300,0,0,7",
			"0x3330302C", "300,0,0,7", "300,0", "44,0,0,7", "300,0"}},
	{"text 10,20,30", [](zVariable& v) { v.SetCString(kID, "10,20,30"); },
		{"true", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10,20,30", "0x31302C32", VariableD,
			"10,20", "10,20,30,255", "10,20"}},
	{"text 1.5,2.5", [](zVariable& v) { v.SetCString(kID, "1.5,2.5"); },
		{"true", "1", "1", "1", "1", "1", "1", "1", "1", "1.5", "1.5", "1.5,2.5", "0x312E352C", VariableD, VariableD, VariableD,
			"1.5,2.5"}},
	{"empty text", [](zVariable& v) { v.SetCString(kID, ""); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, "", "0x00000000", VariableD, VariableD, VariableD, VariableD}},
	{"rect", [](zVariable& v) { v.SetRect(kID, zRect(1, 2, 300, 4)); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, "1,2,300,4", "0x312C322C", "1,2,300,4", VariableD, "1,2,44,4", VariableD}},
	{"point", [](zVariable& v) { v.SetPoint(kID, zPoint(3, -4)); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, "3,-4", "0x332C2D34", VariableD, "3,-4", VariableD, "3,-4"}},
	{"opaque colour", [](zVariable& v) { v.SetColor(kID, zColor(255, 0, 0, 255)); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, "-16776961", "4278190335", "4278190335", "4278190335", VariableD, "4278190335", "255,0,0",
			"0x3235352C", "255,0,0,255", VariableD, "255,0,0,255", VariableD}},
	{"translucent colour", [](zVariable& v) { v.SetColor(kID, zColor(1, 2, 3, 4)); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, "16909060", "16909060", "16909060", "16909060", VariableD, "16909060", "1,2,3,4",
			"0x312C322C", "1,2,3,4", VariableD, "1,2,3,4", VariableD}},
	{"float point", [](zVariable& v) { v.SetFloatPoint(kID, zFloatPoint(1.5f, -2.5f)); },
		{VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, VariableD, "1.5,-2.5", "0x312E352C", VariableD, "1,-2", VariableD, "1.5,-2.5"}},
};

TEST(zVariable, EveryGetterReadsEveryStoredType)
{
	for (const ConversionCase& c : kConversions) {
		zVariable v;
		c.set(v);
		for (int column = 0; column < kColumns; column++) {
			SCOPED_TRACE(std::string(c.stored) + " through " + kColumnNames[column]);
			EXPECT_EQ(read_column(v, column), c.expected[column]);
		}
	}
}

struct AutoCase {
	const char* text;
	zVariable::zVariableType type;
	const char* form;  // AsCString of what was stored
};

const AutoCase kAutoCases[] = {
	{"12", zVariable::kTypeInt32, "12"},
	{"-1.5", zVariable::kTypeFloat, "-1.5"},
	{"-.5", zVariable::kTypeFloat, "-0.5"},
	{"1,2", zVariable::kTypePoint, "1,2"},
	{"-1,-2", zVariable::kTypePoint, "-1,-2"},
	{"1.5,2", zVariable::kTypeFloatPoint, "1.5,2"},
	{"1,2.5", zVariable::kTypeFloatPoint, "1,2.5"},
	{"255,0,0", zVariable::kTypeColor, "255,0,0"},
	{"300,-1,0", zVariable::kTypeColor, "44,255,0"},
	{"0,0,640,480", zVariable::kTypeRect, "0,0,640,480"},
	{"#FF8000", zVariable::kTypeColor, "255,128,0"},
	{"#ff8000", zVariable::kTypeColor, "255,128,0"},
	{"#FF800080", zVariable::kTypeColor, "255,128,0,128"},
	{"1e5", zVariable::kTypeText, "1e5"},
	{"+1", zVariable::kTypeText, "+1"},
	{" 1", zVariable::kTypeText, " 1"},
	{"1-2", zVariable::kTypeText, "1-2"},
	{"1.2.3", zVariable::kTypeText, "1.2.3"},
	{"#123", zVariable::kTypeText, "#123"},
	{"#GG0000", zVariable::kTypeText, "#GG0000"},
	{"#FFGG00", zVariable::kTypeText, "#FFGG00"},
	{"#12345678", zVariable::kTypeColor, "18,52,86,120"},
	{"#1234567", zVariable::kTypeText, "#1234567"},
	{"1,2,3,4,5", zVariable::kTypeText, "1,2,3,4,5"},
	{"", zVariable::kTypeText, ""},
	{".", zVariable::kTypeText, "."},
	{"-", zVariable::kTypeText, "-"},
	{"1,", zVariable::kTypeText, "1,"},
	// Numbers their type cannot hold keep every digit as text.
	{"99999999999", zVariable::kTypeText, "99999999999"},
	{"1,99999999999", zVariable::kTypeText, "1,99999999999"},
	{"-2147483648", zVariable::kTypeInt32, "-2147483648"},
	{"2147483648", zVariable::kTypeText, "2147483648"},
	// Around the nine digits read in one pass, and what that pass refuses.
	{"999999999", zVariable::kTypeInt32, "999999999"},
	{"-1234567890", zVariable::kTypeInt32, "-1234567890"},
	{"1,1234567890", zVariable::kTypePoint, "1,1234567890"},
	{"007", zVariable::kTypeInt32, "7"},
	{"1,,2", zVariable::kTypeText, "1,,2"},
	{"--1", zVariable::kTypeText, "--1"},
	{"1,-", zVariable::kTypeText, "1,-"},
	{"0.123", zVariable::kTypeFloat, "0.123"},
	{"-12345.67", zVariable::kTypeFloat, "-12345.67"},
	{"1234567.8", zVariable::kTypeFloat, "1234567.8"},
	{"0.1234567890", zVariable::kTypeFloat, "0.12345679"},
	{"-0.0", zVariable::kTypeFloat, "-0"},
	{"1.", zVariable::kTypeFloat, "1"},
	{".5", zVariable::kTypeFloat, "0.5"},
};

TEST(zVariable, SetAutoGuessesTheTypeFromText)
{
	for (const AutoCase& c : kAutoCases) {
		SCOPED_TRACE(c.text);
		zVariable v;
		EXPECT_TRUE(v.SetAuto(kID, c.text));
		EXPECT_EQ(v.Type(), c.type);
		EXPECT_EQ(v.VarID(), kID);
		zVariable::TextBuffer buffer;
		EXPECT_STREQ(v.AsCString("?", &buffer), c.form);
	}
}

TEST(zVariable, SetAutoReportsOnlyChanges)
{
	zVariable v;
	EXPECT_TRUE(v.SetAuto(kID, "1,2"));
	EXPECT_FALSE(v.SetAuto(kID, "1,2"));
	EXPECT_TRUE(v.SetAuto(kID, "1,3"));
	EXPECT_TRUE(v.SetAuto(kID, "1.0,3"));  // now a float point
}

struct BoolTextCase {
	const char* text;
	bool expected;
	bool isDefault;  // the text gives the caller's default
};

TEST(zVariable, TextReadsAsBoolByItsFirstCharacter)
{
	const BoolTextCase cases[] = {
		{"yes", true, false}, {"Yes", true, false}, {"true", true, false}, {"T", true, false},
		{"No", false, false}, {"no", false, false}, {"false", false, false}, {"f", false, false},
		{"2", true, false}, {"0", false, false}, {" 7", true, false},
		{"abc", false, true}, {"", false, true},
	};
	for (const BoolTextCase& c : cases) {
		SCOPED_TRACE(c.text);
		zVariable v;
		v.SetCString(kID, c.text);
		if (c.isDefault) {
			EXPECT_TRUE(v.AsBool(true));
			EXPECT_FALSE(v.AsBool(false));
		} else {
			EXPECT_EQ(v.AsBool(!c.expected), c.expected);
		}
	}
}

TEST(zVariable, TextNumbersSaturateAtTheirConversion)
{
	zVariable v;
	v.SetCString(kID, "70000");
	EXPECT_EQ(v.AsInt16(0), 32767);  // "%hd" holds no more
	EXPECT_EQ(v.AsInt32(0), 70000);
	v.SetCString(kID, "99999999999999999999999");
	EXPECT_EQ(v.AsInt32(0), INT32_MAX);
	EXPECT_EQ(v.AsInt64(0), INT64_MAX);
	EXPECT_EQ(v.AsUInt64(0), UINT64_MAX);
	v.SetCString(kID, "-99999999999");
	EXPECT_EQ(v.AsInt32(0), INT32_MIN);
	EXPECT_EQ(v.AsUInt32(0), UINT32_MAX);  // beyond the range as the C library reads it
	v.SetCString(kID, "1e999");
	EXPECT_TRUE(std::isinf(v.AsDouble(0)));
}

TEST(zVariable, FloatsBeyondIntegersSaturate)
{
	const struct {
		double value;
		int32_t int32;
		uint32_t uint32;
		int64_t int64;
		uint64_t uint64;
	} cases[] = {
		{3e9, INT32_MAX, 3000000000u, 3000000000ll, 3000000000ull},
		{-3e9, INT32_MIN, 0x80000000u, -3000000000ll, uint64_t(-3000000000ll)},
		{1e300, INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX},
		{-1e300, INT32_MIN, 0x80000000u, INT64_MIN, 0x8000000000000000ull},
		{INFINITY, INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX},
		{-0.9, 0, 0, 0, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.value);
		zVariable v;
		v.SetDouble(kID, c.value);
		EXPECT_EQ(v.AsInt32(1), c.int32);
		EXPECT_EQ(v.AsUInt32(1), c.uint32);
		EXPECT_EQ(v.AsInt64(1), c.int64);
		EXPECT_EQ(v.AsUInt64(1), c.uint64);
	}
	zVariable huge;
	huge.SetDouble(kID, 1e300);
	EXPECT_TRUE(std::isinf(huge.AsFloat(0)));
	huge.SetDouble(kID, double(std::numeric_limits<float>::max()) * (1 + 1e-10));
	EXPECT_EQ(huge.AsFloat(0), std::numeric_limits<float>::max());
}

// A value saved as text (documents, XML) must read back unchanged.
TEST(zVariable, FloatingTextReadsBackAsTheSameValue)
{
	for (const double d : {0.1, 1.0 / 3.0, 2.718281828459045, -1234567.891, 6.02214076e23, 5e-324}) {
		zVariable v, back;
		v.SetDouble(kID, d);
		back.SetCString(kID, v.AsCString("", nullptr));
		EXPECT_EQ(back.AsDouble(0), d) << v.AsCString("", nullptr);
	}
	for (const float f : {0.1f, 1.0f / 3.0f, 16777215.0f, -3.4028235e38f}) {
		zVariable v, back;
		v.SetFloat(kID, f);
		back.SetCString(kID, v.AsCString("", nullptr));
		EXPECT_EQ(back.AsFloat(0), f) << v.AsCString("", nullptr);
	}
	zVariable point;
	point.SetFloatPoint(kID, zFloatPoint(0.1f, 1.0f / 3.0f));
	EXPECT_STREQ(point.AsCString("", nullptr), "0.1,0.33333334");
}

TEST(zVariable, SettersReportWhatChanged)
{
	zVariable v;
	EXPECT_TRUE(v.SetInt32(kID, 5));
	EXPECT_FALSE(v.SetInt32(kID, 5));
	EXPECT_TRUE(v.SetInt32('othr', 5));   // the ID
	EXPECT_TRUE(v.SetUInt32('othr', 5));  // the type
	EXPECT_TRUE(v.SetUInt32('othr', 6));  // the value
	EXPECT_TRUE(v.SetRect('othr', zRect(1, 2, 3, 4)));
	EXPECT_FALSE(v.SetRect('othr', zRect(1, 2, 3, 4)));
	EXPECT_TRUE(v.SetRect('othr', zRect(1, 2, 3, 5)));
	EXPECT_TRUE(v.SetFloat(kID, NAN));
	EXPECT_TRUE(v.SetFloat(kID, NAN));  // NaN never equals itself

	zVariable text;
	text.SetCString(kID, "abcdef");
	EXPECT_TRUE(text.SetText(kID, "abcxyz", 3));
	EXPECT_STREQ(text.AsCString(nullptr, nullptr), "abc");
	EXPECT_FALSE(text.SetText(kID, "abc", 3));
	EXPECT_FALSE(text.SetCString(kID, "abc"));
	EXPECT_TRUE(text.SetCString('othr', "abc"));
	EXPECT_TRUE(text.SetCString('othr', "abcd"));
	EXPECT_TRUE(text.SetCString('othr', nullptr));
	EXPECT_STREQ(text.AsCString(nullptr, nullptr), "");
	EXPECT_FALSE(text.SetText('othr', "", -1));
}

bool lies_inside(const zVariable& v, const char* p)
{
	const char* begin = reinterpret_cast<const char*>(&v);
	return !std::less<const char*>()(p, begin) && std::less<const char*>()(p, begin + sizeof v);
}

TEST(zVariable, ShortTextStaysInsideLongTextGoesToTheHeap)
{
	zVariable v;
	v.SetCString(kID, "0123456789");
	EXPECT_TRUE(lies_inside(v, v.AsCString(nullptr, nullptr)));
	v.SetCString(kID, "0123456789a");
	EXPECT_FALSE(lies_inside(v, v.AsCString(nullptr, nullptr)));

	v.SetCString(kID, "twenty characters...");
	const char* heap = v.AsCString(nullptr, nullptr);
	v.SetCString(kID, "fifteen chars..");
	EXPECT_EQ(v.AsCString(nullptr, nullptr), heap);  // the buffer is reused
	EXPECT_STREQ(heap, "fifteen chars..");
	v.SetCString(kID, "five.");
	EXPECT_TRUE(lies_inside(v, v.AsCString(nullptr, nullptr)));
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "five.");
}

TEST(zVariable, TextMayComeFromTheVariableItself)
{
	zVariable v;
	v.SetInt64(kID, 123456789012345ll);
	EXPECT_TRUE(v.SetCString(kID, v.AsCString(nullptr, nullptr)));  // its own cached form
	EXPECT_EQ(v.Type(), zVariable::kTypeText);
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "123456789012345");
	EXPECT_TRUE(v.SetText(kID, v.AsCString(nullptr, nullptr) + 2, 11));
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "34567890123");
	EXPECT_TRUE(v.SetText(kID, v.AsCString(nullptr, nullptr) + 1, 3));
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "456");
}

TEST(zVariable, FourCharacterCodes)
{
	const struct {
		uint32_t code;
		const char* text;
	} cases[] = {{'what', "what"}, {'rgb ', "rgb "}, {0, ""}, {0x01020304, ""}, {0x61627F20, ""}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.text);
		zVariable v;
		v.Set4CCCC(kID, c.code);
		EXPECT_EQ(v.Type(), zVariable::kTypeText);
		EXPECT_STREQ(v.AsCString(nullptr, nullptr), c.text);
		EXPECT_EQ(v.As4CCCC(7), c.text[0] != 0 ? c.code : 0u);
	}
	zVariable ab;
	ab.SetCString(kID, "ab");
	EXPECT_EQ(ab.As4CCCC(0), 0x61620000u);
	EXPECT_EQ(zVariable().As4CCCC(7), 7u);
}

struct CompareCase {
	const char* label;
	std::function<void(zVariable&)> a;
	std::function<void(zVariable&)> b;
	int sign;
};

int sign_of(int32_t value)
{
	return value < 0 ? -1 : value > 0 ? 1 : 0;
}

const CompareCase kCompareCases[] = {
	{"int32 max, -1", [](zVariable& v) { v.SetInt32(kID, INT32_MAX); }, [](zVariable& v) { v.SetInt32(kID, -1); }, 1},
	{"float 0.2, 0.5", [](zVariable& v) { v.SetFloat(kID, 0.2f); }, [](zVariable& v) { v.SetFloat(kID, 0.5f); }, -1},
	{"int64 above bit 31", [](zVariable& v) { v.SetInt64(kID, 1ll << 32); }, [](zVariable& v) { v.SetInt64(kID, 0); }, 1},
	{"uint64 top bit", [](zVariable& v) { v.SetUInt64(kID, 1ull << 63); }, [](zVariable& v) { v.SetUInt64(kID, 1); }, 1},
	{"colour alpha", [](zVariable& v) { v.SetColor(kID, zColor(1, 2, 3, 4)); }, [](zVariable& v) { v.SetColor(kID, zColor(1, 2, 3, 5)); }, -1},
	{"untyped", [](zVariable&) {}, [](zVariable&) {}, 0},
	{"untyped, int", [](zVariable&) {}, [](zVariable& v) { v.SetInt32(kID, 0); }, 1},
	{"text, untyped", [](zVariable& v) { v.SetCString(kID, "a"); }, [](zVariable&) {}, 1},
	{"text abc, abd", [](zVariable& v) { v.SetCString(kID, "abc"); }, [](zVariable& v) { v.SetCString(kID, "abd"); }, -1},
	{"text 10, int 10", [](zVariable& v) { v.SetCString(kID, "10"); }, [](zVariable& v) { v.SetInt32(kID, 10); }, 0},
	{"uint32 max, int32 -1", [](zVariable& v) { v.SetUInt32(kID, UINT32_MAX); }, [](zVariable& v) { v.SetInt32(kID, -1); }, 0},
	{"int8 -1, text 255", [](zVariable& v) { v.SetInt8(kID, -1); }, [](zVariable& v) { v.SetCString(kID, "255"); }, 0},
	{"rect right before top", [](zVariable& v) { v.SetRect(kID, zRect(0, 0, 5, 0)); }, [](zVariable& v) { v.SetRect(kID, zRect(0, 9, 4, 0)); }, 1},
	{"point y", [](zVariable& v) { v.SetPoint(kID, zPoint(1, 1)); }, [](zVariable& v) { v.SetPoint(kID, zPoint(1, 2)); }, -1},
	{"float point NaN", [](zVariable& v) { v.SetFloatPoint(kID, zFloatPoint(NAN, 1)); }, [](zVariable& v) { v.SetFloatPoint(kID, zFloatPoint(0, 1)); }, 0},
	{"double, text", [](zVariable& v) { v.SetDouble(kID, 2.5); }, [](zVariable& v) { v.SetCString(kID, "2.25"); }, 1},
};

TEST(zVariable, CompareReadsTheOtherInThisType)
{
	for (const CompareCase& c : kCompareCases) {
		SCOPED_TRACE(c.label);
		zVariable a, b;
		c.a(a);
		c.b(b);
		EXPECT_EQ(sign_of(a.Compare(b)), c.sign);
	}
}

TEST(zVariable, AssignmentAndConversionKeepTheID)
{
	zVariable number;
	number.SetInt32(kID, 42);
	zVariable copy;
	copy.SetCString('othr', "some long text on the heap");
	copy = number;
	EXPECT_EQ(copy.VarID(), kID);
	EXPECT_EQ(copy.Type(), zVariable::kTypeInt32);
	EXPECT_EQ(copy.AsInt32(0), 42);

	zVariable text;
	text.SetCString('txt ', "a text longer than ten");
	copy = text;
	EXPECT_EQ(copy.VarID(), zVarID('txt '));
	EXPECT_STREQ(copy.AsCString(nullptr, nullptr), "a text longer than ten");
	EXPECT_NE(copy.AsCString(nullptr, nullptr), text.AsCString(nullptr, nullptr));  // its own storage

	zVariable converted;
	converted.SetCString(kID, "1.5,2");
	converted.Convert(zVariable::kTypeFloatPoint);
	EXPECT_EQ(converted.Type(), zVariable::kTypeFloatPoint);
	EXPECT_EQ(converted.AsFloatPoint(zFloatPoint()), zFloatPoint(1.5f, 2));
	EXPECT_EQ(converted.VarID(), kID);
	converted.Convert(zVariable::kTypeText);
	EXPECT_STREQ(converted.AsCString(nullptr, nullptr), "1.5,2");
	converted.Convert(zVariable::kTypeColor);  // text that is no colour
	EXPECT_EQ(converted.AsColor(zColor(9, 9, 9, 9)), zColor());
}

TEST(zVariable, CachedTextLastsUntilTheValueChanges)
{
	zVariable v;
	v.SetInt64(kID, 123456789012ll);
	const char* first = v.AsCString(nullptr, nullptr);
	EXPECT_STREQ(first, "123456789012");
	EXPECT_EQ(v.AsCString(nullptr, nullptr), first);

	v.SetInt64(kID, 987654321098ll);
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "987654321098");

	zVariable other;
	other.SetInt64(kID, 555555555555ll);
	v = other;
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "555555555555");

	v.SetInt32(kID, 7);
	EXPECT_STREQ(v.AsCString(nullptr, nullptr), "7");
	EXPECT_STREQ(zVariable().AsCString("none", nullptr), "none");
}

// Readers of one variable format its text form at the same time, as
// readers of a table under its read lock do.
TEST(zVariable, ConcurrentReadersShareTheCachedText)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 50;
	for (int round = 0; round < kRounds; round++) {
		zVariable longForm;
		longForm.SetInt64(kID, 100000000000ll + round);
		zVariable shortForm;
		shortForm.SetFloatPoint(kID, zFloatPoint(1.5f, float(round)));
		char expectedLong[32], expectedShort[32];
		std::snprintf(expectedLong, sizeof expectedLong, "%lld", 100000000000ll + round);
		std::snprintf(expectedShort, sizeof expectedShort, "1.5,%d", round);

		std::latch start(kThreads);
		std::vector<std::thread> threads;
		std::vector<int> wrong(kThreads, 0);
		for (int t = 0; t < kThreads; t++) {
			threads.emplace_back([&, t] {
				start.arrive_and_wait();
				wrong[t] += std::strcmp(longForm.AsCString(nullptr, nullptr), expectedLong) != 0;
				wrong[t] += std::strcmp(shortForm.AsCString(nullptr, nullptr), expectedShort) != 0;
			});
		}
		for (std::thread& thread : threads)
			thread.join();
		for (int t = 0; t < kThreads; t++)
			ASSERT_EQ(wrong[t], 0) << "round " << round;
	}
}

}  // namespace
