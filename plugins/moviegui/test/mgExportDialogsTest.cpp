/*
 * Checks the MPEG-4 audio and packetizer dialogs, by themselves and as the editor uses them. A
 * dialog glass is opened in an mgTestWindow over its description, gets commands and variable
 * changes, and is asked for its result record. For the way back, a result or a hand-made answer
 * goes to the editor's WindowModalCustom_Response, and WriteSettingsTo shows what the editor took
 * from it. The last test opens no window: it collects text keys and looks them up in the English
 * resources.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "mgAACParameters.h"
#include "mgCodecCatalogue.h"
#include "mgEditorTestSupport.h"
#include "mgExportDialogs.h"
#include "mgExportGlass.h"
#include "mgHex.h"
#include "mgPresetRecord.h"
#include "moMediaKeys.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

using Strings = std::vector<std::string>;

// The dimmed items' titles of a popup.
Strings dimmed(mgFakePopup* popup)
{
	// Titles keep the menu's order, so front() in the tests is the topmost dimmed item.
	Strings out;
	for (zRecord* item : popup->fItems.Children()) {
		if (eMenuRecord(*item).IsDimmed(false))
			out.push_back(item->AsCString(kTovarTitle, ""));
	}
	return out;
}

// Builds what the MPEG-4 dialog is opened with. The bit rate in kbit/s travels under
// kMoBitsPerSample: 128 there shows as "128 kbits/s". The quality 0x40 shows as
// "mp4a_quality_medium".
zRecord media(int32_t rate, int32_t kbps, int32_t channels)
{
	zRecord record;
	record.SetInt32(kMoSampleRate, rate);
	record.SetInt32(kMoBitsPerSample, kbps);
	record.SetInt32(kMoChannels, channels);
	record.SetInt32(mgConfigMPEG4DialogGlass::kQuality, 0x40);
	return record;
}

class mgDialogTest : public ::testing::Test {
protected:
	void OpenMPEG4(const zRecord& record)
	{
		// The old window goes first. Left to the assignment below, it would be destroyed after the
		// new one was built, and its destructor would empty the dialog list under the new window.
		fWindow.reset();
		fMPEG4 = new mgConfigMPEG4DialogGlass(fPurse, 0, record);
		fWindow = std::make_unique<mgTestWindow>(fPurse, "quicktime_gui_mp4a.xml", "config_mp4a_dialog", fMPEG4);
	}
	std::unique_ptr<zRecord> Result(eDialogGlass* glass) { return std::unique_ptr<zRecord>(glass->BuildResultRecord()); }

	ePurse fPurse;
	// Declared after fPurse and so destroyed before it, while the purse its views were made with
	// still exists.
	std::unique_ptr<mgTestWindow> fWindow;
	mgConfigMPEG4DialogGlass* fMPEG4 = nullptr;
};

}  // namespace

TEST_F(mgDialogTest, TheMPEG4TablesDimWhatDoesNotGoTogether)
{
	OpenMPEG4(media(48000, 128, 2));
	// No row for 48000: no bit rate is dimmed; 128 kbit/s allows 22050 up.
	EXPECT_EQ(dimmed(fWindow->Popup("config_mp4_bit_rate")), Strings{});
	EXPECT_EQ(dimmed(fWindow->Popup("config_mp4_sample_rate")),
		(Strings{"8.000 kHz", "11.025 kHz", "12.000 kHz", "16.000 kHz"}));
	EXPECT_EQ(fWindow->Popup("config_mp4_bit_rate")->CurrentTitle(), "128 kbits/s");
	EXPECT_EQ(fWindow->Popup("config_mp4_quality")->CurrentTitle(), "mp4a_quality_medium");

	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_samplerate_8000"));
	EXPECT_EQ(fWindow->Popup("config_mp4_sample_rate")->CurrentTitle(), "8.000 kHz");
	// Stereo lists 21 bit rates. Seven are allowed at 8000 Hz, which leaves 14 dimmed, and 56
	// comes first among them because the allowed ones are the lowest.
	const Strings bitRates = dimmed(fWindow->Popup("config_mp4_bit_rate"));
	EXPECT_EQ(bitRates.front(), "56 kbits/s");  // stereo at 8000 Hz: 16 to 48
	EXPECT_EQ(bitRates.size(), 21u - 7u);  // all but 16, 20, 24, 28, 32, 40 and 48
	// Mono has tables of its own.
	OpenMPEG4(media(44100, 24, 1));
	EXPECT_EQ(dimmed(fWindow->Popup("config_mp4_bit_rate")).front(), "8 kbits/s");
	EXPECT_EQ(fWindow->Popup("config_mp4_bit_rate")->Titles().front(), "8 kbits/s");
}

TEST_F(mgDialogTest, TheMPEG4CommandsAndAnswer)
{
	OpenMPEG4(media(44100, 128, 2));
	// The quality is read as hexadecimal and the bit rate as decimal: "60" gives 0x60, which is
	// the 96 expected below, and "96" gives 96 kbit/s.
	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_quality_60"));
	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_bitrate_96"));
	// True says that the command is the dialog's own, not that its value was usable; the bit rate
	// and sample rate in the result show that both bad values were dropped.
	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_bitrate_x"));      // changes nothing
	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_samplerate_-5"));  // nor this
	EXPECT_FALSE(fMPEG4->HandleCommand("cmd_other"));
	EXPECT_EQ(fWindow->Popup("config_mp4_quality")->CurrentTitle(), "mp4a_quality_high");
	std::unique_ptr<zRecord> result = Result(fMPEG4);
	ASSERT_NE(result, nullptr);
	// Button 1 is the answer as long as nothing cancelled the dialog; no confirming command was
	// sent here.
	EXPECT_EQ(result->AsInt32(kRukButton, 0), 1);
	ASSERT_EQ(result->ChildCount(), 1);
	EXPECT_EQ(result->Child(0)->AsInt32(mgConfigMPEG4DialogGlass::kQuality, 0), 96);
	EXPECT_EQ(result->Child(0)->AsInt32(kMoBitsPerSample, 0), 96);
	EXPECT_EQ(result->Child(0)->AsInt32(kMoSampleRate, 0), 44100);

	EXPECT_TRUE(fMPEG4->HandleCommand("cmd_cancel"));
	result = Result(fMPEG4);
	EXPECT_EQ(result->AsInt32(kRukButton, 0), 2);
	EXPECT_EQ(result->ChildCount(), 0);
}

// The editor asks for the MPEG-4 dialog with its parameters and takes the
// answer only with button 1 and a child.
TEST_F(mgDialogTest, TheEditorTakesTheMPEG4AnswerOnlyWhenConfirmed)
{
	zRecord preset("movie");
	auto* audio = new zRecord("track");
	audio->SetUInt32(kMoType, kMoTypeAudio);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, 44100);
	preset.AddChild(audio);
	auto* glass = new mgExportGlass(fPurse, preset, mgExportGlass::kOutputStream, mgExportGlass::kAspect4By3,
		mgCodecCatalogue::Fake());
	glass->SetResourceFolder(zTestPath("MOVIEGUI_RESOURCES_DIR"));
	mgTestWindow window(fPurse, "quicktime_gui.xml", "quicktime_gui", glass);
	// The click is a change of kRukClicks. SetInt pumps, so the dialog has been asked for by the
	// time it returns.
	window.SetInt("audio_options", kRukClicks, 1);
	ASSERT_EQ(mgKeptDialog::gAsked.size(), 1u);
	EXPECT_EQ(mgKeptDialog::gAsked[0].which, mgExportGlass::kMPEG4Audio);
	EXPECT_EQ(mgKeptDialog::gAsked[0].window, "dialog_alert");
	EXPECT_EQ(mgKeptDialog::gAsked[0].gui, "config_mp4a_dialog");
	EXPECT_TRUE(mgKeptDialog::gAsked[0].hadDescription);

	auto specific = [glass] {
		// Each call writes the settings anew and decodes the parameters from their hex text. Child
		// 1 is the audio track: the editor writes a video track first even though the preset has
		// none.
		zRecord written;
		glass->WriteSettingsTo(written);
		mgAACParameters read;
		std::vector<uint8_t> bytes;
		mgDecodeHex(written.Child(1)->AsCString(kMgSpecific, ""), &bytes);
		EXPECT_TRUE(mgAACParametersFromBytes(bytes.data(), bytes.size(), &read));
		return read;
	};
	// The preset names no bit rate, so 128 is the editor's own starting value.
	EXPECT_EQ(specific().bitRateKbps, 128);
	zRecord answer;
	// The test answers in the dialog's place, three times: button 2 with a child, button 1 without
	// one, and button 1 with one. Only the last moves 128 to 64. The first and last are the same
	// record with another button, so the button alone decides between them.
	answer.SetInt32(kRukButton, 2);
	answer.AddChild(new zRecord(media(44100, 64, 2)));
	glass->WindowModalCustom_Response(int32_t(mgExportGlass::kMPEG4Audio), answer);
	EXPECT_EQ(specific().bitRateKbps, 128);
	zRecord childless;
	childless.SetInt32(kRukButton, 1);
	glass->WindowModalCustom_Response(int32_t(mgExportGlass::kMPEG4Audio), childless);
	EXPECT_EQ(specific().bitRateKbps, 128);
	answer.SetInt32(kRukButton, 1);
	glass->WindowModalCustom_Response(int32_t(mgExportGlass::kMPEG4Audio), answer);
	EXPECT_EQ(specific().bitRateKbps, 64);
	EXPECT_EQ(specific().quality, 0x40);
}

// A packetizer chosen in the dialog goes into the written track; a new
// compressor forgets it but keeps the packet size.
TEST_F(mgDialogTest, APacketizerChoiceLandsInTheTrackUntilTheCodecChanges)
{
	zRecord preset("movie");
	auto* video = new zRecord("track");
	video->SetUInt32(kMoType, kMoTypeVideo);
	video->SetCString(kMoCodecName, "H.264");
	preset.AddChild(video);
	auto* glass = new mgExportGlass(fPurse, preset, mgExportGlass::kOutputStream, mgExportGlass::kAspect4By3,
		mgCodecCatalogue::Fake());
	glass->SetResourceFolder(zTestPath("MOVIEGUI_RESOURCES_DIR"));
	mgTestWindow window(fPurse, "quicktime_gui.xml", "quicktime_gui", glass);
	EXPECT_TRUE(glass->HandleCommand("cmd_video_packetizer"));
	ASSERT_EQ(mgKeptDialog::gAsked.size(), 1u);
	EXPECT_EQ(mgKeptDialog::gAsked[0].which, mgExportGlass::kVideoPacketizer);
	EXPECT_EQ(mgKeptDialog::gAsked[0].gui, "test_gui");
	// No audio track held: no dialog.
	EXPECT_TRUE(glass->HandleCommand("cmd_audio_packetizer"));
	EXPECT_EQ(mgKeptDialog::gAsked.size(), 1u);

	// The dialog lists the H.264 packetizers with the default packet size.
	auto* dialog = static_cast<mgPacketizerDialogGlass*>(mgKeptDialog::gAsked[0].glass.release());
	{
		// The glass was released from gAsked because this window takes it; held there too, it
		// would be deleted twice. When the scope ends, the window's destructor empties gAsked, the
		// outer window's entries included.
		mgTestWindow dialogWindow(fPurse, "quicktime_gui_packetizer.xml", "test_gui", dialog);
		EXPECT_EQ(dialogWindow.Popup("qt_packetizers")->fItems.ChildCount(), 2);
		EXPECT_EQ(dialogWindow.Text("qt_packet_size"), "1438");
		dialogWindow.SetInt("qt_packetizers", kRukSelected, 1);
		dialogWindow.Set("qt_packet_size", kRukText, "1200");
		EXPECT_TRUE(dialog->HandleCommand("cmd_okay"));
		std::unique_ptr<zRecord> result(dialog->BuildResultRecord());
		EXPECT_EQ(result->AsUInt32(kMgPacketizer4CC, 0), uint32_t('h26s'));
		EXPECT_EQ(result->AsInt32(kMgMaxPacketSize, 0), 1200);
		glass->WindowModalCustom_Response(int32_t(mgExportGlass::kVideoPacketizer), *result);
		// Cancelling after okay leaves both keys out of the result instead of setting them to
		// zero.
		EXPECT_TRUE(dialog->HandleCommand("cmd_cancel"));
		std::unique_ptr<zRecord> cancelled(dialog->BuildResultRecord());
		EXPECT_FALSE(cancelled->ExistsName(kMgPacketizer4CC));
		EXPECT_FALSE(cancelled->ExistsName(kMgMaxPacketSize));
	}
	zRecord written;
	glass->WriteSettingsTo(written);
	EXPECT_EQ(written.Child(0)->AsUInt32(kMgPacketizer4CC, 0), uint32_t('h26s'));
	EXPECT_EQ(written.Child(0)->AsInt32(kMgMaxPacketSize, 0), 1200);

	window.SetInt("video_compressor_popup", kRukSelected, 1);  // MPEG-4 Video
	zRecord after;
	glass->WriteSettingsTo(after);
	EXPECT_FALSE(after.Child(0)->ExistsName(kMgPacketizer4CC));
	EXPECT_EQ(after.Child(0)->AsInt32(kMgMaxPacketSize, 0), 1200);
}

// Every title of the three descriptions and every text the editors look
// up has its English text in the application's resources; the buttons'
// "dialog_ok" and "dialog_cancel" are the GUI framework's.
TEST(mgExportTexts, EveryKeyHasItsEnglishText)
{
	std::set<std::string> english;
	for (const char* file : {"patois_moviegui_en.xml", "patois_common_en.xml"}) {
		zRecord texts;
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts, zString(zTestPath("APP_RESOURCES_DIR", file).c_str())), 0);
		// The file's children are languages and their children the texts, whose key is the
		// element's tag.
		for (const zRecord* language : texts.Children()) {
			for (const zRecord* text : language->Children())
				english.insert(text->AsCString(kVarXMLTag, ""));
		}
	}
	// The descriptions' titles are added below; a text that only code looks up has to be listed
	// here to be checked.
	std::vector<std::string> keys = {"enc_profile_baseline", "enc_profile_main", "lock_to_aspect_169", "enc_4_grays",
		"enc_4_colors", "enc_16_grays", "enc_16_colors", "enc_256_grays", "enc_256_colors", "enc_thousands_of_colors",
		"enc_millions_of_colors", "enc_millions_of_colors_plus", "enc_color", "mp4a_quality_low",
		"mp4a_quality_medium", "mp4a_quality_high", "mp4a_quality_best", "dest_mode_announce", "dest_mode_builtin",
		"dest_mode_unicast", "dest_mode_multicast", "dest_mode_archive", "export_file_help", "export_file_incre_help"};
	// A std::function, as the lambda calls itself to reach titles at any depth.
	std::function<void(const zRecord&)> titles = [&](const zRecord& record) {
		for (const char* key : {"title"}) {
			const char* text = record.AsCString(key, nullptr);
			if (text != nullptr && std::strcmp(text, "x") != 0 && std::strncmp(text, "dialog_", 7) != 0)
				keys.push_back(text);
		}
		for (const zRecord* child : record.Children())
			titles(*child);
	};
	for (const char* file :
		{"quicktime_gui.xml", "quicktime_gui_packetizer.xml", "quicktime_gui_mp4a.xml", "quicktime_gui_dest.xml"}) {
		zRecord description;
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &description,
			zString(zTestPath("MOVIEGUI_RESOURCES_DIR", file).c_str())), 0);
		titles(description);
	}
	for (const std::string& key : keys)
		EXPECT_EQ(english.count(key), 1u) << key;
}
