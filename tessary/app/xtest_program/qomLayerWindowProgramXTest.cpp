// The program as a user runs it, on an X server of the test's own with
// openbox, a private session bus and ALSA's null PCM: it opens a document
// whose saved windows hold the layer window of the normal layer, over
// shots that each show one colour, with auto-live on. The user clicks the
// shots in that window (xdotool, aimed by the layout hook): a click takes
// the shot live after its short delay, so the main window's live view
// turns to its colour; a double click opens the shot editor instead, and
// the live view keeps the colour it had. Both main windows name their live
// view alike, so the view is found by its name. With LAYER_GRAB_DIR set, a
// screenshot of the screen goes there after each step.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "ffTestPeer.h"
#include "qoDocument.h"
#include "qoShotFactory.h"
#include "x11TestServer.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = std::chrono::seconds(180);
constexpr auto kStepDeadline = std::chrono::seconds(60);
constexpr auto kQuitDeadline = std::chrono::seconds(120);

// Polls the condition until it holds or the deadline passes.
template <typename Condition>
bool wait_until(Condition condition, Clock::duration deadline)
{
	const auto until = Clock::now() + deadline;
	while (!condition()) {
		if (Clock::now() >= until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return true;
}

std::string read_file(const fs::path& path)
{
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
	int CentreX() const { return left + width / 2; }
	int CentreY() const { return top + height / 2; }
};

// One window's layout as its hook wrote it: its views, and the cells of
// its shot grid, by index.
struct Layout {
	std::map<std::string, Frame> views;
	std::map<int, Frame> cells;
};

Layout read_layout(const fs::path& path)
{
	Layout layout;
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);) {
		std::istringstream fields(line);
		std::string kind;
		std::string name;
		if (!std::getline(fields, kind, '\t') || !std::getline(fields, name, '\t'))
			continue;
		Frame frame;
		if (kind == "view" && fields >> frame.left >> frame.top >> frame.width >> frame.height)
			layout.views[name] = frame;
		int index = 0;
		if (kind == "cell" && name == "qom_gridflow"
			&& fields >> index >> frame.left >> frame.top >> frame.width >> frame.height)
			layout.cells[index] = frame;
	}
	return layout;
}

// The layout of the first window of the folder that has the view.
bool layout_with(const fs::path& folder, const char* view, Layout* out)
{
	std::error_code error;
	for (const auto& entry : fs::directory_iterator(folder, error)) {
		if (entry.path().extension() != ".txt")
			continue;
		Layout layout = read_layout(entry.path());
		if (layout.views.count(view) != 0) {
			*out = std::move(layout);
			return true;
		}
	}
	return false;
}

