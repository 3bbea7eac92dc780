// The destination editor on a window of "quicktime_gui_dest.xml", offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "clTovar.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "mgDestination.h"
#include "mgDestinationGlass.h"
#include "mgEditorTestSupport.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// Indexed by mode: ShownPage() returns the index of the visible page as the mode, so the names
// have to stay in the order of the kMgMode values.
const char* const kPages[kMgModeCount] = {
	"enc_announce_page", "enc_builtin_server", "enc_unicast_page", "enc_multicast_page", "archive_group",
};

// Builds the record through the accessor, which writes into it. A transport of 0 leaves the key
// out altogether, as a disk file has none.
zRecord output_of(int32_t type, int32_t transport)
{
	zRecord output;
	moOutputAccessor accessor(output);
	accessor.SetOutputEnabled(true);
	accessor.SetOutputType(type);
	if (transport != 0)
		accessor.SetStreamingTransport(transport);
	return output;
}

// Texts the checked formatter must tame, as a translation could give them.
void load_texts(const char* fileHelp, const char* incrementHelp)
{
	// The texts are pasted into XML attributes unescaped, so they must not hold quotes, ampersands
	// or angle brackets. A failed ASSERT returns from this helper only, and the calling test goes
	// on.
	const std::string xml = std::string("<patois><language id=\"en\"><export_file_help s=\"") + fileHelp +
		"\"/><export_file_incre_help s=\"" + incrementHelp + "\"/></language></patois>";
	zRecord texts;
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &texts, xml.c_str(), int32_t(xml.size())), 0);
	ePatois::Default()->Load(*texts.Child(0));
}

// Puts a real destination editor in a test window with a fake host. Tests act through the window's
// views or through UpdateFormat(), then compare what is on screen with the record Written()
// returns and with the calls and changes counted in fHelper.
class mgDestinationGlassTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The built-in server's address, whatever interfaces the machine has.
		setenv(kMgInterfaceSetting, "lo", 1);
		fGlass = new mgDestinationGlass(fPurse, fHelper, 6);
		fWindow = std::make_unique<mgTestWindow>(fPurse, "quicktime_gui_dest.xml", "qt_destination_parent_view",
			fGlass);
	}
	void TearDown() override
	{
		// The window goes first, while the interface setting and the helper the editor refers to
		// still exist. After this fGlass must not be used, since the editor belonged to the
		// window.
		fWindow.reset();
		unsetenv(kMgInterfaceSetting);
	}
	zRecord Written()
	{
		zRecord out;
		fGlass->WriteSettingsTo(out);
		return out;
	}
	int32_t ShownPage()
	{
		// The loop does not stop at the first visible page, so that a second one left showing is
		// reported. With no page visible the result stays -1, which matches no mode.
		int32_t shown = -1;
		for (int32_t mode = 0; mode < kMgModeCount; mode++) {
			if (fWindow->Visible(kPages[mode])) {
				EXPECT_EQ(shown, -1) << "two pages shown";
				shown = mode;
			}
		}
		return shown;
	}
	int32_t Mode() { return fWindow->View("output_mode")->AsInt32(kRukSelected, -1); }

	ePurse fPurse;
	mgFakeHelper fHelper;
	mgDestinationGlass* fGlass = nullptr;  // the window's
	std::unique_ptr<mgTestWindow> fWindow;
};

TEST(mgDestinationRules, SDPEndingIsEnsured)
{
	// Only the last ending is replaced, so "a.b.c" becomes "a.b.sdp". A name with ".sdp" further
	// inside, such as "x.sdp.old", is left as it is, and an empty name becomes the bare ending.
	const struct {
		const char* name;
		const char* result;
	} cases[] = {
		{"live", "live.sdp"},
		{"live.mov", "live.sdp"},
		{"a.b.c", "a.b.sdp"},
		{"x.sdp.old", "x.sdp.old"},
		{"studio", "studio.sdp"},
		{"", ".sdp"},
	};
	for (const auto& each : cases)
		EXPECT_EQ(mgEnsureSDPExtension(each.name), each.result) << each.name;
}

