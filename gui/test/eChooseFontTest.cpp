/*
 * Runs the font panel's module against a fake panel and two test observers. The tests open the
 * panel with AskUser, simulate a choice with FontChosen and read the resulting note through
 * fObservers. The module's state is static, so the fixture restarts it and registers its own panel
 * around each test. A last test covers the colour chooser without a picker.
 */
#include <gtest/gtest.h>

#include <memory>

#include "clTovar.h"
#include "eChooseFont.h"
#include "zColor.h"
#include "zRecord.h"
#include "zTableTestKit.h"

namespace {

// A panel that only remembers whether it shows and what it was told.
class eFakeFontPanel : public eChooseFont::Panel {
public:
	bool IsVisible() override { return fVisible; }
	bool IsActive() override { return fActive; }
	void SetVisible(bool visible) override
	{
		fVisible = visible;
		fToggles++;
	}
	void SetSelection(const zRecord& font) override { fFamily = font.AsCString(kTovarFontFamily, ""); }

	bool fVisible = false;
	bool fActive = false;
	int fToggles = 0;
	std::string fFamily;
};

// The font panel's module state, fresh for each test, with two observers.
class eChooseFontFixture : public ::testing::Test {
protected:
	eChooseFontFixture()
	{
		eChooseFont::Shutdown();
		eChooseFont::Startup();
		eChooseFont::SetPanel(&fPanel);
	}
	// The module holds a pointer to fPanel, a member of this fixture, so it is withdrawn before
	// the fixture goes. The final Startup leaves the module running for later tests.
	~eChooseFontFixture() override
	{
		eChooseFont::SetPanel(nullptr);
		eChooseFont::Shutdown();
		eChooseFont::Startup();
	}
	static zRecord Font(const char* textID)
	{
		zRecord font;
		font.SetCString(kTovarTextID, textID);
		font.SetCString(kTovarFontFamily, "DejaVu Sans");
		// A field the chooser has no use for, which shows that the asking record comes back in the
		// note.
		font.SetCString("extra", "carried");
		return font;
	}

	eFakeFontPanel fPanel;
	zTestObservers fObservers{2};
};

TEST_F(eChooseFontFixture, ChoicesGoToTheObserverOfTheLastText)
{
	// The result is -1 although the panel opens: the choice arrives later as a note.
	EXPECT_EQ(eChooseFont::AskUser(Font("title"), fObservers.ID(0)), -1);
	EXPECT_TRUE(eChooseFont::IsFontPanelVisible());
	EXPECT_EQ(fPanel.fFamily, "DejaVu Sans");
	eChooseFont::FontChosen("Serif", "bi", 24);
	std::vector<zTestNote> notes = fObservers.Take();
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_EQ(notes[0].observer, fObservers.ID(0));
	const zRecord& note = *notes[0].message;
	EXPECT_STREQ(note.AsCString(kTovarFontFamily, ""), "Serif");
	EXPECT_STREQ(note.AsCString(kTovarFontStyle, ""), "bi");
	EXPECT_EQ(note.AsInt32(kTovarFontSize, 0), 24);
	EXPECT_STREQ(note.AsCString("extra", ""), "carried");

	// Another text asking while the panel is open takes it over instead of closing it.
	eChooseFont::AskUser(Font("subtitle"), fObservers.ID(1));
	EXPECT_TRUE(fPanel.fVisible);
	eChooseFont::FontChosen("Mono", "", 12);
	notes = fObservers.Take();
	ASSERT_EQ(notes.size(), 1u);
	EXPECT_EQ(notes[0].observer, fObservers.ID(1));

	// The same text asking again closes the panel, and a choice made after that reaches nobody.
	eChooseFont::AskUser(Font("subtitle"), fObservers.ID(1));
	EXPECT_FALSE(fPanel.fVisible);
	eChooseFont::FontChosen("Mono", "", 14);
	EXPECT_TRUE(fObservers.Take().empty());
}

TEST_F(eChooseFontFixture, WindowsHideAndRestoreThePanel)
{
	bool wasVisible = true;
	eChooseFont::WindowActivating(false, &wasVisible);
	eChooseFont::WindowActivating(true, &wasVisible);
	EXPECT_EQ(fPanel.fToggles, 0);  // never used: left alone
	EXPECT_FALSE(eChooseFont::IsFontPanelVisible());

	eChooseFont::AskUser(Font("title"), fObservers.ID(0));
	bool first = false;
	eChooseFont::WindowActivating(false, &first);
	EXPECT_TRUE(first);
	EXPECT_FALSE(fPanel.fVisible);
	// Starts true, so the deactivation has to write false; otherwise the activation below would
	// open the panel.
	bool second = true;
	eChooseFont::WindowActivating(false, &second);  // another window, panel closed
	eChooseFont::WindowActivating(true, &second);
	EXPECT_FALSE(fPanel.fVisible);
	eChooseFont::WindowActivating(true, &first);
	EXPECT_TRUE(fPanel.fVisible);
	eChooseFont::WindowClosing();
	EXPECT_FALSE(fPanel.fVisible);

	// The window loses the activation to the panel itself: it stays.
	eChooseFont::SetFontPanelVisibility(true);
	fPanel.fActive = true;
	bool third = false;
	eChooseFont::WindowActivating(false, &third);
	EXPECT_TRUE(third);
	EXPECT_TRUE(fPanel.fVisible);
}

TEST(eChooseColor, NoPickerAnswersCancel)
{
	eChooseColor::SetPicker(nullptr);
	zColor colour(1, 2, 3, 4);
	EXPECT_EQ(eChooseColor::AskUser(colour, nullptr), -1);
	EXPECT_EQ(colour, zColor(1, 2, 3, 4));
}

}  // namespace
