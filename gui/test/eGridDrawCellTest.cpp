/*
 * Checks the painters that draw grid cells and row backgrounds, from the registry that makes them
 * by name to the pixels they leave. Sizes and colours are checked on single painters, then a whole
 * list is drawn through a fixture and compared with expected pixels and with a stored image. Small
 * solid pictures stand for the media, and the test source counts locks and picture loans so that
 * unbalanced calls show up.
 */
#include "eGridDrawCell.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "clFontManager.h"
#include "clPicture.h"
#include "clTovar.h"
#include "eDrawTestKit.h"
#include "eGridDrawCells.h"
#include "eGridList_pi.h"
#include "eMacUtils.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "zTestPaths.h"

namespace {

// Expected backgrounds of even rows, odd rows and a selected row in an inactive window. Pixels are
// compared exactly, so a change of these tones in the painters must be made here too.
const zColor kListB(0xf0, 0xf4, 0xff, 0xff);
const zColor kWhite(0xff, 0xff, 0xff, 0xff);
const zColor kInactive(0xd0, 0xd0, 0xd0, 0xff);

std::unique_ptr<clPicture> solid_picture(int32_t width, int32_t height, const zColor& color)
{
	auto picture = std::make_unique<clPicture>();
	picture->Create(width, height, 0, nullptr);
	// Rectangle edges are inclusive, so the last pixel is at width - 1 and height - 1.
	picture->DrawColor(color, zRect(0, 0, width - 1, height - 1), false);
	return picture;
}

TEST(eGridDrawCellManager, FirstRegistrationOfANameWins)
{
	eGridDrawCellManager registry;
	registry.RegisterFrameworkPainters();
	// The name is already taken by the framework's text painter. Registering again still returns
	// 0, but the picture factory is ignored, as the cast below shows.
	ASSERT_EQ(registry.Register(eGridDrawCellManager::kText, &eGridDrawCell_Pict::Factory), 0);
	ePurse purse;
	zRecord configuration;
	std::unique_ptr<eGridDrawCell> cell = registry.NewDrawCell(eGridDrawCellManager::kText, configuration, purse);
	EXPECT_NE(dynamic_cast<eGridDrawCell_Text*>(cell.get()), nullptr);
	EXPECT_EQ(registry.NewDrawCell("eGridDrawCell_Unknown", configuration, purse), nullptr);
	// A name registered for backgrounds makes no cell painter, and back.
	EXPECT_EQ(registry.NewDrawCell(eGridDrawCellManager::kPlain, configuration, purse), nullptr);
	EXPECT_EQ(registry.NewDrawBack(eGridDrawCellManager::kPict, configuration, purse), nullptr);
	EXPECT_NE(registry.NewDrawBack(eGridDrawCellManager::kAlternating, configuration, purse), nullptr);
	EXPECT_EQ(registry.Register(nullptr, &eGridDrawCell_Text::Factory), -1);
}

// A font table whose "grid_17" font is DejaVu Sans 13: 17 pixels a line.
zRecord font_table()
{
	// Three levels deep: the font's id, then the platform name, then the family and size. The id
	// must equal the font_id that the cell configurations ask for.
	zRecord table;
	auto entry = new zRecord();
	entry->SetCString(kTovarFontID, "grid_17");
	auto platform = new zRecord();
	platform->SetCString(kTovarName, "mac");
	auto variant = new zRecord();
	variant->SetCString(kTovarFontFamily, "DejaVu Sans");
	variant->SetInt32(kTovarFontSize, 13);
	platform->AddChild(variant);
	entry->AddChild(platform);
	table.AddChild(entry);
	return table;
}

TEST(eGridDrawCell, CellSizes)
{
	clFontManager fonts;
	fonts.AddTable(font_table());
	// Every case names the font "grid_17", but only the second purse has a manager to find it, so
	// the case with the plain purse shows the size used without a font.
	ePurse plain;
	ePurse withFonts;
	withFonts.fontManager = &fonts;
	auto sample = solid_picture(32, 24, zColor(0, 0, 255, 255));
	auto square = solid_picture(32, 32, zColor(0, 0, 255, 255));
	eTestGridSource source;
	source.rows = {"one"};

	struct Case {
		const char* name;
		eGridDrawCellFactory factory;
		ePurse* purse;
		clPicture* picture;
		int32_t border;
		float proportion;
		int32_t width;
		int32_t height;
	};
	// A 32 x 24 sample with a border of 2 on each side needs 36 x 28. With proportion 1.5 the
	// height follows from the width instead: 36 / 1.5 = 24. Under a 32 x 32 picture, a text line
	// of 17 and a gap of 2 make 51.
	const Case kCases[] = {
		{"picture with border", &eGridDrawCell_Pict::Factory, &plain, sample.get(), 2, 0, 36, 28},
		{"picture in proportion", &eGridDrawCell_Pict::Factory, &plain, sample.get(), 2, 1.5f, 36, 24},
		{"picture without sample", &eGridDrawCell_Pict::Factory, &plain, nullptr, 0, 0, 16, 16},
		{"text without font", &eGridDrawCell_Text::Factory, &plain, nullptr, 0, 0, 24, 18},
		{"text under picture", &eGridDrawCell_PictText::Factory, &withFonts, square.get(), 0, 0, 32, 32 + 17 + 2},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord configuration;
		configuration.SetInt32(kRukBorder, c.border);
		configuration.SetFloat(kRukProportional, c.proportion);
		configuration.SetCString("font_id", "grid_17");
		source.picture = c.picture;
		// One source serves all cases, so its counters start afresh for each.
		source.pictureBegins = source.pictureEnds = 0;
		std::unique_ptr<eGridDrawCell> cell = c.factory(configuration, *c.purse);
		int32_t width = 0;
		int32_t height = 0;
		EXPECT_EQ(cell->CellSize(&source, &width, &height), 0);
		EXPECT_EQ(width, c.width);
		EXPECT_EQ(height, c.height);
		// A picture that was borrowed for measuring must be given back, also when there was none
		// to borrow.
		EXPECT_EQ(source.pictureBegins, source.pictureEnds);
	}
}

// A native half that only remembers what the list tells it.
class TestList : public eGridList_pi {
public:
	using eGridList_pi::eGridList_pi;
	void native_columns_changed(const zRecord&) override { columnsChanged++; }
	// Kept so that a test can see the row height the list worked out from its painters.
	void native_set_row_height(int32_t height) override { rowHeight = height; }
	int32_t columnsChanged = 0;
	int32_t rowHeight = 0;
};

zRecord* column(int32_t width, const char* painter)
{
	auto record = new zRecord();
	eGridColumnRecord::SetColumnWidth(*record, width);
	eGridColumnRecord::SetColumnDrawCell(*record, painter);
	eGridColumnRecord::SetDataID(*record, 'text');
	record->SetInt32(kRukBorder, 2);
	return record;
}

// Six rows of a text column and a picture column with alternating rows,
// row 4 selected, drawn as an inactive window would.
class GridListImage : public ::testing::Test {
protected:
	static constexpr int32_t kRowHeight = 20;

