// The titles the application ships, drawn as the title renderer draws them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bKeys.h"
#include "clFontManager.h"
#include "moMediaKeys.h"
#include "qoTitleInk.h"
#include "roVeilRenderer.h"
#include "xRef.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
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

TEST(qoShippedTitles, TheTickerScrollsLeftAPixelPerUnitOfItsOwnClock)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("TESSARY_RESOURCES_DIR", "veil_templates.xml").c_str()), 0);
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

	zRecord localised(*ticker);
	qoLocaliseTitle(localised, zTestPath("TESSARY_RESOURCES_DIR"));
	qoDrawnTitle title(localised, kTitleWidth, kTitleHeight);
	const std::vector<uint32_t> oneSecond = title.At(timescale);
	const qoInk after = qoLightInk(oneSecond, kTitleWidth, kTitleHeight);
	ASSERT_GT(after.left, 0) << "no text a second into the ticker";
	EXPECT_EQ(after.lines, 1);
	EXPECT_EQ(qoLightInk(title.At(timescale + 100), kTitleWidth, kTitleHeight).left, after.left - 100);
	EXPECT_EQ(title.At(timescale + period), oneSecond) << "it starts over every period";
}

// The preview's overlay is shown at a tenth of the picture's size: its
// text fills the title, centred.
TEST(qoShippedTitles, ThePreviewOverlayFillsItsTitleWithItsText)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("TESSARY_RESOURCES_DIR", "veil_private.xml").c_str()), 0);
	const zRecord* overlay = entry_of(file, "veil_private", "qo_private_preview_veil_unique_id");
	ASSERT_NE(overlay, nullptr);
	zRecord localised(*overlay);
	qoLocaliseTitle(localised, zTestPath("TESSARY_RESOURCES_DIR"));
	qoDrawnTitle title(localised, kTitleWidth, kTitleHeight);
	const qoInk ink = qoLightInk(title.At(0), kTitleWidth, kTitleHeight);
	ASSERT_EQ(ink.lines, 1);
	EXPECT_GT(ink.right - ink.left, kTitleWidth / 2);
	EXPECT_NEAR(ink.left + ink.right, kTitleWidth, 8);
	EXPECT_NEAR(ink.top + ink.bottom, kTitleHeight, 40);
}

}  // namespace
