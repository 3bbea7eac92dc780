/*
 * Checks how the OpenGL object library shares scene objects by name, and how an object's quad gets
 * its texture coordinates. GetObject creates or finds an object and adds a use, Release gives one
 * back, and the last Release removes the object. The geometry tests take one object from the
 * library, load it, and call SetupGeometry repeatedly on its surface. That call leaves the corner
 * positions in vertices alone and writes its results to texCoords and to the interleaved vertices
 * used for drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "soTextureSet.h"
#include "zErrors.h"

namespace {

TEST(soObjectLibrary, SharesObjectsByNameAndCountsTheirUses)
{
	soOGLObjectLibrary library(true);
	EXPECT_EQ(library.Kind(), uint32_t('rhtH'));
	EXPECT_EQ(library.TextureSet(), library.GetTextureSet());
	soSceneObject* first = nullptr;
	soSceneObject* second = nullptr;
	soSceneObject* other = nullptr;
	ASSERT_EQ(library.GetObject("Quad", &first), 0);
	ASSERT_EQ(library.GetObject("Quad", &second), 0);
	ASSERT_EQ(library.GetObject("Other", &other), 0);
	EXPECT_EQ(first, second);
	EXPECT_NE(first, other);
	EXPECT_STREQ(first->Name().String(), "Quad");
	EXPECT_NE(dynamic_cast<soLiveVideoObject*>(first), nullptr);

	// Release returns the uses left: two GetObject calls, so 1 and then 0. After that the pointer
	// dangles, and the library must refuse it by looking it up, without reading through it.
	EXPECT_EQ(library.Release(first), 1);
	EXPECT_EQ(library.Release(first), 0);
	EXPECT_EQ(library.Release(first), zerr_failed);  // gone
	EXPECT_EQ(library.AddRef(first), zerr_failed);

	EXPECT_EQ(library.AddRef(other), 1);  // the count before
	EXPECT_EQ(library.Release(other), 1);
	EXPECT_EQ(library.AddRef(nullptr), 0);
	EXPECT_EQ(library.Release(nullptr), 0);
	EXPECT_EQ(library.GetObject("Other", nullptr), zerr_bad_argument);
	// "Other" is still held once: the library deletes it.
}

// The quad of an object as the OpenGL library loads it.
class soGeometryTest : public ::testing::Test {
protected:
	// The assertions stop the set-up early, because the tests use fSurface without checking it for
	// null.
	void SetUp() override
	{
		ASSERT_EQ(fLibrary.GetObject("Quad", &fObject), 0);
		ASSERT_TRUE(fObject->Load("ignored.lwo", kSoOGLLibraryKind));
		ASSERT_EQ(fObject->SurfaceCount(), 1);
		fSurface = fObject->GetSurface(0);
	}
	void TearDown() override { fLibrary.Release(fObject); }

	// The coordinates of the vertex at (x, y).
	std::pair<float, float> At(float x, float y) const
	{
		// Exact comparison works because the corners are stored as the same float literals and
		// expansion does not touch them. Two corners occur twice among the six vertices; the first
		// match is returned.
		for (int32_t i = 0; i < fSurface->VertexCount(); i++) {
			if (fSurface->vertices[size_t(3 * i)] == x && fSurface->vertices[size_t(3 * i + 1)] == y) {
				EXPECT_EQ(fSurface->interleaved[size_t(i)].s, fSurface->texCoords[size_t(2 * i)]);
				return { fSurface->texCoords[size_t(2 * i)], fSurface->texCoords[size_t(2 * i + 1)] };
			}
		}
		ADD_FAILURE() << "no vertex at " << x << "," << y;
		return {};
	}

	soOGLObjectLibrary fLibrary{ true };
	soSceneObject* fObject = nullptr;
	soSurface* fSurface = nullptr;
};

TEST_F(soGeometryTest, QuadIsLaidOutInTheLibraryOrderAndLoadsOnce)
{
	// Read as two triangles, both counterclockwise with Y up, that share the diagonal from top
	// right to bottom left. Index 1 is the top left corner and index 3 the bottom right one, which
	// the coordinate test relies on.
	const float expected[6][2] = { { 3.6f, 2.4f }, { -3.6f, 2.4f }, { -3.6f, -2.4f }, { 3.6f, -2.4f }, { 3.6f, 2.4f }, { -3.6f, -2.4f } };
	for (size_t i = 0; i < 6; i++) {
		EXPECT_FLOAT_EQ(fSurface->vertices[3 * i], expected[i][0]);
		EXPECT_FLOAT_EQ(fSurface->vertices[3 * i + 1], expected[i][1]);
		EXPECT_EQ(fSurface->normals[3 * i + 2], -1.0f);
	}
	EXPECT_STREQ(fSurface->name.String(), "One");
	EXPECT_EQ(At(-3.6f, 2.4f), std::make_pair(0.0f, 0.0f));
	EXPECT_EQ(At(3.6f, -2.4f), std::make_pair(1.0f, 1.0f));
	// A second Load succeeds without adding another surface, even with a different kind.
	EXPECT_TRUE(fObject->Load(nullptr, 0));
	EXPECT_EQ(fObject->SurfaceCount(), 1);
	float min[3], max[3];
	fObject->GetBounds(min, max);
	EXPECT_FLOAT_EQ(min[0], -3.6f);
	EXPECT_FLOAT_EQ(max[1], 2.4f);
	EXPECT_EQ(min[2], 0.0f);

	// The vertex order depends on the kind passed to Load: with another kind the quad starts at
	// the bottom left corner.
	soMeshObject other("Other", nullptr);
	ASSERT_TRUE(other.Load(nullptr, 'abcd'));
	EXPECT_FLOAT_EQ(other.GetSurface(0)->vertices[0], -3.6f);
	EXPECT_FLOAT_EQ(other.GetSurface(0)->vertices[1], -2.4f);
}

// Crops are given in picture pixels and scaled to the texture. With a 360 wide texture for a 720
// wide picture, a left crop of 10 becomes 10 * 360 / 720 = 5, and a right crop of 30 ends at (720
// - 30) / 2 = 345. A negative height marks a bottom-up picture, whose vertical coordinates run the
// other way: a top crop of 20 gives 480 - 20 = 460.
TEST_F(soGeometryTest, CoordinatesFollowSizeCropAndOrientation)
{
	struct Case {
		const char* what;
		float width, height;
		int32_t pictureWidth, pictureHeight;
		float cropLeft, cropTop, cropRight, cropBottom;
		bool expand;
		std::pair<float, float> topLeft, bottomRight;
		// Where the top left corner is drawn: the expansion widens the quad
		// by as many texels as the coordinates, so texels keep their size.
		std::pair<float, float> drawnTopLeft;
	};
	const std::pair<float, float> kCorner{ -3.6f, 2.4f };
	const Case cases[] = {
		{ "plain", 720, 480, 0, 0, 0, 0, 0, 0, false, { 0, 0 }, { 720, 480 }, kCorner },
		{ "bottom-up", 720, -480, 0, 0, 0, 0, 0, 0, false, { 0, 480 }, { 720, 0 }, kCorner },
		{ "crop left", 720, 480, 720, 480, 10, 0, 0, 0, false, { 10, 0 }, { 720, 480 }, kCorner },
		{ "crop all", 720, 480, 720, 480, 10, 20, 30, 40, false, { 10, 20 }, { 690, 440 }, kCorner },
		{ "half-size texture", 360, 240, 720, 480, 10, 20, 30, 40, false, { 5, 10 }, { 345, 220 }, kCorner },
		{ "expanded edges", 720, 480, 720, 480, 0, 0, 0, 0, true, { -1, -1 }, { 721, 481 },
			{ -3.6f * 722 / 720, 2.4f * 482 / 480 } },
		// 710 columns are left: one more on each side widens by 2 / 710.
		{ "crop and expansion", 720, 480, 720, 480, 10, 0, 0, 0, true, { 9, -1 }, { 721, 481 },
			{ -3.6f * 712 / 710, 2.4f * 482 / 480 } },
		{ "half-size texture expanded", 360, 240, 720, 480, 0, 0, 0, 0, true, { -0.5f, -0.5f }, { 360.5f, 240.5f },
			{ -3.6f * 722 / 720, 2.4f * 482 / 480 } },
		// A bottom-up picture is cropped at its own top and bottom.
		{ "bottom-up cropped", 720, -480, 720, 480, 0, 20, 0, 40, false, { 0, 460 }, { 720, 40 }, kCorner },
		// Without a picture size crop and expansion cannot be scaled.
		{ "no picture", 720, 480, 0, 0, 10, 20, 30, 40, true, { 0, 0 }, { 720, 480 }, kCorner },
		{ "no picture height", 720, 480, 720, -5, 10, 20, 30, 40, true, { 0, 0 }, { 720, 480 }, kCorner },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// The cases share one surface, so each call must work from the original corners. Building
		// on the previous result would add up crops and expansions from case to case.
		fObject->SetupGeometry(fSurface, c.width, c.height, c.pictureWidth, c.pictureHeight, c.cropLeft,
			c.cropTop, c.cropRight, c.cropBottom, c.expand);
		const auto topLeft = At(-3.6f, 2.4f);
		const auto bottomRight = At(3.6f, -2.4f);
		EXPECT_FLOAT_EQ(topLeft.first, c.topLeft.first);
		EXPECT_FLOAT_EQ(topLeft.second, c.topLeft.second);
		EXPECT_FLOAT_EQ(bottomRight.first, c.bottomRight.first);
		EXPECT_FLOAT_EQ(bottomRight.second, c.bottomRight.second);
		const soVertex& drawn = fSurface->interleaved[1];  // the vertex at (-3.6, 2.4)
		EXPECT_FLOAT_EQ(drawn.x, c.drawnTopLeft.first);
		EXPECT_FLOAT_EQ(drawn.y, c.drawnTopLeft.second);
		EXPECT_FLOAT_EQ(fSurface->interleaved[3].x, -c.drawnTopLeft.first);  // and the one at (3.6, -2.4)
		EXPECT_EQ(fSurface->width, c.width);
		EXPECT_EQ(fSurface->cropBottom, c.cropBottom);
	}
}

TEST_F(soGeometryTest, OtherSurfacesAndFlatOnesKeepTheirCoordinates)
{
	fObject->SetupGeometry(fSurface, 720, 480, 720, 480, 0, 0, 0, 0, false);
	const std::vector<float> before = fSurface->texCoords;

	// With texCoordFlag at 0, a surface of this name keeps its coordinates whatever sizes are
	// passed. Setting the flag to 1 makes the same surface take them, here ending at 100 instead
	// of 720.
	fSurface->name = "Five";
	fObject->SetupGeometry(fSurface, 100, 100, 720, 480, 5, 5, 5, 5, true);
	EXPECT_EQ(fSurface->texCoords, before);
	fSurface->texCoordFlag = 1;
	fObject->SetupGeometry(fSurface, 100, 100, 0, 0, 0, 0, 0, 0, false);
	EXPECT_NE(fSurface->texCoords, before);
	fSurface->name = "One";
	fSurface->texCoordFlag = 0;

	// All vertices on one line: no extent to divide by.
	fObject->SetupGeometry(fSurface, 720, 480, 720, 480, 0, 0, 0, 0, false);
	for (size_t i = 0; i < fSurface->vertices.size(); i += 3)
		fSurface->vertices[i + 1] = 0;
	// No height is enough to leave both axes alone: the horizontal coordinates also stay at the
	// 720 wide layout, although the width could still be divided by.
	fObject->SetupGeometry(fSurface, 360, 240, 720, 480, 4, 4, 4, 4, true);
	EXPECT_EQ(fSurface->texCoords, before);
	for (float value : fSurface->texCoords)
		EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