int32_t channel_difference(uint32_t a, uint32_t b)
{
	int32_t most = 0;
	for (int32_t shift : {0, 8, 16})
		most = std::max(most, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
	return most;
}

// The shots' colours as the screen shows them (0x00RRGGBB): every channel
// differs between any two, and none is the splash shot's.
constexpr uint32_t kShotColours[] = {0xC04010, 0x2080C0, 0x40C040};
constexpr int32_t kColourTolerance = 24;

class qomLayerWindowProgramX : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fFolder = fs::temp_directory_path() / ("qom-layer-program-" + std::to_string(getpid()));
		fs::remove_all(fFolder);
		for (const char* sub : {"config", "data", "state", "cache", "runtime", "layout"})
			fs::create_directories(fFolder / sub);
		fs::permissions(fFolder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
	}
	void TearDown() override
	{
		fProgram.reset();
		fManager.reset();
		fBus.reset();
		fServer.Stop();
		std::error_code ignored;
		fs::remove_all(fFolder, ignored);
		bDocumentFixture::TearDown();
	}

	// The children of the test (the bus, the window manager, the program and
	// the tools) inherit the test's environment: the display, the bus, the
	// folders, and the sanitizer suppressions of the outside libraries.
	void SetEnvironment()
	{
		const auto add_suppressions = [&](const char* variable, const char* file) {
			const char* now = std::getenv(variable);
			const std::string value = std::string(now != nullptr ? std::string(now) + ":" : "") + "suppressions="
				+ (fFolder / file).string();
			setenv(variable, value.c_str(), 1);
		};
		add_suppressions("ASAN_OPTIONS", "asan.supp");
		add_suppressions("LSAN_OPTIONS", "lsan.supp");
		add_suppressions("TSAN_OPTIONS", "tsan.supp");
		setenv("DISPLAY", fServer.Name(), 1);
		setenv("QT_QPA_PLATFORM", "xcb", 1);
		setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (fFolder / "bus").string()).c_str(), 1);
		setenv("ALSA_CONFIG_PATH", zTestPath("Z_ALSA_NULL_CONFIG"), 1);
		for (const char* sub : {"config", "data", "state", "cache", "runtime"}) {
			std::string name = std::string("XDG_") + sub + (std::string(sub) == "runtime" ? "_DIR" : "_HOME");
			for (char& c : name)
				c = char(std::toupper(c));
			setenv(name.c_str(), (fFolder / sub).c_str(), 1);
		}
		setenv("RUK_LAYOUT_DIR", (fFolder / "layout").c_str(), 1);
		setenv("Z_NO_REALTIME", "1", 1);
	}
	void WriteSuppressions()
	{
		// Qt reads the keyboard map through libxkbcommon, which copies
		// names out of X replies in a way strict string checks report.
		std::ofstream(fFolder / "asan.supp") << "interceptor_via_lib:libxkbcommon-x11.so.0\n";
		// A font match Pango still runs on its own thread when the program
		// ends leaves fontconfig's pattern behind.
		std::ofstream(fFolder / "lsan.supp") << "leak:libfontconfig.so\n";
		// Qt, GLib, libxcb, libdbus and Mesa are not built with the thread
		// sanitizer, so their own threads' hand-offs look unsynchronised:
		// their calls are left out, as for the program's own test.
		std::ofstream tsan(fFolder / "tsan.supp");
		for (const char* line : {"deadlock:libdbus-1.so", "called_from_lib:libQt6Core.so.6",
				 "called_from_lib:libQt6Gui.so.6", "called_from_lib:libQt6Widgets.so.6",
				 "called_from_lib:libQt6DBus.so.6", "called_from_lib:libQt6XcbQpa.so.6",
				 "called_from_lib:libglib-2.0.so.0", "called_from_lib:libgio-2.0.so.0",
				 "called_from_lib:libgobject-2.0.so.0", "called_from_lib:libdbus-1.so.3",
				 "called_from_lib:libxcb.so.1", "mutex:libX11.so.6", "mutex:libpango-1.0.so.0",
				 "mutex:libdbus-1.so.3", "mutex:libgobject-2.0.so.0", "called_from_lib:_dri.so",
				 "mutex:libEGL_mesa.so.0", "deadlock:libEGL_mesa", "deadlock:libLLVM",
				 // Titles draw their text on render and icon threads through
				 // Pango, HarfBuzz and Cairo, whose caches and pools change
				 // hands where the sanitizer cannot see it.
				 "called_from_lib:libharfbuzz.so", "called_from_lib:libpangoft2-1.0.so",
				 "called_from_lib:libfontconfig.so", "race:libcairo.so.2", "mutex:g_type_class_ref"})
			tsan << line << "\n";
	}
	// The server, its session bus and openbox managing it.
	void StartDesktop()
	{
		ASSERT_TRUE(fServer.Start(1600, 1000));
		WriteSuppressions();
		SetEnvironment();
		std::ofstream(fFolder / "bus.conf")
			<< "<busconfig><type>session</type><listen>unix:path=" << (fFolder / "bus").string()
			<< "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
			   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
		fBus = std::make_unique<ffPeerProcess>("dbus-daemon --config-file=" + (fFolder / "bus.conf").string()
			+ " --nofork --nopidfile > " + (fFolder / "bus.out").string() + " 2>&1");
		ASSERT_TRUE(wait_until([&] { return fs::exists(fFolder / "bus"); }, kStepDeadline)) << "no session bus";
		fManager = std::make_unique<ffPeerProcess>("openbox > " + (fFolder / "openbox.out").string() + " 2>&1");
		// The manager publishes its client list once it manages the screen.
		ASSERT_TRUE(wait_until(
			[&] { return bool(x11RunProgram({"sh", "-c", "xprop -root _NET_CLIENT_LIST | grep -q WINDOW"})); },
			kStepDeadline))
			<< "openbox did not start";
	}
	// A picture of one colour, as a file the program reads.
	fs::path Picture(const char* name, uint32_t colour)
	{
		char hex[8];
		std::snprintf(hex, sizeof hex, "#%06X", colour);
		const fs::path path = fFolder / name;
		EXPECT_TRUE(x11RunProgram({"convert", "-size", "160x120", std::string("xc:") + hex, path.string()}));
		return path;
	}
	// A document with a shot for each colour on the normal layer, auto-live
	// on, whose saved windows hold the normal layer's window.
	void WriteDocument(const fs::path& path)
	{
		auto document = NewDocument<qoDocument>();
		bAssetManager* assets = document->AssetManager();
		zRecord quad = Description("scene", nullptr);
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		int32_t quadID = 0;
		ASSERT_EQ(assets->AddAsset(quad, &quadID, nullptr, true), 0);
		int index = 0;
		for (uint32_t colour : kShotColours) {
			const std::string name = "colour" + std::to_string(index++);
			const fs::path picture = Picture((name + ".png").c_str(), colour);
			int32_t shot = 0;
			ASSERT_EQ(qoShotFactory::NewShotFromFile(assets, picture.c_str(), document->LiveModel(), &shot, quadID,
						  nullptr, kLayerNormal, false),
				0);
			assets->SetAssetName(shot, name.c_str());
		}
		document->SetAutoLive(true);
		zRecord windows;
		auto* layer = new zRecord;
		layer->SetCString(kVarXMLTag, "qomShotGlass");
		layer->SetInt32("selected_layer", int32_t('norm'));
		windows.AddChild(layer, 0x7fffffff);
		document->SetOpenWindows(windows);
		ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	}
	std::string ProgramOutput() { return read_file(fFolder / "vantrel.out"); }
	bool Click(const Frame& cell, int times)
	{
		std::vector<std::string> command = {"xdotool", "mousemove", "--sync", std::to_string(cell.CentreX()),
			std::to_string(cell.CentreY()), "click"};
		if (times > 1)
			command.insert(command.end(), {"--repeat", std::to_string(times), "--delay", "60"});
		command.push_back("1");
		return bool(x11RunProgram(command));
	}
	// The colour at a point of the live view (its centre unless given, from
	// its left and top), from a dump of the screen.
	bool LiveColour(uint32_t* out, int x = -1, int y = -1)
	{
		Layout main;
		x11DumpImage screen;
		if (!layout_with(fFolder / "layout", "qom_live_glview", &main) || !x11DumpRoot(fServer, &screen))
			return false;
		const Frame live = main.views["qom_live_glview"];
		const int atX = x < 0 ? live.CentreX() : live.left + x;
		const int atY = y < 0 ? live.CentreY() : live.top + y;
		if (live.width <= 0 || atX >= screen.width || atY >= screen.height)
			return false;
		*out = screen.At(atX, atY);
		return true;
	}
	bool LiveShows(uint32_t colour, uint32_t* shown, int x = -1, int y = -1)
	{
		return wait_until(
			[&] { return LiveColour(shown, x, y) && channel_difference(*shown, colour) <= kColourTolerance; },
			kStepDeadline);
	}
	// Quits by the main window's key: the exit status, -1 when the program
	// did not end. The main window may first ask whether to save the
	// changed document: the question takes the focus, and its default
	// answer saves.
	int Quit()
	{
		if (!x11RunProgram({"sh", "-c", "xdotool search --onlyvisible --name '^layers' windowfocus --sync "
										"key --clearmodifiers ctrl+q"}))
			return -1;
		int status = -1;
		wait_until(
			[&] {
				status = fProgram->WaitExit(0);
				if (status < 0 && x11RunProgram({"sh", "-c", "xdotool getactivewindow getwindowname 2> /dev/null | "
															  "grep -qv -e '^layers' -e '^Normal Layer'"}))
					x11RunProgram({"sh", "-c", "xdotool getactivewindow key Return 2> /dev/null"});
				return status >= 0;
			},
			kQuitDeadline);
		return status;
	}
	// Every main window asks for the login as it opens: the user logs in
	// later, by the login's own button.
	bool LogInLater()
	{
		Layout login;
		if (!wait_until([&] { return Shown("^Log In to glimova"); }, kStartDeadline)
			|| !wait_until([&] { return layout_with(fFolder / "layout", "glimova_later", &login); }, kStepDeadline)
			|| !x11RunProgram({"sh", "-c", "xdotool search --onlyvisible --name '^Log In to glimova' "
										   "windowactivate --sync > /dev/null"})
			|| !Click(login.views["glimova_later"], 1))
			return false;
		return wait_until([&] { return !Shown("^Log In to glimova"); }, kStepDeadline);
	}
	// Whether a window whose name matches is in sight.
	bool Shown(const char* pattern)
	{
		return bool(x11RunProgram(
			{"sh", "-c", std::string("xdotool search --onlyvisible --name '") + pattern + "' > /dev/null"}));
	}
	void Grab(const char* name)
	{
		const char* folder = std::getenv("LAYER_GRAB_DIR");
		if (folder != nullptr) {
			EXPECT_TRUE(x11RunProgram({"import", "-window", "root", (fs::path(folder) / name).string()}));
		}
	}

	fs::path fFolder;
	x11TestServer fServer;
	std::unique_ptr<ffPeerProcess> fBus;
	std::unique_ptr<ffPeerProcess> fManager;
	std::unique_ptr<ffPeerProcess> fProgram;
};

