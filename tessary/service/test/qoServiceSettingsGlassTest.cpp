/*
 * Drives the service's settings dialog through its window and checks what it shows and what it
 * hands back to its owner. A test opens the dialog on a record of settings, works its popups, path
 * field and commands, then destroys the window, upon which the owner receives the result as a
 * reply record. The window goes before the session, because the dialog was given the session's
 * bare pointer. A last test opens no window and compares the resource files that describe the
 * qualities with the encoder presets.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qoServiceFake.h"
#include "qoServiceGlassKit.h"
#include "qoServiceSettingsGlass.h"
#include "eRukVocabulary.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

constexpr const char* kQuality = "glimova_settings_popup";
constexpr const char* kCamera = "glimova_camera_popup";
constexpr const char* kPath = "glimova_settings_path";
constexpr const char* kDescription = "glimova_settings_description";

// The description of a preset in one of the application's files.
std::string description_in(const char* file, const char* preset)
{
	zRecord root;
	// EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. A
	// file that fails to parse is reported here and the search still runs.
	EXPECT_EQ(zXML::ParseFile(zXML::kOptAttributes, &root, zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), 0);
	const zRecord* entry = root.FindChildByStrVariable(zStringID::ID("name"), preset, true, 2, zRecord::kMatchEqual);
	return entry != nullptr ? entry->AsCString("description", "<none>") : "<missing>";
}

// A null argument leaves its key out altogether, so the dialog meets an absent setting and falls
// back to its default, not an empty string.
zRecord settings_with(const char* path, const char* preset)
{
	zRecord settings;
	if (path != nullptr)
		settings.SetCString("save_to_disk_path", path);
	if (preset != nullptr)
		settings.SetCString("encoding_preset", preset);
	return settings;
}

class qoServiceSettingsTest : public qoServiceSessionFixture {
protected:
	void Open(const zRecord& settings, uint32_t documentType = qoDocument::kTypeService)
	{
		MakeSession(documentType);
		fWindow = std::make_unique<qoGlassWindow>(fPurse, fPhoenix, "glimova_settings_dialog_gui");
		fWindow->Embed(
			new qoServiceSettingsGlass(fPurse, fOwner.ObserverID(), 'setD', settings, fSession.get(), fServices));
	}
	// Destroying the window is what brings the reply, so the count is taken first. With one reply
	// already caught, this waits for a count of 2 and returns Reply(1), the one this close
	// produced.
	zRecord CloseForResult()
	{
		const size_t before = fOwner.Count();
		fWindow.reset();
		EXPECT_TRUE(fOwner.WaitFor(before + 1));
		return fOwner.Reply(before);
	}
	void Select(const char* popup, int32_t index)
	{
		fWindow->fSash->LockWrite();
		fWindow->Popup(popup)->SetInt32('sele', index, kNotifyAlways);
		fWindow->fSash->UnlockWrite();
		fWindow->Pump();
	}

	qoReplyCatcher fOwner;
};

}  // namespace

// Each edition shows the leading rows of the one kPresets table, 10 or 12 of them, in table order.
// A quality for the larger edition alone must therefore stay behind the first ten rows.
TEST_F(qoServiceSettingsTest, EditionGivesTheQualitiesAndTheirDescriptions)
{
	const struct {
		uint32_t type;
		size_t count;
		const char* file;
	} kCases[] = {
		{qoDocument::kTypeService, 10, "glimova_preset_settings.xml"},
		{qoDocument::kTypeServicePro, 12, "glimova_preset_settings_pro.xml"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.file);
		Open(zRecord(), c.type);
		const qoStrings titles = fWindow->Popup(kQuality)->Titles();
		ASSERT_EQ(titles.size(), c.count);
		for (size_t i = 0; i < c.count; i++)
			EXPECT_EQ(titles[i], qoServiceSettingsGlass::kPresets[i].title);
		EXPECT_EQ(fWindow->Popup(kQuality)->CurrentTitle(), "Standard SD Quality 4:3");
		EXPECT_EQ(fWindow->Title(kDescription), description_in(c.file, "glimova_encoder_std_sd_4_3"));
		Select(kQuality, int32_t(c.count) - 1);
		const char* last = qoServiceSettingsGlass::kPresets[c.count - 1].uniqueID;
		EXPECT_EQ(fWindow->Title(kDescription), description_in(c.file, last));
		const zRecord result = CloseForResult();
		EXPECT_STREQ(result.AsCString("encoding_preset", "<none>"), last);
		fSession.reset();
	}
}

TEST_F(qoServiceSettingsTest, SavingGivesThePathAndPresetAndCancellingNeither)
{
	Open(zRecord());
	EXPECT_EQ(fWindow->Text(kPath), "StreamRecording.f4v");
	// The command just asks for the window to close; the reply comes when CloseForResult destroys
	// it.
	fWindow->Command("cmd_glimova_save");
	EXPECT_TRUE(fWindow->CloseAsked());
	const zRecord saved = CloseForResult();
	EXPECT_STREQ(saved.AsCString("save_to_disk_path", "<none>"), "StreamRecording.f4v");
	EXPECT_STREQ(saved.AsCString("encoding_preset", "<none>"), "glimova_encoder_std_sd_4_3");
	fSession.reset();

	Open(settings_with("/srv/shows/evening.f4v", "glimova_encoder_best_sd_16_9"));
	EXPECT_EQ(fWindow->Popup(kQuality)->CurrentTitle(), "Best SD Quality 16:9");
	EXPECT_EQ(fWindow->Text(kPath), "/srv/shows/evening.f4v");
	fWindow->Type(kPath, "/srv/shows/late.f4v");
	fWindow->Command("cmd_cancel");
	EXPECT_TRUE(fWindow->CloseAsked());
	const zRecord cancelled = CloseForResult();
	// A cancelled dialog still replies, and the missing keys are how the owner tells it from a
	// save.
	EXPECT_EQ(cancelled.AsUInt32(kVarWhat, 0), uint32_t('DlgW'));
	EXPECT_FALSE(cancelled.ExistsName("save_to_disk_path"));
	EXPECT_FALSE(cancelled.ExistsName("encoding_preset"));
}

TEST_F(qoServiceSettingsTest, BrowseProposesTheCurrentFileAndTakesTheChosenOne)
{
	const struct {
		const char* path;
		const char* proposed;
		// A stored path is split at its last slash and the folder keeps that slash; with no stored
		// path there is no folder to propose.
		const char* folder;
		const char* chosen;  // null: the panel is cancelled
		const char* after;
	} kCases[] = {
		{nullptr, "StreamRecording.f4v", "<null>", "/srv/shows/new.f4v", "/srv/shows/new.f4v"},
		{"/srv/shows/evening.f4v", "evening.f4v", "/srv/shows/", nullptr, "/srv/shows/evening.f4v"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.proposed);
		Open(settings_with(c.path, nullptr));
		fWindow->Command("cmd_glimova_settings_browse");
		qoRecordingPanel* panel = qoRecordingPanel::gLast;
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->fDefaultName, c.proposed);
		EXPECT_EQ(panel->fFolder, c.folder);
		EXPECT_EQ(eFilePanelRecord::GetWhat(*panel->GetNotificationRecord()), uint32_t('brws'));
		ASSERT_EQ(panel->fFilters.ChildCount(), 1);
		EXPECT_STREQ(panel->fFilters.Child(0)->AsCString(kRukValue, "<none>"), "f4v");
		panel->Answer(c.chosen);
		fWindow->Pump();
		EXPECT_EQ(fWindow->Text(kPath), c.after);
		fWindow.reset();
		fSession.reset();
	}
}

TEST_F(qoServiceSettingsTest, CameraChangeAppliesAtOnceEvenWhenCancelled)
{
	fServices.AddCamera("cam-a", "Desk camera");
	// A camera without an ID is left out of the menu yet still takes up index 1, so the commands
	// below are numbered 0 and 2: the suffix is the index in the service's list and not the place
	// in the menu.
	fServices.AddCamera(nullptr, "Unnamed device");
	fServices.AddCamera("cam-c", "Room camera");
	fServices.fLive = "cam-c";
	Open(zRecord());
	fWindow->fSash->WindowShown(true);
	EXPECT_EQ(fServices.fRestores, 1) << "showing runs the live-input check";

	qoServiceFakePopup* cameras = fWindow->Popup(kCamera);
	EXPECT_EQ(cameras->Titles(), qoStrings({"Desk camera", "Room camera"}));
	EXPECT_EQ(cameras->Commands(), qoStrings({"cmd_glimova_chg_cam_0", "cmd_glimova_chg_cam_2"}));
	EXPECT_EQ(cameras->CurrentTitle(), "Room camera");
	// The defaults are the opposite of what is expected, so a missing check value fails both
	// lines.
	EXPECT_TRUE(cameras->CurrentItem()->AsBool('chk.', false));
	EXPECT_FALSE(cameras->fItems.Child(0)->AsBool('chk.', true));

	// Commands that must replace nothing: 2 is live already, 1 has no ID, 3 lies past the end, -1
	// and x are no index, and the last is not a camera command.
	for (const char* ignored : {"cmd_glimova_chg_cam_2", "cmd_glimova_chg_cam_1", "cmd_glimova_chg_cam_3",
			 "cmd_glimova_chg_cam_-1", "cmd_glimova_chg_cam_x", "cmd_glimova_chg_mic_0"})
		fWindow->Command(ignored);
	EXPECT_TRUE(fServices.fReplaced.empty());
	fWindow->Command("cmd_glimova_chg_cam_0");
	fWindow->Command("cmd_cancel");
	CloseForResult();
	EXPECT_EQ(fServices.fReplaced, qoStrings({"cam-a"}));
}

namespace {

// The "W x H" of the first video track at or below the record, "" when
// none has a size.
std::string encoded_size(const zRecord& record)
{
	if (record.ExistsID(zStringID::ID("mo_width")))
		return std::to_string(record.AsInt32("mo_width", 0)) + " x " + std::to_string(record.AsInt32("mo_height", 0));
	for (const zRecord* child : record.Children())
		if (std::string size = encoded_size(*child); !size.empty())
			return size;
	return "";
}

}  // namespace

// What the dialog tells of a quality is what its broadcast encodes: each
// description opens with the size its own encoder makes, which is the
// size of the application's encoder preset of that name.
TEST(qoServiceSettingsPresets, EveryDescriptionNamesTheSizeThePresetEncodes)
{
	zRecord shipped;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &shipped,
				  zTestPath("TESSARY_RESOURCES_DIR", "encoder_presets.xml").c_str()), 0);
	for (const char* file : {"glimova_preset_settings.xml", "glimova_preset_settings_pro.xml"}) {
		zRecord root;
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &root, zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), 0);
		for (const qoServiceSettingsGlass::Preset& preset : qoServiceSettingsGlass::kPresets) {
			SCOPED_TRACE(std::string(file) + " " + preset.uniqueID);
			const zRecord* entry =
				root.FindChildByStrVariable(zStringID::ID("name"), preset.uniqueID, true, 2, zRecord::kMatchEqual);
			if (entry == nullptr)
				continue;  // an edition without the quality
			const zRecord* encoder =
				shipped.FindChildByStrVariable(zStringID::ID("name"), preset.uniqueID, true, 2, zRecord::kMatchEqual);
			ASSERT_NE(encoder, nullptr);
			const std::string size = encoded_size(*encoder);
			EXPECT_EQ(encoded_size(*entry), size);
			// Taking one character more than the size checks the comma too: for "640 x 480" it
			// compares 10 characters, and a text that began "640 x 4800" would fail.
			EXPECT_EQ(std::string(entry->AsCString("description", "")).substr(0, size.size() + 1), size + ",");
		}
	}
}