	// The order matters: the painters are registered before the list gets the registry, and the
	// source with its picture is in place before drawcell_load, since cells are measured from that
	// picture.
	GridListImage()
	{
		fRegistry.RegisterFrameworkPainters();
		zRecord description;
		description.SetCString("background", eGridDrawCellManager::kAlternating);
		auto columns = new zRecord("columns");
		columns->AddChild(column(60, eGridDrawCellManager::kText));
		columns->AddChild(column(40, eGridDrawCellManager::kPict));
		description.AddChild(columns);
		fList = std::make_unique<TestList>(fPurse, description);
		fSource.columns = 2;
		fSource.picture = fPicture.get();
		fSource.selected = {4};
		fList->Initialize(&fRegistry);
		fList->SetDataSource(&fSource);
		fList->drawcell_load(nullptr);
	}

	void Draw(eTestImage& image, const std::vector<std::string>& texts, uint32_t options)
	{
		fSource.rows = texts;
		fSource.SetOptions(options);
		eGridDrawData data;
		data.context = image.Context();
		// Makes a selected row use the inactive tone instead of the highlight.
		data.windowActive = false;
		// Rows touch without overlapping because both edges count: row 1 covers y 20 to 39, and x
		// runs from 0 to 99.
		for (int32_t row = 0; row < 6; row++)
			fList->DrawRow(data, row, zRect(0, row * kRowHeight, 99, row * kRowHeight + kRowHeight - 1));
	}

