// The program as a user runs it, on an X server of the test's own with
// openbox, a private session bus and ALSA's null PCM: it opens a document
// whose saved windows hold a shot editor, restores the editor, and the
// user clicks through its layer tabs (xdotool, aimed by the layout hook).
// The tab clicked last, and not the ghosted channel tab clicked after it,
// is what the editor tells the window information at quit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bAssetManager.h"
#include "bDocumentFixture.h"
#include "bKeys.h"
#include "qoDocument.h"
#include "qoShotFactory.h"
#include "x11TestServer.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kStartDeadline = std::chrono::seconds(180);
constexpr auto kToolDeadline = std::chrono::seconds(30);

// A child process of the test, ended with it.
class Child {
public:
	Child() = default;
	~Child() { End(); }
	Child(const Child&) = delete;
	Child& operator=(const Child&) = delete;

	// Starts the program with the environment; its output goes to the file.
	bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
		const std::string& output)
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// The child's own output: inherited by the program it runs.
		posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_adddup2(&actions, 1, 2);
		std::vector<char*> args;
		for (const std::string& a : argv)
			args.push_back(const_cast<char*>(a.c_str()));
		args.push_back(nullptr);
		std::vector<char*> env;
		for (const std::string& e : environment)
			env.push_back(const_cast<char*>(e.c_str()));
		env.push_back(nullptr);
		const int err = posix_spawnp(&fPid, args[0], &actions, nullptr, args.data(), env.data());
		posix_spawn_file_actions_destroy(&actions);
		if (err != 0)
			fPid = -1;
		return fPid > 0;
	}
	// Waits for the end within the deadline; the exit status, or nothing.
	std::optional<int> Wait(std::chrono::seconds deadline)
	{
		const auto until = Clock::now() + deadline;
		while (fPid > 0 && Clock::now() < until) {
			int status = 0;
			if (waitpid(fPid, &status, WNOHANG) == fPid) {
				fPid = -1;
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return std::nullopt;
	}
	void End()
	{
		if (fPid <= 0)
			return;
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
		fPid = -1;
	}

private:
	pid_t fPid = -1;
};

// Polls the condition until it holds or the deadline passes.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::seconds deadline)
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
};

// The frame of the view in any window's layout file of the folder.
bool frame_in_folder(const fs::path& folder, const char* view, Frame* out)
{
	std::error_code error;
	for (const auto& entry : fs::directory_iterator(folder, error)) {
		if (entry.path().extension() != ".txt")
			continue;
		std::ifstream file(entry.path());
		for (std::string line; std::getline(file, line);) {
			std::istringstream fields(line);
			std::string kind;
			std::string name;
			if (std::getline(fields, kind, '\t') && kind == "view" && std::getline(fields, name, '\t')
				&& name == view && (fields >> out->left >> out->top >> out->width >> out->height))
				return out->width > 0 && out->height > 0;
		}
	}
	return false;
}

