/*
 * Checks the popups that list shot sources and live devices, and the commands their items send. A
 * test sets up media, capture devices and a selected shot, sends a command to the window, then
 * reads back the popup's menu, the shot's sources or the switcher's commands. Numbers at the end
 * of a command are asset ids for a shot's picture or sound, but positions in the last shown list
 * for a device. The popup must therefore be opened before a device is chosen. The last test
 * follows files from the panel to new shots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eFilePanel.h"
#include "eWindow.h"
#include "qoServiceMainGlassKit.h"

namespace {

// The shot source popups and their commands on a service document with
// media of the fake molds.
class qoServiceMainSourcesTest : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		qoServiceRecordingDialog::gAsked.clear();
		Open();
		fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);  // the criteria in the resources
	}
	// A song is media without a picture size, given one audio track by a second update that names
	// just that key.
	int32_t AddSong(const char* name)
	{
		const int32_t id = AddMedia(name, 0, 0, true);
		zRecord update;
		update.SetInt32(kKeyAudioTracks, 1);
		Assets()->UpdateAsset(id, update);
		return id;
	}
	// The popup's shown menu and its selected item's title.
	struct Shown {
		qoStrings titles;
		std::string selected;
		std::vector<bool> dimmed;
	};
	// Sends the command and copies the resulting menu into plain values, so the result stays as it
	// was when a later command shows the popup again.
	Shown Pop(const char* command, const char* view)
	{
		fWindow->Command(command);
		qoServiceFakePopup* popup = fWindow->Popup(view);
		Shown shown;
		eMenuRecord menu(popup->fShown);
		for (int32_t i = 0; i < popup->fShown.ChildCount(); i++) {
			shown.titles.push_back(menu.Item_Title(i, ""));
			shown.dimmed.push_back(menu.Item_Dimmed(i, false));
		}
		// The default of -2 keeps a missing selection apart from -1, which means that no item is
		// selected. Missing or out of range values come out as "<bad -2>" and the like, so a
		// failed comparison shows the number.
		const int32_t index = popup->AsInt32(kRukSelected, -2);
		shown.selected = index == -1 ? "<none>" : index >= 0 && index < int32_t(shown.titles.size())
														 ? shown.titles[size_t(index)]
														 : "<bad " + std::to_string(index) + ">";
		return shown;
	}
	// Makes the shot the selected one as well, since the popups and the change commands work on
	// the selection. A source of 0 means none.
	int32_t Shot(int32_t picture, int32_t sound)
	{
		const int32_t shot = NewServiceShot();
		set_shot_sources(fSession.get(), shot, {picture, 0, sound});
		fSelected = shot;
		return shot;
	}
	// The capture asset and the model's camera share one unique ID, and that match is what makes
	// the asset the live camera. Adding the capture alone, as a later test does for "cam-2",
	// leaves the live camera unchanged.
	int32_t LiveCamera(const char* uniqueID)
	{
		const int32_t camera = AddCapture(uniqueID, "video");
		Model()->SetCameraUniqueId(uniqueID);
		return camera;
	}
	int32_t LiveMicrophone(const char* uniqueID)
	{
		const int32_t microphone = AddCapture(uniqueID, "audio");
		Model()->SetMicUniqueId(uniqueID);
		return microphone;
	}
};

}  // namespace

TEST_F(qoServiceMainSourcesTest, WithoutASelectedShotThePopupsOnlyAlert)
{
	// Clearing in the loop lets each command be held to exactly one alert.
	for (const char* command : {"cmd_glimova_modify_picture", "cmd_glimova_modify_sound"}) {
		qoServiceRecordingDialog::gAsked.clear();
		fWindow->Command(command);
		ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
		EXPECT_STREQ(qoServiceRecordingDialog::gAsked[0].options.message, "Please first select a shot");
	}
	EXPECT_EQ(fWindow->Popup("glimova_modify_picture")->fPopUps, 0);
	EXPECT_EQ(fWindow->Popup("glimova_modify_sound")->fPopUps, 0);
}

// The item selected is the shot's source: fixed items for none and the
// live device, the listed asset's after them.
TEST_F(qoServiceMainSourcesTest, ThePopupsSelectTheShotsSource)
{
	const int32_t camera = LiveCamera("cam-1");
	const int32_t clip = AddMedia("clip", 640, 480, true);
	const int32_t song = AddSong("song");
	struct Case {
		const char* command;
		const char* view;
		int32_t picture, sound;
		const char* selected;
	} cases[] = {
		{"cmd_glimova_modify_picture", "glimova_modify_picture", 0, 0, "No Picture"},
		{"cmd_glimova_modify_picture", "glimova_modify_picture", camera, 0, "Live Input Camera"},
		{"cmd_glimova_modify_picture", "glimova_modify_picture", clip, 0, "clip"},
		{"cmd_glimova_modify_sound", "glimova_modify_sound", 0, 0, "No Sound"},
		{"cmd_glimova_modify_sound", "glimova_modify_sound", 0, song, "song"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.selected);
		Shot(c.picture, c.sound);
		const Shown shown = Pop(c.command, c.view);
		EXPECT_EQ(shown.selected, c.selected) << testing::PrintToString(shown.titles);
	}
	// The selected shot is still that of the last case, with no picture and the song as sound. The
	// first five items are fixed, and the listed assets come after them.
	const Shown picture = Pop("cmd_glimova_modify_picture", "glimova_modify_picture");
	EXPECT_EQ(qoStrings(picture.titles.begin(), picture.titles.begin() + 5),
		(qoStrings{"Open Video File...", "Open Image File...", "---", "No Picture", "Live Input Camera"}));
	EXPECT_FALSE(picture.dimmed[4]);
	const Shown sound = Pop("cmd_glimova_modify_sound", "glimova_modify_sound");
	EXPECT_EQ(sound.titles, (qoStrings{"Open Audio File...", "---", "No Sound", "Live Input Microphone", "song"}));
	EXPECT_TRUE(sound.dimmed[3]);  // no live microphone
}

TEST_F(qoServiceMainSourcesTest, ChangingThePictureKeepsTheSoundAndTakesTheShot)
{
	const int32_t clip = AddMedia("clip", 640, 480, false);
	const int32_t song = AddSong("song");
	const int32_t shot = Shot(clip, song);
	// The number is the asset id of the new source, and 0 takes the source away.
	fWindow->Command("cmd_glimova_chg_pict_0");
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, 0);
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).sound, song);
	// With the picture gone the shot is named after the source it has left, the song.
	EXPECT_EQ(asset_name(fSession.get(), shot), zString("song"));
	EXPECT_EQ(fWindow->LastCommand(), "cmd_switch_go");
	// Forgotten so that the same command seen at the end can only come from a later step.
	fWindow->ForgetCommand();

	fWindow->Command(("cmd_glimova_chg_snd_" + std::to_string(0)).c_str());
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).sound, 0);
	fWindow->Command(("cmd_glimova_chg_pict_" + std::to_string(clip)).c_str());
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, clip);

	// Without a shot, or with no number, only the take.
	fWindow->ForgetCommand();
	// The whole ending must be a number: "12x" is not read as 12, so the picture stays the clip
	// while the take still goes out.
	fWindow->Command("cmd_glimova_chg_pict_12x");
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, clip);
	EXPECT_EQ(fWindow->LastCommand(), "cmd_switch_go");
}

TEST_F(qoServiceMainSourcesTest, TheLiveInputPopupDimsTheDevicesWhileOutputsRun)
{
	LiveCamera("cam-1");
	LiveMicrophone("mic-1");
	struct Case {
		OutputStates::State network;
		bool dimmed;
	} cases[] = {{OutputStates::State::kIdle, false}, {OutputStates::State::kRunning, true}};
	for (const Case& c : cases) {
		fOutputs.fNetwork = c.network;
		const Shown shown = Pop("cmd_glimova_live_input", "glimova_live_input");
		EXPECT_EQ(shown.titles,
			(qoStrings{"Add Live Shot", "---", "cam-1", "---", "Camera Aspect Ratio", "---", "mic-1"}));
		// Positions count the separators too: 0 is the add item, 2 the camera and 6 the
		// microphone. Adding a live shot stays possible while a broadcast runs, but switching
		// devices does not.
		EXPECT_FALSE(shown.dimmed[0]);
		EXPECT_EQ(shown.dimmed[2], c.dimmed);
		EXPECT_EQ(shown.dimmed[6], c.dimmed);
		EXPECT_EQ(shown.selected, "<none>");
	}
}

TEST_F(qoServiceMainSourcesTest, TheCameraShapeIsCheckedAndSet)
{
	const int32_t camera = LiveCamera("cam-1");
	// The two numbers in the command become the camera's stored shape, and 0,0 stands for square
	// pixels. The last two cases have three numbers and one number, so they change nothing and
	// still find the 0,0 of the case before; the order of the cases matters.
	struct Case {
		const char* command;
		int32_t width, height;
		const char* checked;
	} cases[] = {
		{"cmd_glimova_chg_cam_ar:768,576", 768, 576, "Standard (4:3)"},
		{"cmd_glimova_chg_cam_ar:1024,576", 1024, 576, "Widescreen (16:9)"},
		{"cmd_glimova_chg_cam_ar:0,0", 0, 0, "Square Pixels (Web Cam)"},
		{"cmd_glimova_chg_cam_ar:640,480,1", 0, 0, "Square Pixels (Web Cam)"},  // left as it was
		{"cmd_glimova_chg_cam_ar:640", 0, 0, "Square Pixels (Web Cam)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		fWindow->Command(c.command);
		zRecord asset;
		Assets()->GetAsset(camera, &asset);
		EXPECT_EQ(asset.AsInt32('sqPw', 0), c.width);
		EXPECT_EQ(asset.AsInt32('sqPh', 0), c.height);
		// The popup is shown again because its menu is built from the asset's shape at that
		// moment.
		fWindow->Command("cmd_glimova_live_input");
		const zRecord& shown = fWindow->Popup("glimova_live_input")->fShown;
		const zRecord* shapes = shown.Child(4);
		ASSERT_NE(shapes, nullptr);
		// Joins the titles of the checked items, so two checks at once fail the comparison just as
		// none would.
		std::string checked;
		for (int32_t i = 0; i < shapes->ChildCount(); i++) {
			// eMenuRecord takes a record it could change, hence the cast; here it is just read.
			if (eMenuRecord(*const_cast<zRecord*>(shapes)).Item_Checked(i, false))
				checked += eMenuRecord(*const_cast<zRecord*>(shapes)).Item_Title(i, "");
		}
		EXPECT_EQ(checked, c.checked);
	}
}

TEST_F(qoServiceMainSourcesTest, ADeviceChoiceReplacesTheLiveCameraEverywhere)
{
	const int32_t first = LiveCamera("cam-1");
	const int32_t second = AddCapture("cam-2", "video");
	const int32_t shot = Shot(first, 0);
	fWindow->Command("cmd_glimova_live_input");  // the sources the items count

	// The number is a position in the camera list, 0 for "cam-1" and 1 for "cam-2". Positions 7
	// and -1 are out of range and there is no microphone 0, so those cases keep the first camera.
	// The one that does change it comes last, as nothing puts the first camera back.
	struct Case {
		const char* command;
		int32_t picture;
	} cases[] = {{"cmd_glimova_chg_cam_7", first}, {"cmd_glimova_chg_cam_-1", first}, {"cmd_glimova_chg_mic_0", first},
		{"cmd_glimova_chg_cam_1", second}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		fSwitcher->fCommands.clear();
		fWindow->Command(c.command);
		Deliver();
		EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, c.picture);
		// The list was cleared before the command, so this shows exactly one take for each choice,
		// even one that changes nothing.
		EXPECT_EQ(fSwitcher->fCommands, (qoStrings{"cmd_switch_go"}));
	}
	// The choice changes both the live camera itself and the picture of the shot that was already
	// using the old one.
	EXPECT_EQ(live_camera_asset(fSession.get()), second);
}

TEST_F(qoServiceMainSourcesTest, ALiveShotShowsTheLiveDevices)
{
	const int32_t camera = LiveCamera("cam-1");
	const int32_t microphone = LiveMicrophone("mic-1");
	// Cleared so that the dirty flag checked below comes from adding the shot and not from the
	// setup.
	Document()->SetDirty(false);
	const int32_t before = Document()->LayerShotCount('norm');
	fWindow->Command("cmd_add_live_shot");
	EXPECT_EQ(Document()->LayerShotCount('norm'), before + 1);
	EXPECT_TRUE(Document()->IsDirty());
	// The command gives back no id, so the new shot is found by its picture: the asset whose
	// picture source is the live camera. If none matches this stays 0 and the assertion stops the
	// test.
	int32_t shot = 0;
	for (int32_t i = 0; i < Assets()->AssetCount(0); i++) {
		const int32_t id = Assets()->AssetIdAt(i, 0);
		if (get_shot_sources(fSession.get(), id).picture == camera)
			shot = id;
	}
	ASSERT_NE(shot, 0);
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).sound, microphone);
}

// The file panels: filters and kind asked for, then the answer.
TEST_F(qoServiceMainSourcesTest, ThreeFilesMakeThreeShotsInNameOrder)
{
	const int32_t before = Document()->LayerShotCount('norm');
	fWindow->Command("cmd_glimova_add_image");
	eFilePanel* panel = qoRecordingPanel::gLast;
	ASSERT_NE(panel, nullptr);
	ASSERT_TRUE(panel->IsPanelOpen());
	zRecord* answer = panel->GetNotificationRecord();
	// The panel carries its notification record from the start, with the kind 'imgP' already in
	// it. The test adds the files and the folder to that same record, as the user's answer.
	EXPECT_EQ(answer->AsUInt32(kVarWhat, 0), uint32_t('imgP'));
	EXPECT_EQ(eFilePanelRecord::GetOptions(*answer), 1u);
	EXPECT_EQ(panel->Filters().ChildCount(), 8);
	// Given out of name order, so that the sorted result cannot come from the order of the files.
	for (const char* file : {"/media/c.png", "/media/a.png", "/media/b.png"})
		eFilePanelRecord::AppendFile(*answer, file);
	eFilePanelRecord::SetLocation(*answer, "/media");
	static_cast<qoRecordingPanel*>(panel)->Finish(eFilePanelRecord::kOpen);
	// Finishing the panel does not make the shots by itself; the window has to be pumped for the
	// answer to be handled.
	fWindow->Pump();
	EXPECT_EQ(Document()->LayerShotCount('norm'), before + 3);
	qoStrings names;
	for (int32_t i = 0; i < Assets()->AssetCount(0); i++) {
		const zString name = asset_name(fSession.get(), Assets()->AssetIdAt(i, 0));
		if (std::string(name.String()).find(".png") != std::string::npos)
			names.push_back(name.String());
	}
	// The asset list holds shots as well as media, so three files give six names: each file's
	// asset and its shot have the same name.
	EXPECT_EQ(names, (qoStrings{"a.png", "a.png", "b.png", "b.png", "c.png", "c.png"}));
	zRecord information;
	// The folder of the answer is kept in the window's information as the default folder for image
	// imports.
	fGlass->GetWindowInformation(information);
	EXPECT_STREQ(information.AsCString("import_images_default_dir", ""), "/media");
}