	ePurse fPurse;
	eGridDrawCellManager fRegistry;
	std::unique_ptr<clPicture> fPicture = solid_picture(32, 12, zColor(0x20, 0x60, 0xc0, 0xff));
	eTestGridSource fSource;
	// Declared last so that it is destroyed first, while the purse, registry, picture and source
	// it was given still exist.
	std::unique_ptr<TestList> fList;
};

TEST_F(GridListImage, AlternatesRowsAndMarksAnInactiveSelection)
{
	EXPECT_EQ(fList->rowHeight, 18);  // the text painter's 18 over the picture's 12 + 2 x 2
	eTestImage image(100, 6 * kRowHeight);
	// Each text begins with a full block, whose straight left edge gives FirstInkColumn a clear
	// column to find.
	Draw(image, {"\u2588 zero", "\u2588 one", "\u2588 two", "\u2588 three", "\u2588 four", "\u2588 five"}, 0);
	// x 55 is in the text column, which covers 0 to 59, but to the right of the words, so only the
	// background shows. y 2, 22 and 42 fall in rows 0, 1 and 2.
	EXPECT_EQ(image.Pixel(55, 2), kListB);
	EXPECT_EQ(image.Pixel(55, 22), kWhite);
	EXPECT_EQ(image.Pixel(55, 42), kListB);
	EXPECT_EQ(image.Pixel(55, 4 * kRowHeight + 2), kInactive);
	EXPECT_EQ(image.Pixel(98, 4 * kRowHeight + 1), kInactive);  // the picture column's border
	// The middle of row 0's picture cell, which covers x 60 to 99.
	EXPECT_EQ(image.Pixel(80, 10), zColor(0x20, 0x60, 0xc0, 0xff));
	for (int32_t row = 0; row < 6; row++) {
		SCOPED_TRACE(row);
		// Row 4 is even and would get the list tone; the selection has to win over the
		// alternation.
		const zColor back = row == 4 ? kInactive : row % 2 == 0 ? kListB : kWhite;
		EXPECT_EQ(image.FirstInkColumn(row * kRowHeight + 2, row * kRowHeight + 10, back), 2);
	}
	// Zero means that each lock taken while drawing was released.
	EXPECT_EQ(fSource.locks, 0);
	EXPECT_EQ(fSource.pictureBegins, fSource.pictureEnds);
}

TEST_F(GridListImage, MatchesTheStoredPictureWithoutText)
{
	eTestImage image(100, 6 * kRowHeight);
	// Without text the result does not depend on how glyphs are rendered, so it can be compared
	// pixel by pixel.
	Draw(image, {"", "", "", "", "", ""}, eGridDataSource::kOptionDropShadow);
	eTestFolder folder;
	const std::string drawn = folder / "list.png";
	ASSERT_TRUE(image.WritePNG(drawn));
	// ImageMagick's AE metric counts the pixels that differ. It prints the count to stderr, hence
	// the redirection into the pipe, and "null:" throws the difference image away.
	const std::string command = "compare -metric AE " + drawn + " " + zTestPath("Z_TEST_DATA_DIR", "grid/list_rows.png") + " null: 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char output[64] = {};
	const size_t length = fread(output, 1, sizeof(output) - 1, pipe);
	// pclose waits for the command and gives its exit status, so the output has to be read before
	// it.
	const int status = pclose(pipe);
	EXPECT_EQ(status, 0) << std::string(output, length);
	EXPECT_EQ(std::string(output, length), "0");
}

TEST(eGridDrawCell_Pict, ShadowFallsBelowAndRightOfThePicture)
{
	ePurse purse;
	auto picture = solid_picture(16, 16, zColor(0, 0, 0xff, 0xff));
	eTestGridSource source;
	source.rows = {"one"};
	source.picture = picture.get();
	zRecord configuration;
	// A border of 8 inside the cell 4 to 35 leaves 12 to 27 for the 16 pixel picture and keeps
	// room around it for the shadow.
	configuration.SetInt32(kRukBorder, 8);
	eGridDrawCell_Pict cell(configuration, purse);
	// The pass without options is the control: the same places must then stay white.
	for (uint32_t options : {0u, eGridDataSource::kOptionDropShadow | eGridDataSource::kOptionHighQuality}) {
		SCOPED_TRACE(options);
		source.SetOptions(options);
		eTestImage image(40, 40);
		image.Fill(kWhite);
		eGridDrawData data;
		data.context = image.Context();
		ASSERT_EQ(cell.Draw(data, &source, zRect(4, 4, 35, 35)), 0);
		EXPECT_EQ(image.Pixel(20, 20), zColor(0, 0, 0xff, 0xff));  // media 12..27
		const bool shadow = options != 0;
		EXPECT_EQ(image.Pixel(29, 20).red < 0xf0, shadow);  // right of it
		EXPECT_EQ(image.Pixel(20, 29).red < 0xf0, shadow);  // below it
		// y 29 and y 10 both lie two pixels outside the picture, so equal shading would mean a
		// shadow without an offset. With no shadow the limit 0x100 is above any channel value and
		// the check passes.
		EXPECT_LT(image.Pixel(20, 29).red, shadow ? image.Pixel(20, 10).red : 0x100);  // deeper below than above
		EXPECT_EQ(source.pictureBegins, source.pictureEnds);
	}
}

TEST(eGridDrawCell_Pict, CachedShadowOfAnOpaquePictureMatchesACastOne)
{
	// Alpha 254 is not opaque: that picture's shadow is cast by drawing.
	ePurse purse;
	auto opaque = solid_picture(20, 10, zColor(0x40, 0x80, 0xc0, 0xff));
	auto almost = solid_picture(20, 10, zColor(0x40, 0x80, 0xc0, 0xfe));
	zRecord configuration;
	eGridDrawCell_Pict cell(configuration, purse);
	eTestGridSource source;
	source.rows = {"one"};
	source.SetOptions(eGridDataSource::kOptionDropShadow);
	eTestImage cached(80, 60);
	eTestImage cast(80, 60);
	// Both images get the same drawing calls, two passes included, so the shadows build up alike
	// and only the way they are made differs.
	for (eTestImage* image : {&cached, &cast}) {
		image->Fill(zColor(0xff, 0xff, 0xff, 0xff));
		source.picture = image == &cached ? opaque.get() : almost.get();
		eGridDrawData data;
		data.context = image->Context();
		cairo_translate(image->Context(), 5, 5);  // user space moved: the shadow follows
		for (int pass = 0; pass < 2; pass++)      // the second from the cache
			ASSERT_EQ(cell.Draw(data, &source, zRect(20, 20, 49, 39)), 0);
	}
	int32_t worst = 0;
	for (int32_t y = 0; y < 60; y++)
		for (int32_t x = 0; x < 80; x++) {
			const zColor a = cached.Pixel(x, y);
			const zColor b = cast.Pixel(x, y);
			worst = std::max({worst, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
		}
	// The small allowance covers the picture itself: alpha 254 lets a little white through, so red
	// 64 comes out at about 64.75.
	EXPECT_LE(worst, 2);
	// Also proves that there is a shadow at all, since two images without one would agree as well.
	// The moved cell ends at y 39 + 5 = 44, so row 47 is below it.
	EXPECT_LT(cached.Pixel(40, 47).red, 0xf0);  // the shadow below, in moved user space
}

TEST(eGridDrawBack, PlainFillsItsColourAndStretchesTheSelectionPicture)
{
	eTestFolder folder;
	auto stripe = solid_picture(4, 4, zColor(0, 0x80, 0, 0xff));
	ASSERT_EQ(stripe->WriteToFile((folder / "selected.png").c_str(), 0), 0);
	eResources resources;
	// The folder becomes the base path, which lets the painter find the picture by its bare file
	// name.
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	eResourcePictures pictures(&resources);
	ePurse purse;
	purse.pictures = &pictures;
	zRecord configuration;
	configuration.SetColor("background_color", zColor(0x10, 0x20, 0x30, 0xff));
	// Made before selection_image enters the shared configuration, and expected to go on drawing
	// without a picture.
	eGridDrawBack_Plain plain(configuration, purse);
	configuration.SetCString("selection_image", "selected.png");
	eGridDrawBack_Plain pictured(configuration, purse);

	struct Case { eGridDrawBack* back; bool selected; bool active; zColor expected; };
	// Declared ahead of the table because one case takes its expected colour from the default
	// highlight.
	eGridDrawData data;
	const Case kCases[] = {
		{&plain, false, true, zColor(0x10, 0x20, 0x30, 0xff)},
		{&plain, true, true, data.highlight},
		{&plain, true, false, kInactive},
		{&pictured, true, true, zColor(0, 0x80, 0, 0xff)},  // the picture instead of the highlight
		{&pictured, false, true, zColor(0x10, 0x20, 0x30, 0xff)},
	};
	for (const Case& c : kCases) {
		eTestImage image(20, 20);
		data.context = image.Context();
		{
			// The inner block ends the helper's life before the pixel is read.
			eGridDrawBack_Auto back(c.back, data, c.selected, 0, c.active);
			EXPECT_EQ(back.Draw(zRect(0, 0, 19, 19)), 0);
		}
		// (10, 10) is outside a 4 x 4 picture drawn at its own size in the corner, so the green
		// there shows that it was stretched.
		EXPECT_EQ(image.Pixel(10, 10), c.expected);
	}
	eGridDrawData noContext;
	// With neither a painter nor a context, Draw must answer -1 instead of using either.
	eGridDrawBack_Auto none(nullptr, noContext, false, 0, true);
	EXPECT_EQ(none.Draw(zRect(0, 0, 1, 1)), -1);
}

}  // namespace
