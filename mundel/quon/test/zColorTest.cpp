/*
 * Checks that a colour's channel constructor, its packed 32-bit forms and its brightness agree
 * with one another. Each test compares against fixed values, most of them held in small tables of
 * cases.
 */
#include <gtest/gtest.h>

#include "zColor.h"

TEST(zColor, PackingsNameTheChannelsFromTheTopByteDown)
{
	using Getter = uint32_t (zColor::*)() const;
	using Setter = void (zColor::*)(uint32_t);
	struct Case { const char* name; Getter get; Setter set; uint32_t packed; };
	const zColor kColor(0x11, 0x22, 0x33, 0x44);  // red, green, blue, alpha
	const Case kCases[] = {
		{"RGBA", &zColor::RGBA, &zColor::SetRGBA, 0x11223344},
		{"ARGB", &zColor::ARGB, &zColor::SetARGB, 0x44112233},
		{"ABGR", &zColor::ABGR, &zColor::SetABGR, 0x44332211},
		{"BGRA", &zColor::BGRA, &zColor::SetBGRA, 0x33221144},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ((kColor.*c.get)(), c.packed);
		// Starting from all zeros makes each channel come from the packed value: 0x44112233
		// through SetARGB has to give 0x11, 0x22, 0x33, 0x44.
		zColor back(0, 0, 0, 0);
		(back.*c.set)(c.packed);
		EXPECT_EQ(back, kColor);
	}
	EXPECT_EQ(zColor(0x11223344u), kColor);
	EXPECT_EQ(kColor.PlatformUInt32(), kColor.ABGR());
}

TEST(zColor, DefaultIsOpaqueBlack)
{
	EXPECT_EQ(zColor().ARGB(), 0xff000000u);

	zColor c;
	c.SetARGB(0x80ff0000);
	EXPECT_EQ(c, zColor(255, 0, 0, 128));
	EXPECT_EQ(c.RGBA(), 0xff000080u);
}

TEST(zColor, BrightnessScalesTheChannelMeanByAlpha)
{
	struct Case { zColor color; float brightness; };
	// White with alpha 51 gives 1.0 * 51 / 255 = 0.2, and opaque red gives 255 / 3 / 255 = 1/3.
	const Case kCases[] = {
		{{255, 255, 255, 255}, 1.0f},
		{{255, 255, 255, 0}, 0.0f},
		{{0, 0, 0, 255}, 0.0f},
		{{255, 255, 255, 51}, 0.2f},
		{{255, 0, 0, 255}, 1.0f / 3.0f},
	};
	for (const Case& c : kCases)
		EXPECT_FLOAT_EQ(c.color.Brightness(), c.brightness) << c.color.RGBA();
}
