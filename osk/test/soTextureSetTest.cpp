/*
 * Checks how the texture set finds, keeps and drops its textures. Textures handed in from outside
 * are matched by object id or input index and last until EndPass, while the border texture is made
 * on the first request and stays. These tests run on a GL fixture and read back bindings and
 * pixels; the registry and the texture coordinate writer are checked without one.
 */
#include <gtest/gtest.h>

#include "soGLTestSupport.h"
#include "soSceneTypes.h"
#include "soTextureSet.h"
#include "xRef.h"

namespace {

class soTextureSetTest : public soGLFixture {
protected:
	void SetUp() override
	{
		soGLFixture::SetUp();
		fSet.Reset(new soOGLTextureSet(true));
	}
	void TearDown() override
	{
		// Lets go of the set while what the base fixture set up is still there, as the set deals
		// in GL textures.
		fSet.Reset();
		soGLFixture::TearDown();
	}

	// Binds what the set finds for the info; the bound name, or 0.
	GLuint Bound(int32_t objectId, int32_t index)
	{
		soObjectInfo info;
		info.objectId = objectId;
		info.inputIndex = index;
		// Unbinds first, so a texture left from an earlier call cannot be taken for one the set
		// has just bound.
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		int32_t format = 0, width = 0, height = 0;
		float cropX = 0, cropY = 0;
		const bool bound = fSet->BindTexture(nullptr, &info, &format, &width, &height, &cropX, &cropY);
		// Both lookups must agree on each id and index the tests try.
		EXPECT_EQ(bound, fSet->HasTexture(nullptr, &info));
		GLint name = 0;
		glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &name);
		glDisable(GL_TEXTURE_RECTANGLE);
		return bound ? GLuint(name) : 0;
	}

	xRef<soOGLTextureSet> fSet;
};

TEST_F(soTextureSetTest, LiveEntriesBindByObjectIdAndIndexForOnePass)
{
	GLuint textures[2] = {};
	// The names get no image, since this test only compares which name is bound.
	glGenTextures(2, textures);
	// The negative height must come back from BindTexture with its sign kept.
	fSet->SetExternalTexture(7, 1, textures[0], kSoPixelPremultiplied, 720, -480, 1, 1, GL_TEXTURE_RECTANGLE);
	EXPECT_EQ(Bound(7, 1), textures[0]);
	EXPECT_EQ(Bound(9, 1), textures[0]);   // by its index
	EXPECT_EQ(Bound(9, 2), 0u);
	EXPECT_EQ(Bound(7, 5), textures[0]);   // by its object id

	soObjectInfo info;
	// Only the id is set; it is enough to find the entry, whatever the index.
	info.objectId = 7;
	int32_t format = 0, width = 0, height = 0;
	float cropX = 0, cropY = 0;
	ASSERT_TRUE(fSet->BindTexture(nullptr, &info, &format, &width, &height, &cropX, &cropY));
	EXPECT_EQ(format, kSoPixelPremultiplied);
	EXPECT_EQ(width, 720);
	EXPECT_EQ(height, -480);
	glDisable(GL_TEXTURE_RECTANGLE);

	fSet->EndPass();
	EXPECT_EQ(Bound(7, 1), 0u);
	EXPECT_EQ(Bound(9, 1), 0u);

	// The next pass reuses the emptied entry; an index out of the six
	// slots is found by object id only.
	fSet->SetExternalTexture(9, 2, textures[1], kSoPixelOpaque, 720, 480, 1, 1, GL_TEXTURE_RECTANGLE);
	EXPECT_EQ(fSet->EntryCount(), 1);
	EXPECT_EQ(Bound(9, 2), textures[1]);
	fSet->SetExternalTexture(12, 6, textures[0], kSoPixelOpaque, 720, 480, 1, 1, GL_TEXTURE_RECTANGLE);
	EXPECT_EQ(Bound(12, 6), textures[0]);
	EXPECT_EQ(Bound(13, 6), 0u);
	glDeleteTextures(2, textures);
}

