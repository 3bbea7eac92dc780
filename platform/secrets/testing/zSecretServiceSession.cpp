#include "zSecretServiceSession.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zErrors.h"
#include "zSecrets.h"

namespace {

// A bus that starts no service on demand: only the keyring started here
// can answer for the Secret Service.
std::string bus_config(const std::string& folder)
{
	return "<busconfig><type>session</type><listen>unix:tmpdir=" + folder +
		"</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
		"<allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
		"<allow own=\"*\"/></policy></busconfig>";
}

// The child's standard error goes nowhere when quiet: the keyring
// daemon warns about its own bookkeeping on every busy stretch. The child
// is ended with the test program, however that ends. Forked before any
// thread of the program exists.
pid_t spawn(const char* const argv[], int inFD, int outFD, bool quiet)
{
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid != 0)
		return pid;
	if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
		_exit(127);
	const int nowhere = quiet ? open("/dev/null", O_WRONLY) : -1;
	if ((inFD >= 0 && dup2(inFD, 0) < 0) || (outFD >= 0 && dup2(outFD, 1) < 0) || (quiet && dup2(nowhere, 2) < 0))
		_exit(127);
	execvp(argv[0], const_cast<char* const*>(argv));
	_exit(127);
}

// Started by the first test that asks for it, so that the programs'
// other tests pay nothing; ended with the program.
class Session {
public:
	Session() { fFailure = start(); }
	~Session()
	{
		for (pid_t pid : {fKeyring, fBus}) {
			if (pid > 0) {
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
		if (!fHome.empty())
			std::filesystem::remove_all(fHome);
	}

private:
	std::string start()
	{
		char home[] = "/tmp/zsecrets_test_XXXXXX";
		if (mkdtemp(home) == nullptr)
			return "no temporary home";
		fHome = home;
		std::filesystem::create_directories(fHome + "/data");
		std::filesystem::create_directories(fHome + "/run");
		std::filesystem::permissions(fHome + "/run", std::filesystem::perms::owner_all);
		setenv("HOME", home, 1);
		setenv("XDG_DATA_HOME", (fHome + "/data").c_str(), 1);
		setenv("XDG_RUNTIME_DIR", (fHome + "/run").c_str(), 1);
		setenv("XDG_CONFIG_HOME", (fHome + "/config").c_str(), 1);
		unsetenv("DISPLAY");

		std::ofstream(fHome + "/bus.conf") << bus_config(fHome);
		int out[2];
		if (pipe2(out, O_CLOEXEC) != 0)
			return "no pipe";
		const std::string configArg = "--config-file=" + fHome + "/bus.conf";
		const char* busArgs[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
		fBus = spawn(busArgs, -1, out[1], false);
		close(out[1]);
		std::string address;
		char c;
		while (fBus > 0 && read(out[0], &c, 1) == 1 && c != '\n')
			address += c;
		close(out[0]);
		if (address.empty())
			return "dbus-daemon did not start";
		setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

		int in[2];
		if (pipe2(in, O_CLOEXEC) != 0)
			return "no pipe";
		const char* keyringArgs[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
		fKeyring = spawn(keyringArgs, in[0], -1, true);
		close(in[0]);
		// The test keyring's own password; the daemon reads it to its end.
		const bool written = write(in[1], "test", 4) == 4;
		close(in[1]);
		if (fKeyring <= 0 || !written)
			return "gnome-keyring-daemon did not start";
		return wait_for_service();
	}

	// Until the keyring owns the service's name, a look-up answers
	// zerr_unavailable.
	static std::string wait_for_service()
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		std::string password;
		while (std::chrono::steady_clock::now() < deadline) {
			if (zSecrets::Lookup("probe://", "probe", &password) == zerr_not_found)
				return std::string();
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		return "the keyring never answered";
	}

public:
	std::string fFailure;

private:
	std::string fHome;
	pid_t fBus = -1;
	pid_t fKeyring = -1;
};

}  // namespace

const std::string& zSecretServiceSession::Failure()
{
	static const Session session;
	return session.fFailure;
}

std::string zSecretServiceSession::FirstLine(const std::string& command)
{
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return std::string();
	std::string line;
	int c;
	while ((c = fgetc(pipe)) != EOF && c != '\n')
		line += char(c);
	pclose(pipe);
	return line;
}

// The sanitizers' view of libsecret and the GLib stack under it, for the
// test programs that take this session (defined here so that it comes
// along with the session out of the library).
//
// GLib, GIO, GObject, libsecret and the libgcrypt it encrypts the session
// with are not built for ThreadSanitizer. The bus connection lives on
// GIO's own worker thread, and the calls hand their messages to it and
// back through GLib's futex-based locks and atomics, which the sanitizer
// cannot see, so it takes the hand-over of each allocation for a race. Those libraries' intercepted calls are
// ignored; the layer's code and the tests stay fully checked. GObject
// makes its recursive type lock where the sanitizer cannot see that it is
// recursive. Weak: a test program with a list of its own for other
// libraries gives that list, which then names these libraries too.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so\n"
	       "called_from_lib:libgio-2.0.so\n"
	       "called_from_lib:libgobject-2.0.so\n"
	       "called_from_lib:libsecret-1.so\n"
	       "called_from_lib:libgcrypt.so\n"
	       "mutex:g_type_class_ref\n";
}
