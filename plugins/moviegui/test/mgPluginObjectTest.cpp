// The settings plug-in's object as the movie plug-in loads it: the real
// moviegui.so from the build tree, through a plug-in manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "clTovar.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eTestFolder.h"
#include "eView.h"
#include "ffTestSupport.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "mgEditorTestSupport.h"
#include "mgErrors.h"
#include "moFiles.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

// The folder around the settings bundle, not the bundle itself, because the manager loads what it
// finds in a folder.
const std::string kBundles = zTestPath("Z_PLUGINS_DIR", "ffmovie.plugin/PlugIns");

// Loads the settings plug-in anew for each test and asks it for interfaces as a host would. Tests
// that open pages put them in mgTestWindow objects, which play the host's windows and decide how
// long the pages live.
class mgPluginObject : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Comes before any request for a page, since the tests hand this same fPhoenix to the
		// plug-in when they ask for one.
		mgTestWindow::RegisterViews(fPhoenix);
		Load(kBundles);
	}
	// A manager of its own loads the plug-ins of the folder.
	void Load(const std::string& folder)
	{
		// A second call replaces the manager of the first. The test with the stripped bundle
		// relies on this, because SetUp has already loaded the full one by then.
		fPlugins = std::make_unique<jigManager>();
		ASSERT_EQ(fPlugins->LoadFromPath(folder.c_str()), 0);
		// Ask takes the first plug-in it meets, so there must be exactly one for its answers to
		// mean anything.
		ASSERT_EQ(fPlugins->CountPlugins(), 1);
	}
	int32_t Ask(const char* name, void** out)
	{
		// Done is not asked, because Load has made sure that a plug-in is there.
		jigIterator each(*fPlugins, "jigXIPluginInfo");
		each.Init();
		return each.Plugin()->QueryInterface(name, out);
	}
	xRef<moXIExportGUI> Settings()
	{
		void* out = nullptr;
		EXPECT_EQ(Ask("moXIExportGUI", &out), 0);
		return xRef<moXIExportGUI>(static_cast<moXIExportGUI*>(out));
	}
	// A window whose root is the host's destination container.
	std::unique_ptr<mgTestWindow> HostWindow(eView** container)
	{
		*container = new eView(fPurse);
		(*container)->SetCString(kRukName, "destination_container");
		// The null is the glass: this window has none at first, and a destination page is embedded
		// through fSash later.
		return std::make_unique<mgTestWindow>(fPurse, *container, nullptr);
	}

	// Members are destroyed in reverse order, so the manager lets go of its plug-in before the
	// purse, the phoenix and the helper that were handed to it disappear.
	ePurse fPurse;
	ePhoenix fPhoenix;
	mgFakeHelper fHelper;
	std::unique_ptr<jigManager> fPlugins;
};

TEST_F(mgPluginObject, AnswersItsTwoInterfacesByExactName)
{
	const struct {
		const char* name;
		int32_t result;
	} cases[] = {
		{"jigXIPluginInfo", 0},
		{"moXIExportGUI", 0},
		{"moxiexportgui", -1},
		{"", -1},
	};
	for (const auto& each : cases) {
		SCOPED_TRACE(each.name);
		// Not null at the start, so a refused name passes only if the call itself writes null.
		void* out = reinterpret_cast<void*>(1);
		EXPECT_EQ(Ask(each.name, &out), each.result);
		EXPECT_EQ(out == nullptr, each.result != 0);
		// Each accepted name hands out a reference, which has to be given back or the object
		// outlives the test.
		if (out != nullptr)
			static_cast<xIUnknown*>(out)->Release();
	}
}