// Every address a studio may draw is a multicast group outside the two
// control blocks, and two generators seeded apart draw apart.
TEST(mgDestinationRules, MulticastAddressesAreInRangeAndDifferPerRun)
{
	mgMulticastAddresses first;
	mgMulticastAddresses second;
	std::set<std::string> drawn;
	int32_t same = 0;
	for (int i = 0; i < 10000; i++) {
		const std::string address = first.Next();
		drawn.insert(address);
		// Counts draws where both generators give the same address at the same step. Two
		// generators with one seed would agree in all 10000.
		same += address == second.Next();
		int a = -1, b = -1, c = -1, d = -1;
		ASSERT_EQ(std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d), 4) << address;
		ASSERT_TRUE(a >= 224 && a <= 238 && b >= 0 && b <= 254 && c >= 0 && c <= 254 && d >= 1 && d <= 254) << address;
		// Leaves out 224.0.0.x and 224.0.1.x, the local and internetwork control blocks.
		ASSERT_FALSE(a == 224 && b == 0 && (c == 0 || c == 1)) << address;
	}
	// The ranges above allow about 248 million addresses (15 x 255 x 255 x 254), so an even draw
	// of 10000 should hardly ever repeat or coincide. The limits leave room for chance but fail on
	// a poor or shared seed.
	EXPECT_LT(same, 10);
	EXPECT_GT(drawn.size(), 9900u);
}

// The defaults of the two output types: a stream announced from this
// computer's address, a numbered movie file in the user's Videos folder.
TEST(mgDestinationRules, DefaultsOfAStreamAndAFile)
{
	eTestFolder folder;
	// The Videos folder is looked up in user-dirs.dirs under XDG_CONFIG_HOME. Pointing both at the
	// test folder before GetDefaults() keeps the expected path independent of the user's own
	// settings.
	folder.Write("config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + (folder / "Clips") + "\"\n");
	setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
	setenv(kMgInterfaceSetting, "lo", 1);
	zRecord file;
	mgDestinationGlass::GetDefaults(file, kMoOutputDiskFile);
	const moOutputAccessor movie(file);
	EXPECT_EQ(movie.OutputType(), kMoOutputDiskFile);
	EXPECT_TRUE(movie.OutputEnabled());
	EXPECT_TRUE(movie.AutoIncrementFileName());
	EXPECT_EQ(std::string(movie.URL()), folder / "Clips/MyStream.mov");
	zRecord stream;
	mgDestinationGlass::GetDefaults(stream, kMoOutputNetworkStream);
	const moOutputAccessor announce(stream);
	EXPECT_EQ(announce.StreamingTransport(), kMoTransportAnnounce);
	EXPECT_STREQ(announce.URL(), "127.0.0.1");
	EXPECT_STREQ(announce.LocationOnServer(), "my_stream.sdp");
	EXPECT_STRNE(announce.MulticastVideoAddress(), announce.MulticastAudioAddress());
	// Ports and time to live are left out of the default record. The editor fills in its own
	// values for missing keys, 5434, 5432 and 15, as the next test shows.
	for (zVarID key : {kMoOutVideoDataPort, kMoOutAudioDataPort, kMoMulticastTTL})
		EXPECT_FALSE(stream.ExistsID(key)) << key;
	unsetenv(kMgInterfaceSetting);
}