TEST_F(qomLayerWindowProgramX, AClickTakesAShotLiveAndADoubleClickEditsIt)
{
	X11_REQUIRE_XVFB();
	const fs::path document = fFolder / "layers.hqtz";
	ASSERT_NO_FATAL_FAILURE(WriteDocument(document));
	ASSERT_NO_FATAL_FAILURE(StartDesktop());
	std::ofstream(fFolder / "config" / "com.tolvsoftware.vantrel.prefs.xml")
		<< "<preferences version=\"1\"><update pref_update_automatic=\"false\"/></preferences>";

	fProgram = std::make_unique<ffPeerProcess>(zTestPath("Z_VANTREL_ROOT", "bin/vantrel") + " " + document.string()
		+ " > " + (fFolder / "vantrel.out").string() + " 2>&1");
	Layout shots;
	ASSERT_TRUE(wait_until(
		[&] { return layout_with(fFolder / "layout", "qom_layer_gap", &shots) && shots.cells.size() >= 3; },
		kStartDeadline))
		<< "the layer window was not restored with its shots:\n"
		<< ProgramOutput();
	ASSERT_TRUE(LogInLater()) << "the login did not come and go:\n" << ProgramOutput();
	uint32_t shown = 0;
	ASSERT_TRUE(LiveColour(&shown)) << "no live view in any window";
	for (uint32_t colour : kShotColours)
		ASSERT_GT(channel_difference(shown, colour), kColourTolerance) << "the live view shows a shot already";

	// The layer window's title names its layer; it moves off the main
	// window, so that the live view stays in sight.
	ASSERT_TRUE(x11RunProgram({"sh", "-c", "xdotool search --sync --onlyvisible --name '^Normal Layer' "
										   "windowmove --sync 1060 40 > /dev/null"}))
		<< "no window titled for the normal layer";
	ASSERT_TRUE(wait_until(
		[&] {
			return layout_with(fFolder / "layout", "qom_layer_gap", &shots) && shots.cells.size() >= 3
				&& shots.cells[0].left >= 1060;
		},
		kStepDeadline))
		<< "the layer window did not move";

	// A click on each of two shots in turn: the live view follows.
	for (int cell : {1, 0}) {
		SCOPED_TRACE("cell " + std::to_string(cell));
		ASSERT_TRUE(Click(shots.cells[cell], 1));
		EXPECT_TRUE(LiveShows(kShotColours[cell], &shown)) << std::hex << shown;
		Grab(("layer_window_click_" + std::to_string(cell) + ".png").c_str());
	}
	// The picture reaches the live view's edges alike on every side (it
	// blends into black over its outermost 3 pixels all round): no band of
	// columns or rows is left black at the right or the bottom.
	Layout main;
	ASSERT_TRUE(layout_with(fFolder / "layout", "qom_live_glview", &main));
	const Frame live = main.views["qom_live_glview"];
	for (const auto& [x, y] : {std::pair{live.width - 4, live.height / 2}, std::pair{live.width - 8, live.height / 2},
			 std::pair{live.width / 2, live.height - 4}, std::pair{live.width / 2, live.height - 8},
			 std::pair{3, 3}}) {
		SCOPED_TRACE("live view at " + std::to_string(x) + ", " + std::to_string(y));
		EXPECT_TRUE(LiveShows(kShotColours[0], &shown, x, y)) << std::hex << shown;
	}
	// The main window's shot grid lays the shots side by side across its
	// wide panel, as many to a line as fit.
	ASSERT_EQ(main.cells.size(), 3u);
	for (int cell : {1, 2}) {
		EXPECT_EQ(main.cells[cell].top, main.cells[0].top) << "cell " << cell;
		EXPECT_EQ(main.cells[cell].left, main.cells[cell - 1].left + main.cells[0].width) << "cell " << cell;
	}

	// A double click opens the shot editor, and the shot is not taken: once
	// the editor is closed again the live view still shows the shot before.
	ASSERT_TRUE(Click(shots.cells[2], 2));
	ASSERT_TRUE(wait_until([&] { return Shown("^Editing"); }, kStepDeadline))
		<< "the double click opened no shot editor:\n"
		<< ProgramOutput();
	Grab("layer_window_double_click.png");
	// The keys go to the focused window through the keyboard: sent to the
	// editor's window itself, the last of them would find it closed.
	ASSERT_TRUE(x11RunProgram({"sh", "-c", "xdotool search --onlyvisible --name '^Editing' windowfocus --sync && "
										   "xdotool key --clearmodifiers ctrl+w"}));
	ASSERT_TRUE(wait_until([&] { return !Shown("^Editing"); }, kStepDeadline)) << "the editor stayed open";
	EXPECT_TRUE(LiveShows(kShotColours[0], &shown)) << "the double-clicked shot went live: " << std::hex << shown;

	EXPECT_EQ(Quit(), 0) << ProgramOutput();
}

}  // namespace