TEST_F(mgPluginObject, OneCountForEveryPartAndTheLastReleaseDeletes)
{
	void* first = nullptr;
	void* second = nullptr;
	ASSERT_EQ(Ask("moXIExportGUI", &first), 0);
	ASSERT_EQ(Ask("moXIExportGUI", &second), 0);
	EXPECT_EQ(first, second);
	auto* settings = static_cast<moXIExportGUI*>(first);
	// The manager's reference, the object's information interface it holds, and the two answers.
	EXPECT_EQ(settings->AddRef(), 5);
	EXPECT_EQ(settings->Release(), 4);
	// Gives back the second answer. Three references remain: the manager's two and the first
	// answer.
	EXPECT_EQ(settings->Release(), 3);
	// The manager shuts the plug-in down; the last answer keeps the object.
	fPlugins.reset();
	// Both of the manager's references are gone and one was left, so adding one makes two.
	EXPECT_EQ(settings->AddRef(), 2);
	EXPECT_EQ(settings->Release(), 1);
	EXPECT_EQ(settings->Release(), 0);  // deleted: the leak checker sees nothing left
}

TEST_F(mgPluginObject, WithoutAnEditorTheEditorOperationsAnswerNoEditor)
{
	xRef<moXIExportGUI> settings = Settings();
	zRecord untouched("kept");
	untouched.SetInt32("value", 7);
	// Goes in as the output with a known content, so the comparison below shows that a refused
	// call writes nothing into it.
	zRecord out(untouched);
	EXPECT_EQ(settings->GetRukViewSettings(out), mgerr_no_editor);
	EXPECT_EQ(settings->GetDestinationSettings(out), mgerr_no_editor);
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(out, untouched));
	EXPECT_EQ(settings->ChangeRukViewSettings(untouched), mgerr_no_editor);
	EXPECT_EQ(settings->ChangeDestinationSettings(untouched), mgerr_no_editor);
	// Has no result to check: without an editor it just has to return.
	settings->DestinationEncoderPresetChanged();

	// Defaults need no editor: a broadcast window adds a stream, a recording window a file.
	zRecord stream;
	EXPECT_EQ(settings->GetDefaultDestinationSettings(stream, kMoExportModeBroadcast), 0);
	EXPECT_EQ(moOutputAccessor(stream).OutputType(), kMoOutputNetworkStream);
	EXPECT_EQ(moOutputAccessor(stream).StreamingTransport(), kMoTransportAnnounce);
	zRecord file;
	EXPECT_EQ(settings->GetDefaultDestinationSettings(file, kMoExportModeRecording), 0);
	EXPECT_EQ(moOutputAccessor(file).OutputType(), kMoOutputDiskFile);
	EXPECT_TRUE(moOutputAccessor(file).AutoIncrementFileName());
}

TEST_F(mgPluginObject, WithoutItsDescriptionsNoViewAndNoEditor)
{
	// A copy of the bundle that lacks the two descriptions.
	eTestFolder folder;
	// A copy is changed and not the built bundle, which the other tests still load.
	std::filesystem::copy(kBundles + "/moviegui.plugin", folder / "moviegui.plugin",
		std::filesystem::copy_options::recursive);
	for (const char* file : {"quicktime_gui.xml", "quicktime_gui_dest.xml"})
		ASSERT_TRUE(std::filesystem::remove(folder / ("moviegui.plugin/Resources/" + std::string(file))));
	Load(folder.Path());
	xRef<moXIExportGUI> settings = Settings();

	// An invalid address at the start, so the null below can only come from the failed call.
	eView* view = reinterpret_cast<eView*>(1);
	eGlass* glass = nullptr;
	EXPECT_EQ(settings->GetRukViewInterface(zRecord(), 6, fPhoenix, fPurse, &view, &glass), mgerr_no_gui);
	EXPECT_EQ(view, nullptr);
	EXPECT_EQ(glass, nullptr);
	eView* container = nullptr;
	auto window = HostWindow(&container);
	EXPECT_EQ(settings->GetDestinationGUI(fPhoenix, fPurse, *container, fHelper, 6, nullptr, &glass), mgerr_no_gui);
	EXPECT_EQ(glass, nullptr);
	// A page that could not be built leaves no view behind in the host's container.
	EXPECT_EQ(container->ChildViewCount(), 0);
	zRecord out;
	EXPECT_EQ(settings->GetRukViewSettings(out), mgerr_no_editor);
}

