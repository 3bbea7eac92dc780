#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "soDrawingFunctions.h"
#include "soGLTestSupport.h"
#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "soTextureSet.h"
#include "xCUnknown.h"
#include "zGLFramebuffer.h"
#include "zRecord.h"

namespace {

constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 480;
constexpr int32_t kObjectId = 31;

using BGRA = std::array<uint8_t, 4>;
constexpr BGRA kRed{ 0, 0, 255, 255 };
constexpr BGRA kGreen{ 0, 255, 0, 255 };
constexpr BGRA kBlue{ 255, 0, 0, 255 };
constexpr BGRA kWhite{ 255, 255, 255, 255 };
constexpr BGRA kClear{ 0, 0, 0, 0 };

// Stands in for the engine's scene drawing renderer: hands out one border
// texture and counts the calls.
class FakeDrawingFunctions : public xCObject<soXIOGLDrawingFunctions> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, ksoXIOGLDrawingFunctions))
			return GetInterface(static_cast<soXIOGLDrawingFunctions*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t GetLiveTexture(int32_t sourceId, zRecord*, GLuint* texture, int32_t* format, float* coords,
		int32_t stride, bool* reused, roMediaFrame** frame) override
	{
		fAskedFor = sourceId;
		*texture = fTexture;
		*format = kSoPixelStraightAlpha;
		*reused = false;
		soSetRectTexCoords(float(kWidth), float(kHeight), coords, stride);
		*frame = reinterpret_cast<roMediaFrame*>(&fFrame);
		return 0;
	}
	int32_t ReleaseLiveTexture(roMediaFrame* frame) override
	{
		EXPECT_EQ(frame, reinterpret_cast<roMediaFrame*>(&fFrame));
		fReleased++;
		return 0;
	}

	GLuint fTexture = 0;
	int32_t fAskedFor = 0;
	int32_t fReleased = 0;

private:
	int fFrame = 0;
};

// A quad of the OpenGL library drawn into a 720x480 target that the scene
// extents fill exactly.
class soLiveVideoObjectTest : public soGLFixture {
protected:
	void SetUp() override
	{
		soGLFixture::SetUp();
		zGLFramebuffer* target = nullptr;
		ASSERT_EQ(zGLFramebuffer::Create(kWidth, kHeight, GL_TEXTURE_RECTANGLE, &target), 0);
		fTarget.reset(target);
		ASSERT_EQ(fTarget->Bind(), 0);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(-kSoSceneWidth / 2, kSoSceneWidth / 2, -kSoSceneHeight / 2, kSoSceneHeight / 2, -1, 1);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		fLibrary = std::make_unique<soOGLObjectLibrary>(true);
		ASSERT_EQ(fLibrary->GetObject("Quad", &fObject), 0);
		ASSERT_TRUE(fObject->Load(nullptr, fLibrary->Kind()));
		fInfo.objectId = kObjectId;
		fInfo.inputIndex = 0;
		fDraw.info = &fInfo;
		fDraw.transform = &fTransform;
		fDraw.drawingFunctions = static_cast<soXIOGLDrawingFunctions*>(fFunctions);
	}
	void TearDown() override
	{
		for (GLuint texture : fTextures)
			glDeleteTextures(1, &texture);
		fLibrary->Release(fObject);
		fLibrary.reset();  // its border texture goes with the context current
		fFunctions->Release();
		fTarget.reset();
		soGLFixture::TearDown();
	}

	// A picture of four quadrants: red, green above blue, white (top row
	// first), stored bottom-up when asked.
	GLuint FourColours(bool bottomUp)
	{
		std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
		for (int32_t y = 0; y < kHeight; y++) {
			const int32_t row = bottomUp ? kHeight - 1 - y : y;
			for (int32_t x = 0; x < kWidth; x++) {
				const BGRA& colour = y < kHeight / 2 ? (x < kWidth / 2 ? kRed : kGreen) : (x < kWidth / 2 ? kBlue : kWhite);
				std::copy(colour.begin(), colour.end(), pixels.begin() + (ptrdiff_t(row) * kWidth + x) * 4);
			}
		}
		return Keep(MakeTexture(kWidth, kHeight, pixels));
	}
	GLuint Uniform(const BGRA& colour, const BGRA& right)
	{
		std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
		for (size_t i = 0; i < pixels.size(); i += 4) {
			const BGRA& c = (i / 4) % kWidth < size_t(kWidth / 2) ? colour : right;
			std::copy(c.begin(), c.end(), pixels.begin() + ptrdiff_t(i));
		}
		return Keep(MakeTexture(kWidth, kHeight, pixels));
	}
	GLuint Keep(GLuint texture)
	{
		fTextures.push_back(texture);
		return texture;
	}
	void Background(const BGRA& colour)
	{
		glClearColor(colour[2] / 255.0f, colour[1] / 255.0f, colour[0] / 255.0f, colour[3] / 255.0f);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	void Register(GLuint texture, int32_t format, int32_t height)
	{
		fLibrary->GetTextureSet()->SetExternalTexture(kObjectId, 0, texture, format, kWidth, height, 1, 1,
			GL_TEXTURE_RECTANGLE);
	}
	// Draws the object and reads the target, rows top first.
	std::vector<uint8_t> DrawAndRead()
	{
		fObject->Draw(fDraw);
		fLibrary->GetTextureSet()->EndPass();
		std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
		EXPECT_EQ(fTarget->ReadPixels(GL_BGRA, pixels.data(), size_t(kWidth) * 4, pixels.size()), 0);
		return pixels;
	}
	static BGRA Pixel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
	{
		const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
		return { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] };
	}

