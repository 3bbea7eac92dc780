#include "qoLaunch.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "zErrors.h"
#include "zTrace.h"

extern char** environ;

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr int kFileManagerTimeoutMillis = 5000;

// The schemes open_url hands on: a browser or a mail program opens them,
// none of them starts another program; open_web_url only the first two.
constexpr const char* kOpenSchemes[] = { "http", "https", "mailto" };
constexpr size_t kWebSchemes = 2;

struct Started {
	pid_t pid;
	std::string name;  // the file name of the program's path
};

std::mutex gStartedLock;
std::vector<Started> gStarted;  // guarded by gStartedLock

// Waits for a program started by start_with_one_argument, so that it
// leaves no zombie; its own thread, one per program.
void reap(pid_t pid, const std::string& name)
{
	int status = 0;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			return;
	}
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		zTrace::Default()->TraceNote("%s ended with status %d\n", name.c_str(), status);
}

// Starts the program found on PATH with one argument, in a session of its
// own, and returns at once: without a desktop, xdg-open runs the browser
// in the foreground until it closes. A thread of its own reaps it. 0 once
// started.
int32_t start_with_one_argument(const char* program, const std::string& argument)
{
	std::string name(program);
	std::string value(argument);
	char* argv[] = { name.data(), value.data(), nullptr };
	posix_spawnattr_t attributes;
	if (posix_spawnattr_init(&attributes) != 0)
		return zerr_failed;
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
	pid_t pid = 0;
	const int err = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	if (err != 0)
		return zerr_failed;
	try {
		std::thread(reap, pid, name).detach();
	} catch (const std::system_error&) {
		// No thread to wait: the next start or quit reaps it.
		std::lock_guard<std::mutex> hold(gStartedLock);
		gStarted.push_back(Started{ pid, name });
	}
	return 0;
}

// The scheme of a URL (letters, digits, "+", "-", "." after a letter,
// then ":"), lower-cased; empty when the text does not start with one.
std::string scheme_of(const char* text)
{
	std::string scheme;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c == ':')
			return scheme;
		const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
		const bool other = (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.';
		if (!letter && (scheme.empty() || !other))
			return std::string();
		scheme += char(*c | (letter ? 0x20 : 0));
	}
	return std::string();
}

// A URL whose characters are all printable ASCII, without blanks.
bool is_plain_url(const char* text)
{
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; c++) {
		if (*c <= ' ' || *c >= 0x7f)
			return false;
	}
	return true;
}

// The path made absolute, so that it never reads as an option: empty when
// it names nothing.
std::string absolute_path(const char* path)
{
	char resolved[PATH_MAX];
	if (path == nullptr || path[0] == '\0' || realpath(path, resolved) == nullptr)
		return std::string();
	return resolved;
}

std::string file_name_of(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Forgets the started programs that have ended (reaping them). A program
// not reaped keeps its process id, so the ids left are still ours.
void reap_started_locked()
{
	for (auto it = gStarted.begin(); it != gStarted.end();) {
		int status = 0;
		if (waitpid(it->pid, &status, WNOHANG) != 0)
			it = gStarted.erase(it);
		else
			++it;
	}
}

bool name_matches(const std::string& fileName, const char* name)
{
	if (fileName == name)
		return true;
	const size_t dot = fileName.rfind('.');
	return dot != std::string::npos && dot > 0 && fileName.compare(0, dot, name) == 0 && std::strlen(name) == dot;
}

// ShowItems on a private connection to the session bus: true when the
// file manager answered.
bool show_in_file_manager(const std::string& path)
{
	GError* error = nullptr;
	gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
	GDBusConnection* bus = nullptr;
	if (address != nullptr) {
		const auto flags = GDBusConnectionFlags(
			G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
		bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
		g_free(address);
	}
	gchar* uri = bus != nullptr ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
	GVariant* reply = nullptr;
	if (uri != nullptr) {
		const gchar* uris[] = { uri, nullptr };
		reply = g_dbus_connection_call_sync(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
			g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMillis, nullptr,
			&error);
	}
	if (error != nullptr) {
		zTrace::Default()->TraceNote("reveal_in_finder: %s\n", error->message);
		g_error_free(error);
	}
	if (reply != nullptr)
		g_variant_unref(reply);
	g_free(uri);
	if (bus != nullptr) {
		g_dbus_connection_close_sync(bus, nullptr, nullptr);
		g_object_unref(bus);
	}
	return reply != nullptr;
}


// Opens the URL when its scheme is one of the first count of kOpenSchemes.
int32_t open_with_scheme(const char* text, size_t count)
{
	if (text == nullptr || !is_plain_url(text))
		return zerr_failed;
	const std::string scheme = scheme_of(text);
	bool allowed = false;
	for (size_t i = 0; i < count; i++)
		allowed = allowed || scheme == kOpenSchemes[i];
	if (!allowed || std::strlen(text) == scheme.size() + 1)
		return zerr_failed;
	return start_with_one_argument(kOpener, text);
}

}  // namespace

int32_t open_url(const char* text)
{
	return open_with_scheme(text, std::size(kOpenSchemes));
}

int32_t open_web_url(const char* text)
{
	return open_with_scheme(text, kWebSchemes);
}

int32_t open_file_path(const char* path)
{
	const std::string absolute = absolute_path(path);
	struct stat info;
	if (absolute.empty() || stat(absolute.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
		return zerr_failed;
	return start_with_one_argument(kOpener, absolute);
}

int32_t open_file_path_with_flags(const char* path, uint32_t)
{
	const std::string absolute = absolute_path(path);
	if (absolute.empty())
		return zerr_failed;
	std::string program(absolute);
	char* argv[] = { program.data(), nullptr };
	std::lock_guard<std::mutex> hold(gStartedLock);
	reap_started_locked();
	pid_t pid = 0;
	if (posix_spawn(&pid, absolute.c_str(), nullptr, nullptr, argv, environ) != 0)
		return zerr_failed;
	gStarted.push_back(Started{ pid, file_name_of(absolute) });
	return 0;
}

int32_t reveal_in_finder(const char* path)
{
	const std::string absolute = absolute_path(path);
	if (absolute.empty())
		return zerr_failed;
	if (show_in_file_manager(absolute))
		return 0;
	const size_t slash = absolute.rfind('/');
	const std::string folder = slash == 0 ? std::string("/") : absolute.substr(0, slash);
	return start_with_one_argument(kOpener, folder);
}

void quit_application(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return;
	std::lock_guard<std::mutex> hold(gStartedLock);
	reap_started_locked();
	for (const Started& started : gStarted) {
		if (name_matches(started.name, name))
			kill(started.pid, SIGTERM);
	}
}
