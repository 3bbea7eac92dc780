/*
 * Checks how font records become fonts, both as clFont values and as the clMacFont objects that
 * clFontManager hands out. The helpers build a table as a tree of font entries, platforms and
 * language variants; a manager takes such tables, picks a variant by font ID and current language,
 * and follows variants that name another entry. A clFont built from a manager and a record goes
 * through that lookup, while SetFromRecord needs no manager. Widget fonts come from the same
 * tables but are kept by the manager, so those tests compare pointers as well as values. Two tests
 * run lookups on several threads during language switches.
 */
#include "clFont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clFontManager.h"
#include "clMacFont.h"
#include "clTovar.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// A null language leaves the key out, while "" and "*" are stored as given; lookups treat all
// three as any language. The caller holds the new record until a parent takes it.
zRecord* variant(const char* language, const char* family, int32_t size)
{
	zRecord* v = new zRecord();
	if (language != nullptr)
		v->SetCString(kTovarLanguage, language);
	v->SetCString(kTovarFontFamily, family);
	v->SetInt32(kTovarFontSize, size);
	return v;
}

// Serves two ends: as a variant it sends the lookup on to another entry, and as a text's own
// record it names the entry to start from.
zRecord* chained_to(const char* fontID)
{
	zRecord* v = new zRecord();
	v->SetCString(kTovarFontID, fontID);
	return v;
}

// A font entry with one platform entry holding the variants (taken).
zRecord* entry(const char* fontID, std::vector<zRecord*> variants, const char* platform = "mac")
{
	// A lookup goes down this tree one level at a time: the font ID on the entry, the name on the
	// platform, then the language on its variants.
	zRecord* e = new zRecord();
	e->SetCString(kTovarFontID, fontID);
	zRecord* place = new zRecord();
	place->SetCString(kTovarName, platform);
	for (zRecord* v : variants)
		place->AddChild(v);
	e->AddChild(place);
	return e;
}

// The entries become children of the table in the order given. That order counts: of two entries
// with the same ID, the first is the one found.
zRecord table_of(std::vector<zRecord*> entries)
{
	zRecord table;
	for (zRecord* e : entries)
		table.AddChild(e);
	return table;
}

// gui_default: DejaVu Sans 13 in italics for any language, DejaVu Serif
// 15 in German. Entries "loop_a" and "loop_b" name each other; "chain"
// leads to "chain_end" through one more step.
zRecord sample_table()
{
	// Built apart from the table because variant sets no style.
	zRecord* italic = variant(nullptr, "DejaVu Sans", 13);
	italic->SetCString(kTovarFontStyle, "i");
	return table_of({
		entry("gui_default", {italic, variant("de", "DejaVu Serif", 15)}),
		entry("loop_a", {chained_to("loop_b")}),
		entry("loop_b", {chained_to("loop_a")}),
		entry("chain", {chained_to("chain_mid")}),
		entry("chain_mid", {chained_to("chain_end")}),
		entry("chain_end", {variant("*", "DejaVu Sans Mono", 11)}),
	});
}

clFont gui_font(const clFontManager& manager, zRecord* record)
{
	// Takes over the record and deletes it once the font is built, so a caller must not use the
	// record again after passing it in.
	std::unique_ptr<zRecord> hold(record);
	return clFont(manager, *record);
}

TEST(clFont, JustificationLettersCombine)
{
	struct Case {
		const char* letters;
		uint8_t flags;
	};
	// Letters set bits and "c" is h and v together: "ltrbhv" is 0x3F, and taking away "lr" (0x05)
	// and "tb" (0x0A) leaves 0x30. The bits are merged, not added, so "ch" is still 0x30. Letters
	// without a meaning, an empty string and null give 0.
	const Case kCases[] = {
		{"c", 0x30}, {"ch", 0x30}, {"lr", 0x05}, {"tb", 0x0A},
		{"ltrbhv", 0x3F}, {"x y!", 0}, {"", 0}, {nullptr, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.letters != nullptr ? c.letters : "(null)");
		EXPECT_EQ(clFont::JustificationFromString(c.letters), c.flags);
	}
}

