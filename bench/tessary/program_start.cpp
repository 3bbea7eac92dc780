// How long the studio takes from exec to its event loop, and how much
// memory it holds then, beside the presenter measured alike: each program
// starts from the build tree on an Xvfb of the benchmark's own (llvmpipe)
// with a private session bus and user folders, and counts as running once
// it answers from its loop (the studio's door on the bus, the presenter's
// HTTP port). The iteration time is the start; the counter "rss_kb" the
// resident memory then. The studio runs without its update check.
// Alike, from exec to the first window shown (a top-level window with a
// name, viewable), for both programs, and for the studio to the first
// live frame (its live view, the main window's right half, showing the
// splash shot's many colours where an empty view has one).
#include <benchmark/benchmark.h>

#include <gio/gio.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "x11TestServer.h"
#include "zTestPaths.h"

// Xlib last: its macros clash with the C++ headers'.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

extern char** environ;

namespace {

using namespace std::chrono_literals;
constexpr auto kStartDeadline = 60s;
constexpr uint16_t kPresenterPort = 7272;

// The benchmark's world: Xvfb, a session bus, user folders.
class World {
public:
	World()
	{
		char pattern[] = "/tmp/program_start.XXXXXX";
		fFolder = mkdtemp(pattern) != nullptr ? pattern : "";
		for (const char* sub : {"config", "data", "state", "cache", "runtime"})
			std::filesystem::create_directories(fFolder + "/" + sub);
		std::filesystem::permissions(fFolder + "/runtime", std::filesystem::perms::owner_all);
		std::ofstream(fFolder + "/config/com.tolvsoftware.vantrel.prefs.xml")
			<< "<preferences version=\"1\"><update pref_update_automatic=\"false\"/></preferences>\n";
		fReady = fServer.Start(1280, 800) && start_bus();
		setenv("DISPLAY", fServer.Name(), 1);
		unsetenv("QT_QPA_PLATFORM");
		setenv("ALSA_CONFIG_PATH", zTestPath("ALSA_NULL_CONFIG"), 1);
		const struct {
			const char* variable;
			const char* sub;
		} kFolders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},
			{"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"}};
		for (const auto& folder : kFolders)
			setenv(folder.variable, (fFolder + "/" + folder.sub).c_str(), 1);
	}
	~World()
	{
		if (fBus > 0) {
			kill(fBus, SIGTERM);
			waitpid(fBus, nullptr, 0);
		}
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
	bool Ready() const { return fReady; }

private:
	bool start_bus()
	{
		const std::string address = "unix:path=" + fFolder + "/bus";
		const std::string config = fFolder + "/bus.conf";
		std::ofstream(config) << "<busconfig><type>session</type><listen>" << address << "</listen>"
			"<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
			"<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
		const std::string configArgument = "--config-file=" + config;
		char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
			const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
		if (posix_spawnp(&fBus, "dbus-daemon", nullptr, nullptr, argv, environ) != 0)
			return false;
		const auto deadline = std::chrono::steady_clock::now() + 10s;
		while (!std::filesystem::exists(fFolder + "/bus") && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(5ms);
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
		return std::filesystem::exists(fFolder + "/bus");
	}

	std::string fFolder;
	x11TestServer fServer;
	pid_t fBus = -1;
	bool fReady = false;
};

World& world()
{
	static World instance;
	return instance;
}

bool bus_name_owned(GDBusConnection* bus, const char* name)
{
	GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
		"org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
		G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
	gboolean owned = FALSE;
	if (reply != nullptr) {
		g_variant_get(reply, "(b)", &owned);
		g_variant_unref(reply);
	}
	return owned;
}

bool port_answers(uint16_t port)
{
	const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
	close(fd);
	return answered;
}

int64_t resident_kb(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string key;
	while (status >> key) {
		if (key == "VmRSS:") {
			int64_t kb = 0;
			status >> kb;
			return kb;
		}
		status.ignore(4096, '\n');
	}
	return 0;
}

// The benchmark's own connection to its Xvfb.
Display* display()
{
	static Display* connection = XOpenDisplay(nullptr);
	return connection;
}

// The first viewable top-level window whose name begins with the prefix
// ("" for any name); 0 when none.
Window named_window(const char* prefix)
{
	Display* x = display();
	if (x == nullptr)
		return 0;
	Window root = 0;
	Window parent = 0;
	Window* children = nullptr;
	unsigned int count = 0;
	Window found = 0;
	if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0)
		return 0;
	for (unsigned int i = 0; i < count && found == 0; ++i) {
		XWindowAttributes attributes;
		char* name = nullptr;
		if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable
			|| XFetchName(x, children[i], &name) == 0 || name == nullptr)
			continue;
		if (std::string(name).rfind(prefix, 0) == 0 && name[0] != 0)
			found = children[i];
		XFree(name);
	}
	if (children != nullptr)
		XFree(children);
	return found;
}