TEST_F(mgPluginObject, FlagsChooseTheOutputAndAspectOfThePresetEditor)
{
	const struct {
		// Bits that add up. Going from 2 to 6 adds 4 and brings the stream's page; going from 6 to
		// 14 adds 8 and brings the 16:9 aspect. With 2 alone there is neither.
		int32_t flags;
		bool stream;
		bool wide;
	} cases[] = {
		{2, false, false},
		{6, true, false},
		{14, true, true},
	};
	xRef<moXIExportGUI> settings = Settings();
	for (const auto& each : cases) {
		SCOPED_TRACE(each.flags);
		eView* view = nullptr;
		eGlass* glass = nullptr;
		ASSERT_EQ(settings->GetRukViewInterface(zRecord("movie"), each.flags, fPhoenix, fPurse, &view, &glass), 0);
		mgTestWindow window(fPurse, view, glass);
		// The packetizer view is on the page only when the output is a stream, so finding it tells
		// which output was chosen.
		EXPECT_EQ(window.View("qt_video_packetizer") != nullptr, each.stream);
		// The title of the aspect lock names the ratio. It is compared with the looked-up text, so
		// the check holds in whatever language is loaded.
		const std::string title = window.View("lock_aspect")->AsCString(kTovarTitle, "");
		EXPECT_EQ(title == ePatois::Default()->Lookup("lock_to_aspect_169"), each.wide) << title;
		zRecord preset;
		EXPECT_EQ(settings->GetRukViewSettings(preset), 0);
		EXPECT_STREQ(preset.AsCString("format", ""), "QuickTime");
	}
}

// The host hands back a page it kept: the operations go to that editor
// again; a glass the object did not make leaves it without one.
TEST_F(mgPluginObject, APageHandedBackIsThePresetEditorAgain)
{
	// Declared before the windows and so released after them, which keeps the settings object
	// alive while their pages are deleted.
	xRef<moXIExportGUI> settings = Settings();
	std::unique_ptr<mgTestWindow> windows[2];
	eView* views[2] = {};
	eGlass* glasses[2] = {};
	for (int i = 0; i < 2; i++) {
		zRecord preset("movie");
		auto* video = new zRecord("track");
		video->SetUInt32('type', 'vido');
		// The width tells the two editors apart later: 320 belongs to the first page, 640 to the
		// second.
		video->SetInt32('mwid', i == 0 ? 320 : 640);
		video->SetInt32('mhei', 240);
		preset.AddChild(video);
		ASSERT_EQ(settings->GetRukViewInterface(preset, 2, fPhoenix, fPurse, &views[i], &glasses[i]), 0);
		windows[i] = std::make_unique<mgTestWindow>(fPurse, views[i], glasses[i]);
	}
	// Reads the width through whichever editor the object uses at the moment; -1 means that the
	// settings came back without a video track.
	auto width = [&] {
		zRecord out;
		EXPECT_EQ(settings->GetRukViewSettings(out), 0);
		const zRecord* video = out.FindChildByInt32Variable('type', int32_t('vido'), false, 1);
		return video != nullptr ? video->AsInt32('mwid', 0) : -1;
	};
	// Both pages are still open, and the one made last is the current one.
	EXPECT_EQ(width(), 640);
	settings->SetRukViewInterface(views[0], glasses[0]);
	EXPECT_EQ(width(), 320);
	// A real eGlass, but of a class the plug-in does not know, so it cannot be taken for one of
	// its editors.
	struct Foreign : eGlass {
		using eGlass::eGlass;
		void InstallHandlers() override {}
	} foreign(fPurse);
	settings->SetRukViewInterface(nullptr, &foreign);
	zRecord out;
	EXPECT_EQ(settings->GetRukViewSettings(out), mgerr_no_editor);
}