TEST(clFont, NamesAreCutOnCharacterBoundaries)
{
	struct Case {
		std::string name;
		size_t kept;
	};
	const std::string e = "\xC3\xA9";         // two bytes
	const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes
	// Names keep at most 127 bytes and lose a whole letter rather than part of one. After 124
	// letters the clef would end at 128 and goes entirely; after 123 it ends at 127 and stays, and
	// just the z is lost.
	const Case kCases[] = {
		{std::string(127, 'a'), 127},
		{std::string(128, 'a'), 127},
		{std::string(126, 'a') + e, 126},        // the 2-byte letter would end at 128
		{std::string(125, 'a') + e, 127},        // fits exactly
		{std::string(124, 'a') + clef, 124},
		{std::string(123, 'a') + clef + "z", 127},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name.size());
		clFont font;
		// The same string serves as family and style, since both are cut by the same rule.
		font.SetRequiredUTF8(c.name.c_str(), c.name.c_str(), 10);
		EXPECT_EQ(std::string(font.Family()), c.name.substr(0, c.kept));
		EXPECT_EQ(std::string(font.Style()), c.name.substr(0, c.kept));
	}
}

TEST(clFont, GUIRecordWithoutIDGivesDefaults)
{
	clFontManager manager;
	// With no font ID in the record and no table in the manager, the fields come out at built-in
	// values.
	clFont font(manager, zRecord());
	EXPECT_STREQ(font.Family(), "Arial");
	EXPECT_EQ(font.Size(), 9);
	EXPECT_STREQ(font.Style(), "");
	EXPECT_EQ(font.GlyphColor(), zColor(0, 0, 0, 255));
	EXPECT_EQ(font.Justification(), 0);
	EXPECT_FALSE(font.HasShadow());
}

TEST(clFont, IDTakesVariantThenOwnColourJustificationStyle)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	zRecord* record = chained_to("gui_default");
	record->SetInt32(kTovarFontSize, 20);  // ignored: the variant's size holds
	record->SetCString(kTovarFontFamily, "Ignored");
	// Of family, size and style, style is the one the record may override when it has a font ID.
	// Its "b" replaces the variant's "i" and is not merged with it.
	record->SetCString(kTovarFontStyle, "b");
	record->SetColor(kVarColor, zColor(1, 2, 3, 4));
	record->SetCString(kTovarJustification, "r");
	clFont font = gui_font(manager, record);
	EXPECT_STREQ(font.Family(), "DejaVu Sans");
	EXPECT_EQ(font.Size(), 13);
	EXPECT_STREQ(font.Style(), "b");
	EXPECT_EQ(font.GlyphColor(), zColor(1, 2, 3, 4));
	EXPECT_EQ(font.Justification(), kJustifyRight);

	// Without a style of its own the variant's stays.
	EXPECT_STREQ(gui_font(manager, chained_to("gui_default")).Style(), "i");
}

TEST(clFont, VariantChainsResolveAndLoopsFallBack)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	struct Case {
		const char* fontID;
		const char* family;
		int32_t size;
	};
	// "chain" goes on to "chain_mid" and from there to "chain_end", whose "*" variant ends the
	// search with 11. "loop_a" and "loop_b" lead back to each other, so the lookup must notice the
	// circle or it would never return.
	const Case kCases[] = {
		{"chain", "DejaVu Sans Mono", 11},
		{"loop_a", "Arial", 9},   // the loop stops and gives the defaults
		{"unknown", "Arial", 9},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.fontID);
		clFont font = gui_font(manager, chained_to(c.fontID));
		EXPECT_STREQ(font.Family(), c.family);
		EXPECT_EQ(font.Size(), c.size);
	}
}