class qoseEditorProgramX : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fFolder = fs::temp_directory_path() / ("qose-program-" + std::to_string(getpid()));
		fs::remove_all(fFolder);
		for (const char* sub : {"config", "data", "state", "cache", "runtime", "layout"})
			fs::create_directories(fFolder / sub);
		fs::permissions(fFolder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
	}
	void TearDown() override
	{
		fProgram.End();
		fManager.End();
		fBus.End();
		fServer.Stop();
		std::error_code ignored;
		fs::remove_all(fFolder, ignored);
		bDocumentFixture::TearDown();
	}
	// The environment of every child: the display, the bus, the folders.
	std::vector<std::string> Environment() const
	{
		std::vector<std::string> env;
		for (char** e = environ; *e != nullptr; e++) {
			const std::string entry = *e;
			if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0
				&& entry.rfind("XDG_", 0) != 0 && entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0
				&& entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("TSAN_OPTIONS=", 0) != 0
				&& entry.rfind("LSAN_OPTIONS=", 0) != 0)
				env.push_back(entry);
		}
		const char* asan = std::getenv("ASAN_OPTIONS");
		env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "")
			+ "suppressions=" + (fFolder / "asan.supp").string());
		const char* lsan = std::getenv("LSAN_OPTIONS");
		env.push_back(std::string("LSAN_OPTIONS=") + (lsan != nullptr ? std::string(lsan) + ":" : "")
			+ "suppressions=" + (fFolder / "lsan.supp").string());
		const char* tsan = std::getenv("TSAN_OPTIONS");
		env.push_back(std::string("TSAN_OPTIONS=") + (tsan != nullptr ? std::string(tsan) + ":" : "")
			+ "suppressions=" + (fFolder / "tsan.supp").string());
		env.push_back(std::string("DISPLAY=") + fServer.Name());
		env.push_back("QT_QPA_PLATFORM=xcb");
		env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (fFolder / "bus").string());
		env.push_back(std::string("ALSA_CONFIG_PATH=") + zTestPath("Z_ALSA_NULL_CONFIG"));
		env.push_back("XDG_CONFIG_HOME=" + (fFolder / "config").string());
		env.push_back("XDG_DATA_HOME=" + (fFolder / "data").string());
		env.push_back("XDG_STATE_HOME=" + (fFolder / "state").string());
		env.push_back("XDG_CACHE_HOME=" + (fFolder / "cache").string());
		env.push_back("XDG_RUNTIME_DIR=" + (fFolder / "runtime").string());
		env.push_back("RUK_LAYOUT_DIR=" + (fFolder / "layout").string());
		env.push_back("Z_NO_REALTIME=1");
		return env;
	}
	// A tool of the desktop against the server; whether it ended well.
	bool Tool(const std::vector<std::string>& argv, std::string* output = nullptr)
	{
		Child tool;
		const fs::path out = fFolder / "tool.out";
		if (!tool.Start(argv, Environment(), out.string()))
			return false;
		const std::optional<int> status = tool.Wait(kToolDeadline);
		if (output != nullptr)
			*output = read_file(out);
		return status.has_value() && *status == 0;
	}
	// A document with one shot whose editor was open on the text tab.
	void WriteDocument(const fs::path& path)
	{
		auto document = NewDocument<qoDocument>();
		int32_t event = 0;
		int32_t asset = 0;
		ASSERT_EQ(qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &event, &asset, 0, false,
					  false),
			0);
		zRecord record;
		ASSERT_EQ(document->AssetManager()->GetAsset(asset, &record), 0);
		zRecord windows;
		auto* editor = new zRecord;
		editor->SetCString(kVarXMLTag, "qoseWindowGlass");
		editor->SetCString('asID', record.AsCString(kKeyUniqueID, ""));
		editor->SetInt32("selected_shot_layer", 1);
		windows.AddChild(editor, 0x7fffffff);
		document->SetOpenWindows(windows);
		ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	}
	void StartDesktop()
	{
		ASSERT_TRUE(fServer.Start(1280, 900));
		std::ofstream(fFolder / "bus.conf")
			<< "<busconfig><type>session</type><listen>unix:path=" << (fFolder / "bus").string()
			<< "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
			   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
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
				 "called_from_lib:libgobject-2.0.so.0", "called_from_lib:libdbus-1.so.3", "called_from_lib:libxcb.so.1",
				 "mutex:libX11.so.6", "mutex:libpango-1.0.so.0", "mutex:libdbus-1.so.3", "mutex:libgobject-2.0.so.0", "called_from_lib:_dri.so",
				 "mutex:libEGL_mesa.so.0", "deadlock:libEGL_mesa", "deadlock:libLLVM",
				 // The text tab's title draws on render and icon threads
				 // through Pango, HarfBuzz and Cairo, whose caches and pools
				 // change hands where the sanitizer cannot see it.
				 "called_from_lib:libharfbuzz.so", "called_from_lib:libpangoft2-1.0.so",
				 "called_from_lib:libfontconfig.so", "race:libcairo.so.2", "mutex:g_type_class_ref"})
			tsan << line << "\n";
		tsan.close();
		ASSERT_TRUE(fBus.Start({"dbus-daemon", "--config-file=" + (fFolder / "bus.conf").string(), "--nofork",
							   "--nopidfile"},
			Environment(), (fFolder / "bus.out").string()));
		ASSERT_TRUE(wait_until([&] { return fs::exists(fFolder / "bus"); }, kToolDeadline)) << "no session bus";
		ASSERT_TRUE(fManager.Start({"openbox"}, Environment(), (fFolder / "openbox.out").string()));
		// The manager publishes its client list once it manages the screen.
		ASSERT_TRUE(wait_until(
			[&] {
				std::string list;
				return Tool({"xprop", "-root", "_NET_CLIENT_LIST"}, &list)
					&& list.find("_NET_CLIENT_LIST(WINDOW)") != std::string::npos;
			},
			kToolDeadline))
			<< "openbox did not start";
	}
	// The first visible window whose name matches; "" when none.
	std::string Window(const char* pattern)
	{
		std::string found;
		if (!Tool({"xdotool", "search", "--onlyvisible", "--name", pattern}, &found))
			return "";
		return found.substr(0, found.find('\n'));
	}
	// The clicked tabs changed the document, so the quit may ask whether to
	// save it first. The question takes the focus, and the user answers
	// Don't Save, its third button, aimed from its layout, until the focus
	// is back on the main window. The exit status, or nothing.
	std::optional<int> QuitAnsweringDontSave(const std::string& main)
	{
		const auto until = Clock::now() + kStartDeadline;
		while (Clock::now() < until) {
			if (std::optional<int> status = fProgram.Wait(std::chrono::seconds(1)))
				return status;
			std::string focused;
			Frame dontSave;
			if (Tool({"xdotool", "getwindowfocus"}, &focused) && !focused.empty()
				&& focused.substr(0, focused.find('\n')) != main
				&& frame_in_folder(fFolder / "layout", "btn_other", &dontSave))
				Tool(ClickAt(dontSave.left + dontSave.width / 2, dontSave.top + dontSave.height / 2));
		}
		return std::nullopt;
	}
	// Every main window asks for the login as it opens: the user logs in
	// later, by the login's own button.
	bool LogInLater()
	{
		std::string login;
		Frame later;
		if (!wait_until([&] { return !(login = Window("^Log In to glimova")).empty(); }, kStartDeadline)
			|| !wait_until([&] { return frame_in_folder(fFolder / "layout", "glimova_later", &later); },
				kToolDeadline)
			|| !Tool({"xdotool", "windowactivate", "--sync", login}))
			return false;
		if (!Tool(ClickAt(later.left + later.width / 2, later.top + later.height / 2)))
			return false;
		return wait_until([&] { return Window("^Log In to glimova").empty(); }, kToolDeadline);
	}
	bool Click(const char* view)
	{
		Frame frame;
		if (!frame_in_folder(fFolder / "layout", view, &frame))
			return false;
		// The tab item fills the view beside its box.
		const int x = frame.left + frame.width * 2 / 3;
		const int y = frame.top + frame.height / 2;
		return Tool(ClickAt(x, y));
	}
	// The hand's click at a point of the screen.
	std::vector<std::string> ClickAt(int x, int y)
	{
		std::vector<std::string> command = {"xdotool"};
		for (const std::string& word : x11PointerMoveWords(x, y, fServer.Name()))
			command.push_back(word);
		command.insert(command.end(), {"click", "1"});
		return command;
	}

	fs::path fFolder;
	x11TestServer fServer;
	Child fBus;
	Child fManager;
	Child fProgram;
};