// Whether the studio's live view shows a picture: more than 16 colours
// in the main window's right half.
bool live_frame_shown()
{
	const Window window = named_window("Untitled");
	XWindowAttributes attributes;
	if (window == 0 || XGetWindowAttributes(display(), window, &attributes) == 0 || attributes.width < 64)
		return false;
	const int x = attributes.width / 2 + 8;
	const int width = attributes.width / 2 - 16;
	const int height = attributes.height - 80;
	XImage* image = XGetImage(display(), window, x, 40, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
	if (image == nullptr)
		return false;
	std::set<unsigned long> colours;
	for (int row = 0; row < height && colours.size() <= 16; row += 4)
		for (int column = 0; column < width && colours.size() <= 16; column += 4)
			colours.insert(XGetPixel(image, column, row));
	XDestroyImage(image);
	return colours.size() > 16;
}

template <typename Ready>
void measure(benchmark::State& state, const char* program, Ready ready)
{
	if (!world().Ready()) {
		state.SkipWithError("no Xvfb or session bus");
		return;
	}
	int64_t rss = 0;
	for (auto _ : state) {
		char* argv[] = {const_cast<char*>(program), nullptr};
		const auto start = std::chrono::steady_clock::now();
		pid_t pid = -1;
		if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
			state.SkipWithError("the program does not start");
			return;
		}
		bool up = false;
		while (!(up = ready()) && std::chrono::steady_clock::now() - start < kStartDeadline)
			std::this_thread::sleep_for(1ms);
		const auto elapsed = std::chrono::steady_clock::now() - start;
		rss = resident_kb(pid);
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
		if (!up) {
			state.SkipWithError("the program did not reach its event loop");
			return;
		}
		state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
	}
	state.counters["rss_kb"] = double(rss);
}

void BM_VantrelStart(benchmark::State& state)
{
	world();
	GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
	if (bus == nullptr) {
		state.SkipWithError("no session bus");
		return;
	}
	measure(state, zTestPath("VANTREL_PROGRAM"), [bus] { return bus_name_owned(bus, "org.vantrel.Vantrel"); });
	g_object_unref(bus);
}

void BM_LoxeranStart(benchmark::State& state)
{
	world();
	if (port_answers(kPresenterPort)) {
		state.SkipWithError("port 7272 is taken: another presenter runs");
		return;
	}
	measure(state, zTestPath("LOXERAN_PROGRAM"), [] { return port_answers(kPresenterPort); });
}

void BM_VantrelFirstWindow(benchmark::State& state)
{
	world();
	measure(state, zTestPath("VANTREL_PROGRAM"), [] { return named_window("Untitled") != 0; });
}

void BM_VantrelFirstLiveFrame(benchmark::State& state)
{
	world();
	measure(state, zTestPath("VANTREL_PROGRAM"), [] { return live_frame_shown(); });
}

void BM_LoxeranFirstWindow(benchmark::State& state)
{
	world();
	if (port_answers(kPresenterPort)) {
		state.SkipWithError("port 7272 is taken: another presenter runs");
		return;
	}
	measure(state, zTestPath("LOXERAN_PROGRAM"), [] { return named_window("") != 0; });
}

BENCHMARK(BM_VantrelStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoxeranStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VantrelFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VantrelFirstLiveFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoxeranFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