TEST_F(mgDestinationGlassTest, OpensOnTheStreamDefaultsInAnnounceMode)
{
	EXPECT_EQ(Mode(), kMgModeAnnounce);
	EXPECT_EQ(ShownPage(), kMgModeAnnounce);
	EXPECT_EQ(fWindow->Text("output_file_name"), "my_stream.sdp");
	EXPECT_EQ(fWindow->Text("output_host_name"), "127.0.0.1");
	// The unicast and multicast pages have port fields of their own, and both pairs must start
	// from the same defaults.
	for (const char* port : {"enc_video_port", "output_multi_address_v_port"})
		EXPECT_EQ(fWindow->Text(port), "5434");
	for (const char* port : {"enc_audio_port", "output_multi_address_a_port"})
		EXPECT_EQ(fWindow->Text(port), "5432");
	EXPECT_EQ(fWindow->Text("output_multi_ttl"), "15");
	EXPECT_NE(fWindow->Text("output_multi_address_video"), fWindow->Text("output_multi_address_audio"));
	EXPECT_TRUE(fWindow->On("output_auto_increment"));
	EXPECT_TRUE(fWindow->View("output_password")->AsBool(kRukPassword, false));

	// Announce writes no ports; unicast writes the defaults shown.
	zRecord announce = Written();
	EXPECT_FALSE(announce.ExistsID(kMoOutVideoDataPort));
	EXPECT_FALSE(announce.ExistsID(kMoOutAudioDataPort));
	EXPECT_STREQ(moOutputAccessor(announce).LocationOnServer(), "my_stream.sdp");
	// Only the mode changes here and no port is typed, so the ports written next come from the
	// values the page already showed.
	fWindow->SetInt("output_mode", kRukSelected, kMgModeUnicast);
	zRecord unicast = Written();
	EXPECT_EQ(unicast.AsInt32(kMoOutVideoDataPort, 0), 5434);
	EXPECT_EQ(unicast.AsInt32(kMoOutAudioDataPort, 0), 5432);
	EXPECT_GT(fHelper.fChanges, 0);
}

TEST_F(mgDestinationGlassTest, ModesAndRecordsBothWays)
{
	// Announce over UDP and over TCP share one page, and the transport tells them apart. The last
	// row has a transport that fits no mode, 5: the editor falls back to the announce page and
	// writes plain announce, not the 5 it was given.
	const struct {
		int32_t type;
		int32_t transport;
		int32_t mode;
		int32_t writtenTransport;  // 0: none written
	} cases[] = {
		{kMoOutputNetworkStream, kMoTransportAnnounce, kMgModeAnnounce, kMoTransportAnnounce},
		{kMoOutputNetworkStream, kMoTransportAnnounceTCP, kMgModeAnnounce, kMoTransportAnnounceTCP},
		{kMoOutputNetworkStream, kMoTransportBuiltInServer, kMgModeBuiltIn, kMoTransportBuiltInServer},
		{kMoOutputNetworkStream, kMoTransportUnicast, kMgModeUnicast, kMoTransportUnicast},
		{kMoOutputNetworkStream, kMoTransportMulticast, kMgModeMulticast, kMoTransportMulticast},
		{kMoOutputDiskFile, 0, kMgModeArchive, 0},
		{kMoOutputNetworkStream, 5, kMgModeAnnounce, kMoTransportAnnounce},
	};
	for (const auto& each : cases) {
		SCOPED_TRACE(std::to_string(each.type) + "/" + std::to_string(each.transport));
		// One editor takes all the records in turn, so each must replace what the one before left
		// on screen. A TCP box still ticked from the second row, for example, would spoil the
		// transport written in the last.
		fGlass->UpdateFormat(output_of(each.type, each.transport));
		EXPECT_EQ(Mode(), each.mode);
		EXPECT_EQ(ShownPage(), each.mode);
		const zRecord written = Written();
		const moOutputAccessor output(written);
		EXPECT_EQ(output.OutputType(), each.type);
		EXPECT_EQ(output.StreamingTransport(), each.writtenTransport);
		EXPECT_TRUE(output.OutputEnabled());
	}
	// The operator's choice of mode writes that mode.
	for (int32_t mode = 0; mode < kMgModeCount; mode++) {
		fWindow->SetInt("output_mode", kRukSelected, mode);
		EXPECT_EQ(ShownPage(), mode);
		// Goes the whole way round: the mode picked on screen is written as type and transport,
		// and mgModeOfRecord() must find the same mode from those two.
		EXPECT_EQ(mgModeOfRecord(Written()), mode);
	}
}