TEST_F(mgPluginObject, EditorsTheHostDeletedAreForgotten)
{
	xRef<moXIExportGUI> settings = Settings();
	{
		eView* view = nullptr;
		eGlass* glass = nullptr;
		ASSERT_EQ(settings->GetRukViewInterface(zRecord("movie"), 6, fPhoenix, fPurse, &view, &glass), 0);
		// The window takes the page with it when the block ends. The object is not told by any
		// call here and still has to stop using that editor.
		mgTestWindow window(fPurse, view, glass);
	}
	zRecord out;
	EXPECT_EQ(settings->GetRukViewSettings(out), mgerr_no_editor);
	EXPECT_EQ(settings->ChangeRukViewSettings(zRecord("movie")), mgerr_no_editor);

	// Two destination pages one after the other: the operations go to the
	// second, then to none once the host deletes it.
	eView* container = nullptr;
	auto window = HostWindow(&container);
	for (const char* location : {"first.sdp", "second.sdp"}) {
		eGlass* glass = nullptr;
		ASSERT_EQ(settings->GetDestinationGUI(fPhoenix, fPurse, *container, fHelper, 6, nullptr, &glass), 0);
		// From here the page lives as long as the window, which is why the reset below ends the
		// second editor.
		window->fSash->EmbedGlass(glass);
		window->Pump();
		zRecord output;
		// The defaults give a whole network stream record, so the location is the only thing that
		// differs between the two pages.
		settings->GetDefaultDestinationSettings(output, kMoExportModeBroadcast);
		moOutputAccessor(output).SetLocationOnServer(location);
		EXPECT_EQ(settings->ChangeDestinationSettings(output), 0);
	}
	zRecord written;
	EXPECT_EQ(settings->GetDestinationSettings(written), 0);
	// Each page was given its own location while it was current, so this text shows that the later
	// one answers.
	EXPECT_STREQ(moOutputAccessor(written).LocationOnServer(), "second.sdp");
	window.reset();
	EXPECT_EQ(settings->GetDestinationSettings(written), mgerr_no_editor);
	EXPECT_EQ(settings->ChangeDestinationSettings(written), mgerr_no_editor);
	settings->DestinationEncoderPresetChanged();
}

// The movie plug-in's movies hand out this object's part: the movie
// plug-in loads the settings plug-in from its own PlugIns the first time.
TEST(mgMovieSettings, MoviesOfTheFormatAnswerWithTheSettingsObject)
{
	ffLoadPlugins();
	void* parts[2] = {};
	for (void*& part : parts) {
		// The movie is released at the end of each round while the part it gave is kept, so the
		// settings object has to outlive the movie it came from.
		xRef<moMovie> movie;
		ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
		ASSERT_EQ(movie->QueryInterface(kmoXIExportGUI, &part), 0);
	}
	xRef<moXIExportGUI> first(static_cast<moXIExportGUI*>(parts[0]));
	xRef<moXIExportGUI> second(static_cast<moXIExportGUI*>(parts[1]));
	// One settings object serves both movies, so an editor opened through one of them is the
	// current editor for the other too.
	EXPECT_EQ(first.Get(), second.Get());
	EXPECT_TRUE(first->HasDestinationGUI());
	EXPECT_TRUE(first->HasRukViewInterface());
	zRecord output;
	// The defaults come without a page having been opened, while the request for the preset's
	// settings below is refused for want of one.
	EXPECT_EQ(first->GetDefaultDestinationSettings(output, kMoExportModeBroadcast), 0);
	EXPECT_STREQ(moOutputAccessor(output).LocationOnServer(), "my_stream.sdp");
	zRecord none;
	EXPECT_EQ(first->GetRukViewSettings(none), mgerr_no_editor);
}

}  // namespace