TEST(clFont, ShadowKeys)
{
	clFontManager manager;
	zRecord on;
	on.SetInt32(kTovarShadow, 0);  // present switches it on, whatever the value
	// The copy carries the switch along; the three keys set next then replace the standard colour,
	// offset and blur that the plain record gets below.
	zRecord tuned(on);
	tuned.SetColor(kTovarShadowColor, zColor(9, 8, 7, 6));
	tuned.SetPoint(kTovarShadowOffset, zPoint(-1, 4));
	tuned.SetFloat(kTovarShadowBlur, 0.5f);
	// Has no kTovarShadow key: the blur by itself is enough to switch the shadow on.
	zRecord blurOnly;
	blurOnly.SetFloat(kTovarShadowBlur, 3.0f);

	clFont standard(manager, on);
	EXPECT_TRUE(standard.HasShadow());
	EXPECT_EQ(standard.ShadowColor(), zColor(0, 0, 0, 127));
	EXPECT_EQ(standard.ShadowOffset(), zPoint(2, 2));
	EXPECT_EQ(standard.ShadowBlur(), 2.0f);

	clFont custom(manager, tuned);
	EXPECT_EQ(custom.ShadowColor(), zColor(9, 8, 7, 6));
	EXPECT_EQ(custom.ShadowOffset(), zPoint(-1, 4));
	EXPECT_EQ(custom.ShadowBlur(), 0.5f);

	EXPECT_TRUE(clFont(manager, blurOnly).HasShadow());
}

TEST(clFont, PlainRecordDefaults)
{
	clFont font;
	// This path falls back to size 12, while a clFont built from a manager and a record falls back
	// to 9. The two sets of defaults must not be merged.
	font.SetFromRecord(zRecord());
	EXPECT_STREQ(font.Family(), "Arial");
	EXPECT_EQ(font.Size(), 12);
	EXPECT_STREQ(font.Style(), "");
	EXPECT_FALSE(font.HasShadow());
}

// Every shadow survives saving and reading back, including one that
// falls straight down and one in pure black.
TEST(clFont, RecordRoundTripKeepsShadows)
{
	struct Case {
		const char* name;
		zPoint offset;
		float blur;
		zColor color;
	};
	// A shadow may show through its offset or its blur alone, so "straight down" has an offset
	// without blur and "blur only" the reverse. Testing a single one of these fields for zero
	// would lose one of them.
	const Case kCases[] = {
		{"none", zPoint(0, 0), 0, zColor(0, 0, 0, 255)},
		{"straight down", zPoint(0, 3), 0, zColor(0, 0, 0, 200)},
		{"blur only", zPoint(0, 0), 1.5f, zColor(10, 0, 30, 90)},
		{"both ways", zPoint(-2, 2), 2, zColor(255, 255, 255, 128)},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		clFont font;
		font.SetRequiredUTF8("DejaVu Sans", "bi", 17);
		font.SetJustification(kJustifyRight | kJustifyBottom);
		font.SetShadow(c.color, c.offset, c.blur);
		zRecord saved;
		font.GetAsRecord(saved);
		// The offset key is written exactly when the font has a shadow, even if the offset is 0,0
		// as in "blur only". A reader can then tell a shadow without offset from no shadow.
		EXPECT_EQ(saved.ExistsID(kTovarShadowOffset), font.HasShadow());

		clFont read;
		read.SetFromRecord(saved);
		EXPECT_STREQ(read.Family(), "DejaVu Sans");
		EXPECT_STREQ(read.Style(), "bi");
		EXPECT_EQ(read.Size(), 17);
		EXPECT_EQ(read.Justification(), kJustifyRight | kJustifyBottom);
		EXPECT_EQ(read.HasShadow(), font.HasShadow());
		// For a font without a shadow it is enough that none appears on reading; its colour,
		// offset and blur are not compared.
		if (font.HasShadow()) {
			EXPECT_EQ(read.ShadowOffset(), c.offset);
			EXPECT_EQ(read.ShadowColor(), c.color);
			EXPECT_EQ(read.ShadowBlur(), c.blur);
		}
	}
}