// The limits kept must be those a fresh measure gives, with the hidden
// pages left out: a stale measure keeps the height of pages once shown.
TEST_F(mgDestinationGlassTest, EachPageSizesTheEditorAndTheWindowByItselfAlone)
{
	eView* editor = fWindow->View("qt_destination_parent_view");
	eView* root = fWindow->fSash->RootView();
	int32_t windowHeights[kMgModeCount] = {};
	// Takes the limits as the mode change left them, then forces a new measure and expects the
	// same numbers. The top of MinMax() holds the least height, which is kept per mode for the
	// comparison at the end. The page check comes before the lock, so its early return cannot
	// leave the window locked.
	auto check_measure = [&](int32_t mode) {
		SCOPED_TRACE(kPages[mode]);
		ASSERT_EQ(ShownPage(), mode);
		const zRect kept = editor->MinMax();
		const zRect window = root->MinMax();
		fWindow->fSash->LockWrite();
		editor->compute_min_max();
		editor->RecomputeMinMax();
		fWindow->fSash->UnlockWrite();
		EXPECT_EQ(editor->MinMax().top, kept.top);
		EXPECT_EQ(editor->MinMax().left, kept.left);
		EXPECT_EQ(root->MinMax().top, window.top);
		windowHeights[mode] = window.top;
	};
	check_measure(kMgModeAnnounce);
	// Visits every other page and ends on announce again, so that announce is measured both before
	// and after the rest have been shown.
	for (int32_t mode : {kMgModeArchive, kMgModeBuiltIn, kMgModeMulticast, kMgModeUnicast, kMgModeAnnounce}) {
		fWindow->SetInt("output_mode", kRukSelected, mode);
		check_measure(mode);
	}
	// Two fields and a link take less room than five rows of the announce.
	EXPECT_LT(windowHeights[kMgModeBuiltIn], windowHeights[kMgModeAnnounce]);
}

TEST_F(mgDestinationGlassTest, BuiltInServerWritesOnlyItsLocationAndShowsItsAddress)
{
	zRecord record = output_of(kMoOutputNetworkStream, kMoTransportBuiltInServer);
	// Given without its ending, so that both the written location and the link must show
	// "studio.sdp".
	moOutputAccessor(record).SetLocationOnServer("studio");
	fGlass->UpdateFormat(record);
	EXPECT_EQ(ShownPage(), kMgModeBuiltIn);
	const zRecord written = Written();
	const moOutputAccessor output(written);
	EXPECT_STREQ(output.LocationOnServer(), "studio.sdp");
	// These keys belong to the other pages, whose fields still hold values while hidden; none of
	// them may reach the record of a built-in server.
	for (zVarID key : {kMoOutURL, kMoOutUsername, kMoOutPassword, kMoOutVideoDataPort, kMoOutAudioDataPort,
			 kMoMulticastVideoAddress, kMoMulticastTTL})
		EXPECT_FALSE(written.ExistsID(key)) << key;
	eView* link = fWindow->View("output_dss_link");
	EXPECT_STREQ(link->AsCString(kTovarTitle, ""), "rtsp://127.0.0.1:7070/studio.sdp");
	EXPECT_STREQ(link->AsCString('url.', ""), "rtsp://127.0.0.1:7070/studio.sdp");
	EXPECT_TRUE(link->ExistsID(kRukWidth));
}