TEST_F(soTextureSetTest, BorderTextureIsOpaqueWhiteInsideATransparentFrame)
{
	float coords[12] = {};
	GLuint border = 0;
	ASSERT_EQ(fSet->GetBorderTexture(coords, 8, &border), 0);
	ASSERT_NE(border, 0u);
	// Two triangles sharing the diagonal from (720, 0) to (0, 480). Rectangle textures are
	// addressed in pixels, not from 0 to 1. The stride of 8 bytes packs the pairs without gaps.
	const float expected[12] = { 720, 0, 0, 0, 0, 480, 720, 480, 720, 0, 0, 480 };
	for (int i = 0; i < 12; i++)
		EXPECT_EQ(coords[i], expected[i]) << i;
	GLuint again = 0;
	// Null coordinates are accepted, and a second request returns the same texture instead of
	// adding an entry.
	ASSERT_EQ(fSet->GetBorderTexture(nullptr, 0, &again), 0);
	EXPECT_EQ(again, border);
	EXPECT_EQ(fSet->EntryCount(), 1);
	// The border survives the end of a pass.
	fSet->EndPass();
	soObjectInfo info;
	// The border is found under the set's own id.
	info.objectId = fSet->SetId();
	EXPECT_TRUE(fSet->HasTexture(nullptr, &info));

	const std::vector<uint8_t> pixels = ReadTexture(border, 720, 480);
	// Four bytes per pixel with alpha last: for (1, 1) that is (720 + 1) * 4 + 3 = 2887.
	auto alpha = [&](int x, int y) { return pixels[(size_t(y) * 720 + size_t(x)) * 4 + 3]; };
	auto blue = [&](int x, int y) { return pixels[(size_t(y) * 720 + size_t(x)) * 4]; };
	for (auto [x, y] : { std::pair{ 0, 0 }, { 719, 0 }, { 0, 479 }, { 719, 479 }, { 360, 0 }, { 360, 479 }, { 0, 240 }, { 719, 240 } })
		EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
	// With (0, 0) clear and (1, 1) already opaque, the frame is exactly one pixel wide.
	for (auto [x, y] : { std::pair{ 1, 1 }, { 718, 478 }, { 360, 240 }, { 1, 240 } }) {
		EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
		EXPECT_EQ(blue(x, y), 255) << x << "," << y;
	}
	// The upload left the unpack state as it found it.
	GLint rowLength = -1;
	// 0 is OpenGL's default; a row length left set would skew later uploads made by other code.
	glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
	EXPECT_EQ(rowLength, 0);
}

TEST_F(soTextureSetTest, AlphaOnlySetMakesAnAlphaBorder)
{
	xRef<soOGLTextureSet> alphaSet(new soOGLTextureSet(false));
	EXPECT_FALSE(alphaSet->IsColor());
	GLuint border = 0;
	ASSERT_EQ(alphaSet->GetBorderTexture(nullptr, 8, &border), 0);
	const std::vector<uint8_t> pixels = ReadTexture(border, 720, 480);
	EXPECT_EQ(pixels[3], 0);
	// The alpha byte of the middle pixel, (360, 240).
	EXPECT_EQ(pixels[(240 * 720 + 360) * 4 + 3], 255);
}

TEST(soTextureSetRegistry, OneEntryPerIdAndTheSetIsMarkedChanged)
{
	xRef<soOGLTextureSet> set(new soOGLTextureSet(true));
	EXPECT_FALSE(set->IsChanged());
	EXPECT_EQ(set->RegisterTexture("a.png", 4), 0);
	EXPECT_EQ(set->RegisterTexture("b.png", 4), 0);
	EXPECT_EQ(set->RegisterTexture(nullptr, 5), 0);
	// The second name for id 4 is accepted but adds no entry, and id 5 counts even without a name,
	// so three calls leave two entries.
	EXPECT_EQ(set->RegistryCount(), 2);
	EXPECT_TRUE(set->IsChanged());
	EXPECT_TRUE(set->IsColor());
	EXPECT_TRUE(set->ApplicationFlag());
}

TEST(soSetRectTexCoords, WritesSixPairsAtTheStride)
{
	float coords[6 * 10] = {};
	// 40 bytes are ten floats, so each pair starts ten floats after the last; the float after each
	// pair must stay untouched.
	soSetRectTexCoords(640, 360, coords, 41);  // rounded down to 40 bytes
	const float expected[12] = { 640, 0, 0, 0, 0, 360, 640, 360, 640, 0, 0, 360 };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(coords[i * 10], expected[2 * i]);
		EXPECT_EQ(coords[i * 10 + 1], expected[2 * i + 1]);
		EXPECT_EQ(coords[i * 10 + 2], 0.0f);
	}
}

}  // namespace
