// How long the studio takes from exec to its event loop, and how much
// memory it holds then, beside the presenter measured alike: each program
// starts from the build tree on an Xvfb of the benchmark's own (llvmpipe)
// with a private session bus and user folders, and counts as running once
// it answers from its loop (the studio's door on the bus, the presenter's
// HTTP port). The iteration time is the start; the counter "rss_kb" the
// resident memory then. The studio runs without its update check.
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
		setenv("ALSA_CONFIG_PATH", ALSA_NULL_CONFIG, 1);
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
	measure(state, VANTREL_PROGRAM, [bus] { return bus_name_owned(bus, "org.vantrel.Vantrel"); });
	g_object_unref(bus);
}

void BM_LoxeranStart(benchmark::State& state)
{
	world();
	if (port_answers(kPresenterPort)) {
		state.SkipWithError("port 7272 is taken: another presenter runs");
		return;
	}
	measure(state, LOXERAN_PROGRAM, [] { return port_answers(kPresenterPort); });
}

BENCHMARK(BM_VantrelStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoxeranStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