// Announce: the stream name gets its ".sdp", the password is in the
// record only; a record shown keeps the keys the editor does not edit.
TEST_F(mgDestinationGlassTest, AnnounceFieldsAndTheHeldRecordsOwnKeys)
{
	// Starts from a disabled unicast output with a port and two keys the editor has no field for.
	// After the switch to announce the port must be gone, but the disabled state and both foreign
	// keys must come through.
	zRecord record = output_of(kMoOutputNetworkStream, kMoTransportUnicast);
	moOutputAccessor(record).SetOutputEnabled(false);
	moOutputAccessor(record).SetVideoDataPort(6000);
	record.SetUInt32('runi', 12);
	record.SetCString("glimova_channel", "kept");
	fGlass->UpdateFormat(record);
	fWindow->SetInt("output_mode", kRukSelected, kMgModeAnnounce);
	fWindow->Set("output_host_name", kRukText, "rtmp://127.0.0.1/live");
	fWindow->Set("output_file_name", kRukText, "live.mov");
	fWindow->Set("output_username", kRukText, "studio");
	fWindow->Set("output_password", kRukText, "s3cret-word");
	// The tick box alone turns the announce into its TCP variant; the rtmp address typed as the
	// host is written unchanged and does not affect the transport.
	fWindow->SetBool("output_tcp_checkbox", kRukValue, true);
	const zRecord written = Written();
	const moOutputAccessor output(written);
	EXPECT_EQ(output.StreamingTransport(), kMoTransportAnnounceTCP);
	EXPECT_STREQ(output.URL(), "rtmp://127.0.0.1/live");
	EXPECT_STREQ(output.LocationOnServer(), "live.sdp");
	EXPECT_STREQ(output.Username(), "studio");
	EXPECT_STREQ(output.Password(), "s3cret-word");
	EXPECT_FALSE(written.ExistsID(kMoOutVideoDataPort));
	EXPECT_FALSE(output.OutputEnabled());
	EXPECT_EQ(written.AsUInt32('runi', 0), 12u);
	EXPECT_STREQ(written.AsCString("glimova_channel", ""), "kept");
	fWindow->Set("output_file_name", kRukText, "x.sdp.old");
	EXPECT_STREQ(moOutputAccessor(Written()).LocationOnServer(), "x.sdp.old");
}

TEST_F(mgDestinationGlassTest, HelpPageFollowsTheModeAndTheAnnotationTab)
{
	// On tab 0 the mode picks the page, with announce and built-in server sharing "overview". On
	// tab 1 the annotation page wins whatever the mode, so two modes are tried there.
	const struct {
		int32_t mode;
		int32_t tab;
		const char* page;
	} cases[] = {
		{kMgModeAnnounce, 0, "overview"},
		{kMgModeBuiltIn, 0, "overview"},
		{kMgModeUnicast, 0, "unicast"},
		{kMgModeMulticast, 0, "multicast"},
		{kMgModeArchive, 0, "record"},
		{kMgModeUnicast, 1, "annotate"},
		{kMgModeArchive, 1, "annotate"},
	};
	// The help command finds the current tab through a view of this name in the window, so the
	// test adds one to the root, under the write lock like every direct change to the views here.
	auto* tabs = new eView(fPurse);
	tabs->SetCString(kRukName, "enc_tab_view");
	fWindow->fSash->LockWrite();
	fWindow->fSash->RootView()->AddChildView(tabs);
	fWindow->fSash->UnlockWrite();
	for (const auto& each : cases) {
		fWindow->fSash->LockWrite();
		tabs->SetInt32(kRukCurrentTab, each.tab, kNotifyNever);
		fWindow->fSash->UnlockWrite();
		fWindow->SetInt("output_mode", kRukSelected, each.mode);
		// Cleared after the mode has been set, so that the one call counted below can only come
		// from the help command.
		fHelper.fCalls.clear();
		EXPECT_TRUE(fGlass->HandleCommand("cmd_page_help"));
		ASSERT_EQ(fHelper.fCalls.size(), 1u);
		EXPECT_EQ(fHelper.fCalls[0], std::string("help broadcast/") + each.page) << each.mode << " " << each.tab;
	}
}

TEST_F(mgDestinationGlassTest, NewMulticastAddressesEachTime)
{
	fWindow->SetInt("output_mode", kRukSelected, kMgModeMulticast);
	// Starts with the video address alone. Two commands add a video and an audio address each, so
	// 1 + 2 x 2 = 5 entries means that no address came up twice.
	std::set<std::string> seen{fWindow->Text("output_multi_address_video")};
	const int32_t changes = fHelper.fChanges;
	for (int i = 0; i < 2; i++) {
		EXPECT_TRUE(fGlass->HandleCommand("cmd_generate_multicast_ip"));
		seen.insert(fWindow->Text("output_multi_address_video"));
		seen.insert(fWindow->Text("output_multi_address_audio"));
	}
	EXPECT_EQ(seen.size(), 5u);
	// One command fills two fields but counts as one change for the host.
	EXPECT_EQ(fHelper.fChanges, changes + 2);
	const zRecord written = Written();
	EXPECT_EQ(moOutputAccessor(written).MulticastVideoAddress(), fWindow->Text("output_multi_address_video"));
}