TEST(clFontManager, FindsVariantByLanguage)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	manager.AddTable(table_of({
		entry("late", {variant("*", "A", 1), variant("", "B", 2), variant("fr", "C", 3)}),
		entry("elsewhere", {variant("*", "X", 1)}, "win"),
	}));

	struct Case {
		const char* fontID;
		const char* language;
		int32_t result;
		const char* family;
	};
	// An exact language wins wherever it stands among the variants; failing that, the last variant
	// for any language is taken. "late" lists "*", "" and "fr" in that order, so "fr" gives C and
	// "en" gives B, not A.
	const Case kCases[] = {
		{"gui_default", "de", 0, "DejaVu Serif"},
		{"gui_default", "fr", 0, "DejaVu Sans"},  // no 'lang' counts as any
		{"late", "fr", 0, "C"},                   // exact beats earlier wildcards
		{"late", "en", 0, "B"},                   // the last wildcard
		{"elsewhere", "en", -1, nullptr},         // no "mac" platform
		{"nothing", "en", -1, nullptr},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string(c.fontID) + "/" + c.language);
		// Begins with a family of its own, so that a lookup returning -1 can be seen to leave the
		// caller's record alone.
		std::unique_ptr<zRecord> found(variant(nullptr, "untouched", 0));
		EXPECT_EQ(manager.FindFont(c.fontID, "mac", c.language, *found), c.result);
		EXPECT_STREQ(found->AsCString(kTovarFontFamily, ""),
			c.family != nullptr ? c.family : "untouched");
	}

	// Nothing is found before a table is added.
	clFontManager empty;
	zRecord out;
	EXPECT_EQ(empty.GetFontRecord("gui_default", out), -1);
}

TEST(clFontManager, LanguageSwitchAndFaceSize)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	EXPECT_STREQ(manager.Language().String(), "en");

	zString family;
	int32_t size = 0;
	// A null ID stands for gui_default, and so does the empty one further down. In "en" the
	// variant without a language answers.
	manager.FindFontFaceSize(nullptr, &family, &size);
	EXPECT_STREQ(family.String(), "DejaVu Sans");
	EXPECT_EQ(size, 13);
	manager.SwitchLanguage("de");
	manager.FindFontFaceSize("", &family, &size);
	EXPECT_STREQ(family.String(), "DejaVu Serif");
	EXPECT_EQ(size, 15);
	// An unknown ID still fills both results, with the manager's defaults, so the German values of
	// the call before do not linger.
	manager.FindFontFaceSize("unknown", &family, &size);
	EXPECT_STREQ(family.String(), clFontManager::kDefaultFontName);
	EXPECT_EQ(size, clFontManager::kDefaultFontSize);

	// At most 15 bytes of a language are kept: these 20 letters end at o. The next name has 14
	// letters and a two-byte one that would end at byte 16, so the cut falls back to 14.
	manager.SwitchLanguage("abcdefghijklmnopqrst");
	EXPECT_STREQ(manager.Language().String(), "abcdefghijklmno");
	manager.SwitchLanguage("abcdefghijklmn\xC3\xA9");  // the last letter would end at 16
	EXPECT_STREQ(manager.Language().String(), "abcdefghijklmn");
}

// Title renderers resolve fonts on their threads while the main thread
// switches language: every font they get is whole, from one language.
TEST(clFontManager, LookupsRaceLanguageSwitches)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	std::atomic<bool> stop{false};
	// The readers count mismatches and the main thread checks the total once after the joins, so a
	// fault that shows up thousands of times gives a single failure.
	std::atomic<int> torn{0};
	std::vector<std::thread> readers;
	for (int t = 0; t < 3; t++) {
		readers.emplace_back([&] {
			while (!stop.load()) {
				clFont font = gui_font(manager, chained_to("gui_default"));
				// Family and size are tested as a pair: DejaVu Serif at 13 would be a mix of both
				// variants and counts as torn.
				bool english = std::string(font.Family()) == "DejaVu Sans" && font.Size() == 13;
				bool german = std::string(font.Family()) == "DejaVu Serif" && font.Size() == 15;
				if (!english && !german)
					torn++;
			}
		});
	}
	for (int i = 0; i < 2000; i++)
		manager.SwitchLanguage(i % 2 ? "de" : "en");
	// Has to come before the joins, as the readers loop until they see it. The joins in turn must
	// come before the function ends, because the lambdas hold its locals by reference.
	stop = true;
	for (std::thread& t : readers)
		t.join();
	EXPECT_EQ(torn.load(), 0);
}

