/*
 * Checks a metadata dialog from three sides: which texts count as filled, when OK closes the
 * window or raises an alert, and what the owner is sent afterwards. The fixture embeds the glass
 * in a test window, types and sends commands by name, then destroys the window to get the reply.
 * Alerts land in the static gAsked, which outlives a test and so is cleared in SetUp.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ePhoenix.h"
#include "qoMetaDataGlass.h"
#include "qoServiceFake.h"
#include "qoServiceGlassKit.h"
#include "zQuonStrings.h"

namespace {

TEST(qoMetaDataGlass, FilledNeedsACharacterOtherThanBlanksAndPunctuation)
{
	// Null and the empty string count as unfilled, one letter or digit among fillers is enough,
	// and letters outside ASCII count too.
	const struct {
		const char* text;
		bool filled;
	} kCases[] = {
		{nullptr, false},
		{"", false},
		{"---", false},
		{", ;", false},
		{" \";:'<>,.?/{}[]|\\-_=+)(*&^%$#@!~", false},
		{"a,", true},
		{"  7 ", true},
		{"\t", true},  // only the blank is a filler among the white space
		{"été", true},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
		EXPECT_EQ(qoMetaDataGlass::IsFilled(c.text), c.filled);
	}
}

// The metadata dialog, its owner a catcher of the result.
class qoMetaDataTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		qoServiceRecordingDialog::gAsked.clear();
		eSash::SetDialogFactory([](ePurse&, int32_t, const eOSData&, int32_t) -> eWindowDialog* {
			return new qoServiceRecordingDialog(++eFakePlatformHooks::gNextID, *eFakePlatformHooks::gLog);
		});
		qoRegisterFakeKinds(fPhoenix);
	}

	void Open(const zRecord& metadata)
	{
		fWindow = std::make_unique<qoGlassWindow>(fPurse, fPhoenix, "glimova_recording_meta_data_dialog_gui");
		fWindow->Embed(new qoMetaDataGlass(fPurse, fOwner.ObserverID(), nullptr, metadata));
	}
	// Destroying the window sends the reply, so the count is taken first: with none received yet,
	// it waits for a count of 1 and reads reply 0.
	zRecord CloseForResult()
	{
		const size_t before = fOwner.Count();
		fWindow.reset();
		EXPECT_TRUE(fOwner.WaitFor(before + 1));
		return fOwner.Reply(before);
	}

	// Declaration order matters: fHooks refers to fLog, and fWindow stands last so that it is
	// destroyed while the purse, descriptions and owner still exist.
	std::vector<std::string> fLog;
	eFakePlatformHooks fHooks{fLog};
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoServiceTexts fTexts;
	qoReplyCatcher fOwner;
	std::unique_ptr<qoGlassWindow> fWindow;
};

}  // namespace

TEST_F(qoMetaDataTest, OkAsksForWhatIsMissingOrCloses)
{
	const struct {
		const char* title;
		const char* tags;
		const char* alert;  // "" when the dialog closes
	} kCases[] = {
		{"---", "news, live", "The Title field is required"},
		{"Evening show", ", ;", "The Tags field is required"},
		{"", "", "The Title and Tags fields are required"},
		{"Evening show", "a,", ""},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.alert);
		qoServiceRecordingDialog::gAsked.clear();
		Open(zRecord());
		fWindow->Type("meta_data_title", c.title);
		fWindow->Type("meta_data_tags", c.tags);
		fWindow->Command("cmd_ok");
		// OK merely asks for the close; the window stays until it is reset.
		EXPECT_EQ(fWindow->CloseAsked(), c.alert[0] == '\0');
		if (c.alert[0] != '\0') {
			ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
			EXPECT_EQ(qoServiceRecordingDialog::gAsked[0].which, 0u);
			EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, c.alert);
			EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.secondMessage,
				"Please enter the required data and press Save.");
		} else {
			EXPECT_TRUE(qoServiceRecordingDialog::gAsked.empty());
		}
		fWindow.reset();
	}
}

TEST_F(qoMetaDataTest, ResultCarriesTheFieldsOrNothingWhenCancelled)
{
	zRecord metadata;
	metadata.SetCString("title", "Evening show");
	metadata.SetCString("tags", "news");
	metadata.SetBool("private", true);
	metadata.SetCString("kept", "what the opener put in");
	Open(metadata);
	EXPECT_EQ(fWindow->Text("meta_data_title"), "Evening show");
	EXPECT_EQ(fWindow->Text("meta_data_description"), "");
	EXPECT_TRUE(fWindow->Value("meta_data_private"));
	// The toggle turns the stored true into false, which is why the check below passes true as its
	// default: a lost field would show.
	fWindow->Command("cmd_meta_data_toggle_private_recording");
	fWindow->Type("meta_data_tags", "news, live");
	fWindow->Command("cmd_ok");
	ASSERT_TRUE(fWindow->CloseAsked());
	const zRecord saved = CloseForResult();
	EXPECT_EQ(saved.AsUInt32(kVarWhat, 0), uint32_t('DlgW'));
	EXPECT_EQ(saved.AsInt32('bttn', 0), 1);
	ASSERT_EQ(saved.ChildCount(), 1);
	const zRecord& fields = *saved.Child(0);
	EXPECT_STREQ(fields.AsCString("title", "<none>"), "Evening show");
	EXPECT_STREQ(fields.AsCString("description", "<none>"), "");
	EXPECT_STREQ(fields.AsCString("tags", "<none>"), "news, live");
	EXPECT_FALSE(fields.AsBool("private", true));
	EXPECT_STREQ(fields.AsCString("kept", "<none>"), "what the opener put in");

	Open(metadata);
	fWindow->Command("cmd_cancel");
	ASSERT_TRUE(fWindow->CloseAsked());
	const zRecord cancelled = CloseForResult();
	EXPECT_EQ(cancelled.AsInt32('bttn', 0), 2);
	EXPECT_EQ(cancelled.ChildCount(), 0);
}