// The archive's description comes from translated formats: a format with
// more conversions than values, or %n, shows oddly and reads nothing.
TEST_F(mgDestinationGlassTest, ArchiveDescriptionsGoThroughTheCheckedFormatter)
{
	// Both formats ask for more than they get. The plain one has one value, the path, and the
	// numbered one has two, folder and file name. So "/videos/show.mov" gives "/videos" and
	// "show_0.mov", and the conversions left over stay in the text as they are.
	load_texts("Records to %s %s %n", "In %s first %s then %s %n");
	zRecord record = output_of(kMoOutputDiskFile, 0);
	moOutputAccessor(record).SetURL("/videos/show.mov");
	moOutputAccessor(record).SetAutoIncrementFileName(true);
	fGlass->UpdateFormat(record);
	EXPECT_STREQ(fWindow->View("file_help")->AsCString(kTovarTitle, ""), "In /videos first show_0.mov then %s %n");
	// Turning numbering off must rewrite the description at once with the other format, without a
	// new record being shown.
	fWindow->SetBool("output_auto_increment", kRukValue, false);
	EXPECT_STREQ(fWindow->View("file_help")->AsCString(kTovarTitle, ""), "Records to /videos/show.mov %s %n");
	// With no file name there is nothing to describe, so the text is empty rather than a format
	// with a gap in it.
	fWindow->Set("output_local_file", kRukText, "");
	EXPECT_STREQ(fWindow->View("file_help")->AsCString(kTovarTitle, ""), "");
}

// Panel answers: a chosen movie path is an edit; reference-movie and SDP
// answers go to the host with the output on screen.
TEST_F(mgDestinationGlassTest, FilePanelAnswers)
{
	fWindow->SetInt("output_mode", kRukSelected, kMgModeArchive);
	// Builds the record a file panel would send back. Its 'what' tells the editor which panel
	// answered, and a null path stands for an answer that names no file.
	auto answer = [](uint32_t what, const char* path) {
		auto* record = new zRecord;
		record->SetUInt32(kVarWhat, what);
		eFilePanelRecord::SetType(*record, eFilePanelRecord::kSave);
		if (path != nullptr)
			eFilePanelRecord::AppendFile(*record, path);
		return record;
	};
	// Counted after the switch to archive mode, which is a change itself, so that only the panel's
	// answer can raise the number.
	const int32_t changes = fHelper.fChanges;
	zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer('open', "/videos/chosen.mov"));
	// An answer without a file must leave the path from the one before in place. Both are only
	// queued here and take effect in Pump().
	zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer('open', nullptr));
	fWindow->Pump();
	EXPECT_EQ(fWindow->Text("output_local_file"), "/videos/chosen.mov");
	EXPECT_GT(fHelper.fChanges, changes);
	zString tip;
	zRect rect;
	zPoint point;
	EXPECT_TRUE(fGlass->TooltipForView(*fWindow->View("output_local_file"), tip, rect, point));
	EXPECT_STREQ(tip.String(), "/videos/chosen.mov");

	fWindow->SetInt("output_mode", kRukSelected, kMgModeUnicast);
	zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer('sdp ', "/tmp/unicast.sdp"));
	zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer('rtsp', "/tmp/stream.mov"));
	fWindow->Pump();
	// Exactly two calls, in the order of posting. The earlier 'open' answers were handled inside
	// the editor and must not show up here.
	ASSERT_EQ(fHelper.fCalls.size(), 2u);
	EXPECT_EQ(fHelper.fCalls[0], "sdp /tmp/unicast.sdp");
	EXPECT_EQ(fHelper.fCalls[1], "rtsp /tmp/stream.mov");
	// The host was given the output as the screen has it, so its transport is the unicast chosen
	// just before.
	EXPECT_EQ(moOutputAccessor(fHelper.fSaved).StreamingTransport(), kMoTransportUnicast);
}

}  // namespace