TEST_F(qoseEditorProgramX, TheRestoredEditorTakesClicksOnItsLayerTabs)
{
	ASSERT_TRUE(x11TestServer::IsInstalled()) << "Xvfb is not installed";
	const fs::path document = fFolder / "edited.hqtz";
	WriteDocument(document);
	ASSERT_NO_FATAL_FAILURE(StartDesktop());
	std::ofstream(fFolder / "config" / "com.tolvsoftware.vantrel.prefs.xml")
		<< "<preferences version=\"1\"><update pref_update_automatic=\"false\"/></preferences>";

	ASSERT_TRUE(fProgram.Start({zTestPath("Z_VANTREL_ROOT", "bin/vantrel"), document.string()}, Environment(),
		(fFolder / "vantrel.out").string()));
	Frame frame;
	ASSERT_TRUE(wait_until([&] { return frame_in_folder(fFolder / "layout", "qose_layer_text", &frame); },
		kStartDeadline))
		<< "the shot editor was not restored:\n"
		<< read_file(fFolder / "vantrel.out");
	ASSERT_TRUE(LogInLater()) << "the login did not come and go:\n" << read_file(fFolder / "vantrel.out");

	// Every tab in turn, ending on channel C, which is ghosted without a
	// scene of three inputs.
	for (const char* tab : {"qose_layer_scene", "qose_layer_text", "qose_layer_foreground", "qose_layer_background",
			 "qose_layer_audio", "qose_layer_channel_a", "qose_layer_channel_c"})
		ASSERT_TRUE(Click(tab)) << tab;
	if (const char* grab = std::getenv("QOSE_GRAB_DIR")) {
		EXPECT_TRUE(Tool({"import", "-window", "root", (fs::path(grab) / "shot_editor.png").string()}));
	}

	// The editor closes by its key, then the program quits by the main
	// window's.
	std::string editor;
	ASSERT_TRUE(wait_until([&] { return !(editor = Window("^Editing")).empty(); }, kToolDeadline))
		<< "no shot editor window";
	ASSERT_TRUE(Tool({"xdotool", "windowfocus", "--sync", editor, "key", "--clearmodifiers", "ctrl+w"}));
	ASSERT_TRUE(wait_until([&] { return Window("^Editing").empty(); }, kToolDeadline)) << "the editor stayed open";
	std::string main;
	ASSERT_TRUE(wait_until([&] { return !(main = Window("^edited")).empty(); }, kToolDeadline)) << "no main window";
	ASSERT_TRUE(Tool({"xdotool", "windowfocus", "--sync", main, "key", "--clearmodifiers", "ctrl+q"}));
	const std::optional<int> status = QuitAnsweringDontSave(main);
	ASSERT_TRUE(status.has_value()) << "the program did not quit";
	EXPECT_EQ(*status, 0) << read_file(fFolder / "vantrel.out");
}

}  // namespace