// Widget fonts by id: the variant of the current language, made once and
// handed out again; an unknown id, or no table, gives the default font.
TEST(clFontManager, WidgetFontsByIDAndLanguage)
{
	clFontManager manager;
	const clMacFont* fallback = manager.DefaultFont();
	EXPECT_STREQ(fallback->FamilyName().String(), clFontManager::kDefaultFontName);
	EXPECT_EQ(fallback->Size(), clFontManager::kDefaultFontSize);
	EXPECT_EQ(fallback->Face(), 0);
	// Asked for before there is a table, gui_default gives the fallback. The cases below ask for
	// the same ID again and must get the real font, so this miss must not be remembered.
	EXPECT_EQ(manager.MacFont_ByID("gui_default"), fallback);

	// Has neither family nor size. Each is filled in from the defaults by itself, and the style
	// still counts: "bu" gives the face bits 1 and 4.
	zRecord* bare = new zRecord();
	bare->SetCString(kTovarFontStyle, "bu");
	zRecord table = sample_table();
	table.AddChild(entry("bare", {bare}));
	table.AddChild(entry("german_only", {variant("de", "DejaVu Serif", 8)}));
	manager.AddTable(table);

	struct Case {
		const char* fontID;
		const char* language;
		const char* family;  // null: the default font itself
		int16_t size;
		int16_t face;
	};
	// The order of the cases matters. "german_only" is first made in "de" and then asked for in
	// "en", where the kept German font must not be handed out; gui_default likewise changes from
	// its font for any language to the German one.
	const Case kCases[] = {
		{"gui_default", "en", "DejaVu Sans", 13, 2},
		{nullptr, "en", "DejaVu Sans", 13, 2},
		{"", "fr", "DejaVu Sans", 13, 2},
		{"gui_default", "de", "DejaVu Serif", 15, 0},
		{"bare", "en", clFontManager::kDefaultFontName, clFontManager::kDefaultFontSize, 1 | 4},
		{"german_only", "de", "DejaVu Serif", 8, 0},
		{"german_only", "en", nullptr, 0, 0},
		{"unknown", "en", nullptr, 0, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string(c.fontID != nullptr ? c.fontID : "(null)") + "/" + c.language);
		manager.SwitchLanguage(c.language);
		const clMacFont* font = manager.MacFont_ByID(c.fontID);
		ASSERT_NE(font, nullptr);
		// Comparing pointers shows that the second call returns the kept object and not an equal
		// new one.
		EXPECT_EQ(manager.MacFont_ByID(c.fontID), font);  // made once
		if (c.family == nullptr) {
			EXPECT_EQ(font, fallback);
			continue;
		}
		EXPECT_NE(font, fallback);
		EXPECT_STREQ(font->FamilyName().String(), c.family);
		EXPECT_EQ(font->Size(), c.size);
		EXPECT_EQ(font->Face(), c.face);
	}
	// The default font is never kept under an id.
	EXPECT_EQ(manager.FindObject("unknown", "en"), nullptr);
	// The German font for this ID has been made by now, but it belongs to "de" and must not be
	// found for "en".
	EXPECT_EQ(manager.FindObject("german_only", "en"), nullptr);
}

// A font made for any language is found again for every language, but
// never in place of a language's own variant, whatever the order of use.
TEST(clFontManager, CachedFontsFollowLanguage)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	const clMacFont* english = manager.MacFont_ByID("gui_default");
	manager.SwitchLanguage("de");
	const clMacFont* german = manager.MacFont_ByID("gui_default");
	EXPECT_NE(german, english);
	EXPECT_STREQ(german->FamilyName().String(), "DejaVu Serif");
	manager.SwitchLanguage("fr");
	// Returning to a language without a variant of its own gives the very object made under "en",
	// as it was kept for any language and not for "en" alone.
	EXPECT_EQ(manager.MacFont_ByID("gui_default"), english);
	manager.SwitchLanguage("en");
	EXPECT_EQ(manager.MacFont_ByID("gui_default"), english);

	struct Case {
		const char* fontID;
		const char* language;
		const clMacFont* found;
	};
	// "ja" was never switched to, yet finds the font kept for any language. "chain" has an entry
	// in the table but gives null, which shows that FindObject looks among fonts already made and
	// makes none. A null ID or language finds nothing.
	const Case kCases[] = {
		{"gui_default", "de", german},
		{"gui_default", "ja", english},  // made for any language
		{"gui_default", "*", english},
		{"chain", "en", nullptr},        // never asked for
		{nullptr, "en", nullptr},
		{"gui_default", nullptr, nullptr},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.language != nullptr ? c.language : "(null)");
		EXPECT_EQ(manager.FindObject(c.fontID, c.language), c.found);
	}
}