	std::unique_ptr<zGLFramebuffer> fTarget;
	std::unique_ptr<soOGLObjectLibrary> fLibrary;
	soSceneObject* fObject = nullptr;
	soObjectInfo fInfo;
	soObjectTransform fTransform;
	soDrawInfo fDraw;
	FakeDrawingFunctions* fFunctions = new FakeDrawingFunctions;
	std::vector<GLuint> fTextures;
};

MATCHER_P(IsColour, expected, "")
{
	for (size_t i = 0; i < 4; i++) {
		if (std::abs(int(arg[i]) - int(expected[i])) > 1)
			return false;
	}
	return true;
}

TEST_F(soLiveVideoObjectTest, QuadrantsStayInPlacePlainFlippedAndCropped)
{
	struct Case {
		const char* what;
		bool bottomUp;
		float cropLeft, cropTop;
		BGRA topLeft, topRight, bottomLeft, bottomRight;
	};
	const Case cases[] = {
		{ "plain", false, 0, 0, kRed, kGreen, kBlue, kWhite },
		{ "bottom-up", true, 0, 0, kRed, kGreen, kBlue, kWhite },
		// Half the picture cut away: the other half fills the frame.
		{ "cropped left", false, 360, 0, kGreen, kGreen, kWhite, kWhite },
		{ "cropped top", false, 0, 240, kBlue, kWhite, kBlue, kWhite },
		{ "bottom-up cropped top", true, 0, 240, kBlue, kWhite, kBlue, kWhite },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Background(kClear);
		Register(FourColours(c.bottomUp), kSoPixelOpaque, c.bottomUp ? -kHeight : kHeight);
		fTransform.value[soObjectTransform::kCropLeft] = c.cropLeft;
		fTransform.value[soObjectTransform::kCropTop] = c.cropTop;
		const std::vector<uint8_t> pixels = DrawAndRead();
		EXPECT_THAT(Pixel(pixels, 180, 120), IsColour(c.topLeft));
		EXPECT_THAT(Pixel(pixels, 540, 120), IsColour(c.topRight));
		EXPECT_THAT(Pixel(pixels, 180, 360), IsColour(c.bottomLeft));
		EXPECT_THAT(Pixel(pixels, 540, 360), IsColour(c.bottomRight));
		// The picture reaches the frame's edges; the one-pixel edge
		// expansion may show one texel beyond a crop in the outermost
		// pixels.
		EXPECT_THAT(Pixel(pixels, 3, 3), IsColour(c.topLeft));
		EXPECT_THAT(Pixel(pixels, kWidth - 1, kHeight - 1), IsColour(c.bottomRight));
	}
}

TEST_F(soLiveVideoObjectTest, HalfOpacityBlendsByPixelFormat)
{
	const BGRA background{ 40, 200, 10, 255 };
	struct Case {
		int32_t format;
		BGRA texel;
		bool premultiplied;
	};
	const Case cases[] = {
		{ kSoPixelOpaque, { 20, 60, 100, 255 }, true },  // made translucent: as premultiplied
		{ kSoPixelStraightAlpha, { 20, 60, 100, 128 }, false },
		{ kSoPixelPremultiplied, { 20, 60, 100, 128 }, true },
	};
	fDraw.opacity = 0.5f;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.format);
		Background(background);
		Register(Uniform(c.texel, c.texel), c.format, kHeight);
		const std::vector<uint8_t> pixels = DrawAndRead();
		const double alpha = c.texel[3] / 255.0 * 0.5;
		BGRA expected{};
		for (size_t i = 0; i < 3; i++) {
			const double source = c.premultiplied ? c.texel[i] * 0.5 : c.texel[i] * alpha;
			expected[i] = uint8_t(std::lround(source + background[i] * (1 - alpha)));
		}
		// Straight alpha is multiplied by itself in the alpha channel too.
		const double sourceAlpha = c.premultiplied ? alpha : alpha * alpha;
		expected[3] = uint8_t(std::lround(sourceAlpha * 255 + 255 * (1 - alpha)));
		EXPECT_THAT(Pixel(pixels, 360, 240), IsColour(expected));
		EXPECT_FALSE(glIsEnabled(GL_BLEND));
	}
}

