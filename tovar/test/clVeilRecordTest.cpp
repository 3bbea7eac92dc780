#include "clVeilRecord.h"

#include <gtest/gtest.h>

#include "clTovar.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// A root with 'txID' 99 holding a box, then a group (50) whose text has
// id 12.
struct Title {
	Title()
	{
		root.SetInt32(kTovarTextID, 99);
		root.AddChild(new zRecord("cbox"));
		zRecord* group = new zRecord("group");
		group->SetInt32(kTovarTextID, 50);
		text = new zRecord("text");
		text->SetCString(kTovarTextID, "12");
		text->SetCString(kTovarText, "Headline");
		group->AddChild(text);
		root.AddChild(group);
	}
	zRecord root;
	zRecord* text;  // owned by root
};

TEST(clVeilRecord, GetTextFindsByIDDepthFirst)
{
	Title title;
	clVeilRecord veil(title.root);
	clVeilRecord::Text text;
	ASSERT_EQ(veil.GetText(text, 12), 0);
	EXPECT_EQ(text.Record(), title.text);
	EXPECT_EQ(veil.GetText(text, 99), 0);
	EXPECT_EQ(text.Record(), &title.root);
	// Without 'txID' a record counts as 0: the box comes first.
	ASSERT_EQ(veil.GetText(text, 0), 0);
	EXPECT_EQ(text.Record(), title.root.Child(0));
	EXPECT_EQ(veil.GetText(text, 7), -1);
	EXPECT_EQ(text.Record(), nullptr);

	// Removing the id: the text is found with 0 once the box has one.
	ASSERT_EQ(veil.GetText(text, 12), 0);
	text.SetTextID(nullptr);
	EXPECT_FALSE(title.text->ExistsID(kTovarTextID));
	title.root.Child(0)->SetInt32(kTovarTextID, 5);
	ASSERT_EQ(veil.GetText(text, 0), 0);
	EXPECT_EQ(text.Record(), title.text);

	// A root without 'txID' is the one found with 0.
	zRecord bare;
	clVeilRecord bareVeil(bare);
	ASSERT_EQ(bareVeil.GetText(text, 0), 0);
	EXPECT_EQ(text.Record(), &bare);
}

TEST(clVeilRecord, TextAccessorsReadAndWrite)
{
	Title title;
	clVeilRecord veil(title.root);
	clVeilRecord::Text text;
	ASSERT_EQ(veil.GetText(text, 12), 0);
	text.SetString("Breaking");
	text.SetFontFamily("DejaVu Sans");
	text.SetFontStyle("b");
	text.SetFontSize(28);
	text.SetFontJust("lv");
	text.SetColor(zColor(1, 2, 3, 4));
	text.SetRect(zRect(10, 20, 300, 60));
	text.SetFontID("lower_third");
	zVariable::TextBuffer buffer;
	EXPECT_STREQ(text.String("", &buffer), "Breaking");
	EXPECT_STREQ(text.FontFamily(""), "DejaVu Sans");
	EXPECT_STREQ(text.FontStyle(""), "b");
	EXPECT_EQ(text.FontSize(0), 28);
	EXPECT_STREQ(text.FontJust(""), "lv");
	EXPECT_EQ(text.Color(zColor()), zColor(1, 2, 3, 4));
	EXPECT_EQ(text.Rect(zRect()), zRect(10, 20, 300, 60));
	EXPECT_STREQ(text.TextID(""), "12");
	EXPECT_STREQ(title.text->AsCString(kTovarFontID, ""), "lower_third");
	text.SetFontID(nullptr);
	EXPECT_FALSE(title.text->ExistsID(kTovarFontID));

	// A number where text belongs is formatted into the buffer.
	title.text->SetInt32(kTovarText, 42);
	EXPECT_STREQ(text.String("", &buffer), "42");

	// Unbound: defaults, and setters change nothing.
	clVeilRecord::Text unbound;
	unbound.SetString("lost");
	unbound.SetTextID(nullptr);
	EXPECT_STREQ(unbound.String("def", &buffer), "def");
	EXPECT_EQ(unbound.FontSize(7), 7);
	EXPECT_EQ(unbound.Rect(zRect(1, 2, 3, 4)), zRect(1, 2, 3, 4));
	EXPECT_EQ(unbound.Record(), nullptr);
}

TEST(clVeilRecord, RootKeys)
{
	zRecord root;
	clVeilRecord veil(root);
	EXPECT_FALSE(veil.HasBackGroundColor());
	EXPECT_EQ(veil.BackGroundColor(zColor(9, 9, 9, 9)), zColor(9, 9, 9, 9));
	veil.SetBackGroundColor(zColor(0, 64, 128, 255));
	EXPECT_TRUE(veil.HasBackGroundColor());
	EXPECT_EQ(veil.BackGroundColor(zColor()), zColor(0, 64, 128, 255));
	EXPECT_STREQ(veil.DefaultPosition("bottom"), "bottom");
	root.SetCString(kTovarDefaultPosition, "top");
	EXPECT_STREQ(veil.DefaultPosition("bottom"), "top");
}

TEST(clVeilRecord, LayersAndKindsByFirstLetter)
{
	struct Case {
		const char* tag;
		const char* layer;  // null: absent
		char kind;
		uint8_t bit;
	};
	const Case kCases[] = {
		{"image", nullptr, 'i', kVeilLayerStatic},
		{"text", "dynamic", 't', kVeilLayerDynamic},
		{"t", "d", 't', kVeilLayerDynamic},
		{"crawl", "dx", 'c', kVeilLayerDynamic},  // any tag starting with c is a box
		{"color", "static", 'c', kVeilLayerStatic},
		{"group", "s", 0, kVeilLayerStatic},
		{"Text", "Dynamic", 0, kVeilLayerStatic},  // letters are exact
		{"", "", 0, kVeilLayerStatic},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.tag);
		zRecord element(c.tag);
		if (c.layer != nullptr)
			element.SetCString("layer", c.layer);
		EXPECT_EQ(clVeilRecord::ElementKind(element), c.kind);
		EXPECT_EQ(clVeilRecord::LayerBit(element), c.bit);
	}
	EXPECT_EQ(clVeilRecord::ElementKind(zRecord()), 0);
}

}  // namespace