// The last font made for any language wins over earlier ones.
TEST(clFontManager, FindObjectTakesLastWildcard)
{
	clFontManager manager;
	manager.AddTable(table_of({
		entry("pair", {variant("*", "DejaVu Sans", 10)}),
		entry("pair", {variant(nullptr, "never", 1)}),  // shadowed by the first entry
	}));
	zRecord later = table_of({entry("pair2", {variant("", "DejaVu Serif", 11)})});
	// A second table adds to the first and does not replace it: "pair" from the first is still
	// found afterwards, beside "pair2".
	manager.AddTable(later);
	const clMacFont* any = manager.MacFont_ByID("pair");
	EXPECT_STREQ(any->FamilyName().String(), "DejaVu Sans");
	const clMacFont* empty = manager.MacFont_ByID("pair2");
	EXPECT_STREQ(empty->FamilyName().String(), "DejaVu Serif");
	EXPECT_EQ(manager.FindObject("pair", "xx"), any);
	EXPECT_EQ(manager.FindObject("pair2", "xx"), empty);  // an empty language counts as any
}

// Widgets on several threads ask for fonts while the main thread switches
// language: each gets the one font of either language, and can measure it.
TEST(clFontManager, WidgetFontsRaceLanguageSwitches)
{
	clFontManager manager;
	manager.AddTable(sample_table());
	// Both fonts are made here before the readers start, giving the two pointers that are allowed.
	// A font made a second time during the race would have another address and count as wrong.
	const clMacFont* english = manager.MacFont_ByID("gui_default");
	manager.SwitchLanguage("de");
	const clMacFont* german = manager.MacFont_ByID("gui_default");
	std::atomic<bool> stop{false};
	std::atomic<int> wrong{0};
	std::vector<std::thread> readers;
	for (int t = 0; t < 3; t++) {
		readers.emplace_back([&] {
			while (!stop.load()) {
				const clMacFont* font = manager.MacFont_ByID("gui_default");
				// Also measures the font, because all the readers share the same object and
				// measure it at the same time.
				if ((font != english && font != german) || font->FontPixelHeight(true) <= 0)
					wrong++;
				if (manager.MacFont_ByID("unknown") != manager.DefaultFont())
					wrong++;
			}
		});
	}
	// The switches start with "en" at i = 0 and end with "de" at 499, so the readers meet the
	// language changing in both directions.
	for (int i = 0; i < 500; i++)
		manager.SwitchLanguage(i % 2 ? "de" : "en");
	stop = true;
	for (std::thread& t : readers)
		t.join();
	EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

namespace {

// A font table as the GUI framework stores it: the keys' field names are
// its attribute names.
TEST(clFontManager, TableFromXML)
{
	const char* kTable =
		"<fonts>"
		"<font font_id=\"gui_default\"><platform name=\"mac\">"
		"<variant font_family=\"DejaVu Sans\" font_size=\"13\"/>"
		"<variant language=\"ja\" font_family=\"DejaVu Sans Mono\" font_size=\"14\"/>"
		"</platform></font>"
		"<font font_id=\"title\"><platform name=\"mac\">"
		"<variant font_id=\"gui_default\" shadow=\"1\" shadow_offset=\"0,3\"/>"
		"</platform></font>"
		"</fonts>";
	zRecord table;
	// The -1 stands in place of a length for the terminated string. Nothing below makes sense
	// without the table, so a failed parse ends the test here.
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &table, kTable, -1), 0);
	clFontManager manager;
	manager.AddTable(table);
	// Picks the second gui_default variant, which names "ja", over the first, which names no
	// language and so fits any.
	manager.SwitchLanguage("ja");
	zString family;
	int32_t size = 0;
	manager.FindFontFaceSize(nullptr, &family, &size);
	EXPECT_STREQ(family.String(), "DejaVu Sans Mono");
	EXPECT_EQ(size, 14);

	zRecord text;
	text.SetCString("font_id", "title");
	// The font and its shadow come from different entries: "title" sends the lookup on to
	// gui_default for family and size, and the shadow set on the "title" variant itself must
	// survive that step.
	clFont font(manager, text);
	EXPECT_STREQ(font.Family(), "DejaVu Sans Mono");
	EXPECT_EQ(font.ShadowOffset(), zPoint(0, 3));
}

}  // namespace