TEST_F(soLiveVideoObjectTest, OpaquePictureDrawsWithoutBlendingAndNeedsItsTexture)
{
	Background(kBlue);
	// Nothing registered: the "One" surface is not drawn.
	std::vector<uint8_t> pixels = DrawAndRead();
	EXPECT_THAT(Pixel(pixels, 360, 240), IsColour(kBlue));

	Register(Uniform({ 20, 60, 100, 128 }, { 20, 60, 100, 128 }), kSoPixelOpaque, kHeight);
	pixels = DrawAndRead();
	// No blending: the texel replaces the background. An opaque picture's
	// fourth byte is padding, not alpha: the picture lands opaque.
	EXPECT_THAT(Pixel(pixels, 360, 240), IsColour(BGRA{ 20, 60, 100, 255 }));

	// Without drawing functions nothing is drawn at all.
	Background(kBlue);
	fDraw.drawingFunctions = nullptr;
	Register(Uniform(kRed, kRed), kSoPixelOpaque, kHeight);
	pixels = DrawAndRead();
	EXPECT_THAT(Pixel(pixels, 360, 240), IsColour(kBlue));
}

TEST_F(soLiveVideoObjectTest, LayerBorderIsDrawnOverThePicture)
{
	zRecord layer;
	layer.SetInt32(kSoFieldBorderDecor, 77);
	fDraw.layer = &layer;
	// The border's left half is transparent, its right half opaque white.
	fFunctions->fTexture = Uniform(kClear, kWhite);
	Background(kBlue);
	Register(Uniform(kRed, kRed), kSoPixelOpaque, kHeight);
	std::vector<uint8_t> pixels = DrawAndRead();
	EXPECT_EQ(fFunctions->fAskedFor, 77);
	EXPECT_EQ(fFunctions->fReleased, 1);
	EXPECT_THAT(Pixel(pixels, 180, 240), IsColour(kBlue));
	EXPECT_THAT(Pixel(pixels, 540, 240), IsColour(kRed));
	EXPECT_FALSE(glIsEnabled(GL_BLEND));
	GLint unit = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
	EXPECT_EQ(unit, GL_TEXTURE0);

	// A layer without a border id gets the set's default border: the
	// picture shows through its opaque inside.
	zRecord plain;
	fDraw.layer = &plain;
	Background(kBlue);
	Register(Uniform(kRed, kRed), kSoPixelOpaque, kHeight);
	pixels = DrawAndRead();
	EXPECT_THAT(Pixel(pixels, 180, 240), IsColour(kRed));
	EXPECT_THAT(Pixel(pixels, 540, 240), IsColour(kRed));
	EXPECT_EQ(fFunctions->fReleased, 1);
	// The border's scale stayed with the surface it was drawn with.
	GLfloat matrix[16];
	glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
	EXPECT_EQ(matrix[0], 1.0f);
	EXPECT_EQ(matrix[10], 1.0f);
}

// A picture drawn larger than it is, the whole frame over: the default
// border fades only the expansion around it, so every pixel of the
// frame's four edges shows the picture, none blended with what lies below.
TEST_F(soLiveVideoObjectTest, DefaultBorderLeavesTheEdgesOfAScaledUpPictureWhole)
{
	zRecord plain;
	fDraw.layer = &plain;
	for (const int32_t scale : { 1, 2, 4 }) {
		SCOPED_TRACE(scale);
		const int32_t width = kWidth / scale;
		const int32_t height = kHeight / scale;
		std::vector<uint8_t> red(size_t(width) * height * 4);
		for (size_t i = 0; i < red.size(); i += 4)
			std::copy(kRed.begin(), kRed.end(), red.begin() + ptrdiff_t(i));
		fLibrary->GetTextureSet()->SetExternalTexture(kObjectId, 0, Keep(MakeTexture(width, height, red)),
			kSoPixelOpaque, width, height, 1, 1, GL_TEXTURE_RECTANGLE);
		Background(kBlue);
		const std::vector<uint8_t> pixels = DrawAndRead();
		for (int32_t x = 0; x < kWidth; x++) {
			ASSERT_THAT(Pixel(pixels, x, 0), IsColour(kRed)) << x;
			ASSERT_THAT(Pixel(pixels, x, kHeight - 1), IsColour(kRed)) << x;
		}
		for (int32_t y = 0; y < kHeight; y++) {
			ASSERT_THAT(Pixel(pixels, 0, y), IsColour(kRed)) << y;
			ASSERT_THAT(Pixel(pixels, kWidth - 1, y), IsColour(kRed)) << y;
		}
	}
}

}  // namespace
