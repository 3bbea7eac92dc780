// The titles the application ships, drawn as the title renderer draws them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bKeys.h"
#include "clFontManager.h"
#include "clPictureProvider.h"
#include "clVeil.h"
#include "moMediaKeys.h"
#include "roVeilRenderer.h"
#include "xRef.h"
#include "zColor.h"
#include "zList.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

namespace {

constexpr int32_t kTitleWidth = 720;
constexpr int32_t kTitleHeight = 480;

// The entry of the list file whose unique_id is id; null when there is none.
const zRecord* entry_of(const zRecord& file, const char* list, const char* id)
{
	const zRecord* entries = std::strcmp(file.AsCString(kVarXMLTag, ""), list) == 0 ? &file : file.Child(0);
	if (entries == nullptr)
		return nullptr;
	for (const zRecord* entry : entries->Children()) {
		if (std::strcmp(entry->AsCString(kKeyUniqueID, ""), id) == 0)
			return entry;
	}
	return nullptr;
}

// A title drawn at a media time, as 0xAARRGGBB words, over a clear picture.
class DrawnTitle {
public:
	explicit DrawnTitle(const zRecord& description) : fTitle(fFonts, description) {}

	std::vector<uint32_t> At(int64_t time)
	{
		std::vector<uint32_t> pixels(size_t(kTitleWidth) * kTitleHeight);
		const zColor clear(0, 0, 0, 0);
		EXPECT_EQ(fTitle.BuildToBuffer(pixels.data(), zRect(0, 0, kTitleWidth - 1, kTitleHeight - 1),
					  kTitleWidth * 4, fProvider, roVeilRenderer::kAllLayers, time, &clear),
			0);
		return pixels;
	}

private:
	clFontManager fFonts;
	clPathPictureProvider fProvider{zList<const zString*>()};
	clVeil fTitle;
};

// The leftmost column between rows top and bottom that holds the ink of a
// light text (red and green both bright); -1 when none does.
int32_t leftmost_light_ink(const std::vector<uint32_t>& pixels, int32_t top, int32_t bottom)
{
	for (int32_t x = 0; x < kTitleWidth; x++) {
		for (int32_t y = top; y <= bottom; y++) {
			const uint32_t word = pixels[size_t(y) * kTitleWidth + size_t(x)];
			if (((word >> 16) & 0xFF) > 160 && ((word >> 8) & 0xFF) > 160)
				return x;
		}
	}
	return -1;
}

TEST(qoShippedTitles, TheTickerScrollsLeftAPixelPerUnitOfItsOwnClock)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, TESSARY_RESOURCES_DIR "/veil_templates.xml"), 0);
	const zRecord* ticker = entry_of(file, "veil_templates", "veil_template_ticker");
	ASSERT_NE(ticker, nullptr);

	// The engine runs a source on a clock only when it answers one.
	clFontManager fonts;
	zRecord source;
	source.SetCString(kMoType, "veil_template");
	source.AddChild(new zRecord(*ticker));
	xRef<roVeilRenderer> renderer(new roVeilRenderer(&source, nullptr, &fonts));
	const int64_t timescale = renderer->Timescale();
	const int64_t period = renderer->Duration();
	ASSERT_GT(timescale, 0);
	ASSERT_GT(period, timescale + 100);

	// The line's band, where the text is drawn.
	DrawnTitle title(*ticker);
	const int32_t top = 430;
	const int32_t bottom = 474;
	const std::vector<uint32_t> oneSecond = title.At(timescale);
	const int32_t after = leftmost_light_ink(oneSecond, top, bottom);
	ASSERT_GT(after, 0) << "no text a second into the ticker";
	EXPECT_EQ(leftmost_light_ink(title.At(timescale + 100), top, bottom), after - 100);
	EXPECT_EQ(title.At(timescale + period), oneSecond) << "it starts over every period";
}

}  // namespace
