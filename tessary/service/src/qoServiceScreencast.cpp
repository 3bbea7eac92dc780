/*
 * Talks XML-RPC to a presenter program on this computer, starts and ends that program, and turns
 * its menus into a popup. A qoPresenterCall does its work on a thread of its own: it looks up who
 * owns the listening port, checks the presenter's version, makes the requested call and posts one
 * answer record to the observer. If the check fails it can run a launch function instead.
 * qoPresenterProcess keeps the started child under a lock, and a count of quits stops a launch
 * that was decided before the latest Quit. The menu functions mark the presenter's own records
 * with sub-commands, by which a later choice is found again.
 */
#include "qoServiceScreencast.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cBonjour.h"
#include "cXMLRPC.h"
#include "eRukVocabulary.h"
#include "qoPostCopies.h"
#include "zBuffer.h"
#include "zRunLoop.h"
#include "zTime.h"
#include "zXMLRPC.h"

// This C library's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace {

// The window's own priority: a presenter started from the call's thread
// inherits its nice level, and a starved presenter answers too late.
constexpr uint8_t kPriority = 4;
constexpr int32_t kRequestSeconds = 1;
constexpr int64_t kRetryMicros = 333333;
constexpr int64_t kWaitMicros = 1000000;  // the client's time-out or Stop ends a wait sooner
constexpr int32_t kListenState = 0x0A;
constexpr const char* kCheckConnection = "CheckConnection";
constexpr const char* kGetMenus = "GetMenus";
constexpr const char* kPresenterProgram = "/loxeran/bin/loxeran";

// One address word of a socket table: the kernel prints each 32-bit word
// in the machine's byte order, so a word read back equals the address
// bytes (network order) taken as a native word.
uint32_t table_word(const std::string& hex, size_t index)
{
	return uint32_t(std::strtoul(hex.substr(index * 8, 8).c_str(), nullptr, 16));
}

// Whether a listening address of a table accepts connections to 127.0.0.1:
// the loopback address itself, any address, or their IPv6 forms.
bool accepts_loopback(const std::string& hex)
{
	const uint32_t loopback = htonl(INADDR_LOOPBACK);
	if (hex.size() == 8)
		return table_word(hex, 0) == loopback || table_word(hex, 0) == 0;
	if (hex.size() != 32)
		return false;
	if (table_word(hex, 0) != 0 || table_word(hex, 1) != 0)
		return false;
	const uint32_t third = table_word(hex, 2);
	const uint32_t fourth = table_word(hex, 3);
	if (third == 0)
		return fourth == 0;  // ::, and ::1 reaches no IPv4 address
	return third == htonl(0xFFFF) && (fourth == loopback || fourth == 0);
}

// Returns 0 once the time has passed and zerr_failed when running is cleared. The loop may wake
// early for other events, so the time left is worked out again from a fixed end.
int32_t wait_micros(zRunLoop& loop, int64_t micros, const std::atomic<bool>& running)
{
	const int64_t end = zTime::MicroNow() + micros;
	while (running) {
		const int64_t left = end - zTime::MicroNow();
		if (left <= 0)
			return 0;
		loop.RunOnce(left);
	}
	return zerr_failed;
}

constexpr zVarID kItemTitle = 'titl';  // a menu item's title
constexpr const char* kNoTitle = "NO TITLE";
constexpr const char* kMenuTitle = "title";
constexpr const char* kMenuChecked = "checked";
constexpr const char* kMenuID = "id";
constexpr const char* kScreencastPrefix = "cmd_screencast_popup_";

// An item of the popup for a presenter's menu; a leaf gets the next number.
zRecord* screencast_item(zRecord& source, int32_t* counter)
{
	auto* item = new zRecord;
	item->SetCString(kItemTitle, source.AsCString(kMenuTitle, kNoTitle));
	item->SetBool(kRukChecked, source.AsBool(kMenuChecked, false));
	if (!source.HasChildren()) {
		zString command;
		command.sprintf("%s%ld", kScreencastPrefix, long(++*counter));
		// The same command goes into the presenter's record and the popup item.
		// screencast_choice_parameter searches the presenter's records for it, so they must be
		// kept as long as the popup is in use.
		source.SetCString(kRukSubCommand, command.String());
		item->SetCString(kRukSubCommand, command.String());
	}
	return item;
}

// A copy without our sub-commands, at any depth.
void strip_sub_commands(zRecord& record)
{
	record.RemoveID(kRukSubCommand);
	for (zRecord* child : record.Children())
		strip_sub_commands(*child);
}

}  // namespace

// Numbers run through the whole popup in display order. With a top item A holding X and Y,
// followed by a leaf B, X gets 1, Y gets 2 and B gets 3; A opens a submenu and gets no command.
void build_screencast_menu(zRecord& presenterMenus, zRecord& menu)
{
	menu.MakeEmpty();
	auto* add = new zRecord;
	add->SetCString(kItemTitle, "Add New Screen Recording Shot");
	add->SetCString(kRukSubCommand, kNewScreencastShot);
	menu.AddChild(add);
	auto* separator = new zRecord;
	separator->SetCString(kItemTitle, "---");
	menu.AddChild(separator);
	int32_t counter = 0;
	for (zRecord* top : presenterMenus.Children()) {
		std::vector<zRecord*> submenu;
		for (zRecord* child : top->Children())
			submenu.push_back(screencast_item(*child, &counter));
		zRecord* item = screencast_item(*top, &counter);
		for (zRecord* entry : submenu)
			item->AddChild(entry);
		menu.AddChild(item);
	}
}

bool screencast_choice_parameter(const zRecord& presenterMenus, const char* subCommand, zRecord& out)
{
	out.MakeEmpty();
	if (subCommand == nullptr || *subCommand == '\0')
		return false;
	const zRecord* chosen = const_cast<zRecord&>(presenterMenus)
								.FindChildByStrVariable(kRukSubCommand, subCommand, true, UINT32_MAX,
									zRecord::kMatchEqual);
	if (chosen == nullptr)
		return false;
	// An item whose parent has an id goes out as a child of a copy of that parent; any other item
	// goes out by itself.
	const zRecord* parent = chosen->Parent();
	if (parent != nullptr && parent->ExistsName(kMenuID)) {
		out.Copy(*parent, false, false);
		out.AddChild(new zRecord(*chosen));
	} else {
		out.Copy(*chosen, true, false);
	}
	// Only the copy is stripped. The presenter's records keep their commands, so the same item can
	// be chosen again.
	strip_sub_commands(out);
	return true;
}

// The lowest version accepted is 1.0.5: 1.0.4 fails and 1.1.0 passes. All three numbers are
// required, so "2.0" fails, while text after the third is ignored.
bool presenter_version_supported(const char* text)
{
	int major = 0;
	int minor = 0;
	int patch = 0;
	if (text == nullptr || std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) != 3 || major <= 0)
		return false;
	if (major != 1)
		return major > 1;
	if (minor != 0)
		return minor > 0;
	return patch > 4;
}

int32_t address_port(const char* address)
{
	constexpr const char* kScheme = "http://";
	if (address == nullptr || std::strncmp(address, kScheme, std::strlen(kScheme)) != 0)
		return -1;
	const char* host = address + std::strlen(kScheme);
	const char* end = host + std::strcspn(host, "/");
	const char* colon = static_cast<const char*>(std::memchr(host, ':', size_t(end - host)));
	if (colon == nullptr)
		return 80;
	char* stop = nullptr;
	const long port = std::strtol(colon + 1, &stop, 10);
	// The number must reach exactly to the slash or the end, so "80a" is refused; an empty port
	// parses as 0 and is refused too.
	if (stop != end || port <= 0 || port > 65535)
		return -1;
	return int32_t(port);
}

// One matching listener of another user decides the result at once, even if one of ours was found
// before it. A table that cannot be opened yields no lines and so counts as empty.
qoListener loopback_listener(int32_t port, uid_t user, const std::vector<zString>& tables)
{
	qoListener found = qoListener::kAbsent;
	for (const zString& table : tables) {
		std::ifstream in(table.String());
		std::string line;
		std::getline(in, line);  // the heading
		while (std::getline(in, line)) {
			char local[64] = {};
			unsigned localPort = 0;
			unsigned state = 0;
			unsigned long owner = 0;
			// Starred fields are read but not stored, which leaves four results: local address,
			// local port, state and owner. The width 63 leaves room for the terminator in local.
			if (std::sscanf(line.c_str(), " %*u: %63[0-9A-Fa-f]:%x %*[0-9A-Fa-f]:%*x %x %*x:%*x %*x:%*x %*x %lu",
					local, &localPort, &state, &owner) != 4)
				continue;
			if (state != kListenState || int32_t(localPort) != port || !accepts_loopback(local))
				continue;
			if (owner != user)
				return qoListener::kForeign;
			found = qoListener::kOurs;
		}
	}
	return found;
}

// Having the library is not enough: the daemon must also accept a connection on its socket.
// Nothing is sent; the connection is closed as soon as it is made.
bool system_has_bonjour(const char* avahiSocket)
{
	if (!cBonjour::SystemHasBonjour() || avahiSocket == nullptr)
		return false;
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	// The path and its terminator must fit into sun_path, or the strcpy below would write past it.
	if (std::strlen(avahiSocket) >= sizeof address.sun_path)
		return false;
	std::strcpy(address.sun_path, avahiSocket);
	const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
	close(fd);
	return answered;
}

// The thread works on this object's fields, so it must have ended before they are destroyed.
qoPresenterCall::~qoPresenterCall()
{
	Stop();
}

// An object makes one call in its life, since fStarted is never cleared. The fields are filled
// before the thread is created because Main reads them without a lock.
void qoPresenterCall::Start(const qoPresenterSettings& settings, double seconds, const char* method,
	const zRecord* parameter, int32_t observerID, const zRecord& answerTemplate, qoPresenterLaunch launch)
{
	if (fStarted)
		return;
	fStarted = true;
	fSettings = settings;
	fSeconds = seconds;
	fMethod = method != nullptr ? method : "";
	fLaunch = std::move(launch);
	if (parameter != nullptr) {
		fParameter.Copy(*parameter, true, false);
		fHasParameter = true;
	}
	fObserverID = observerID;
	fAnswer.Copy(answerTemplate, true, false);
	// Set before the thread exists; otherwise Main could find it false and give up at once.
	fRunning = true;
	fThread = zThread::Factory("presenter call", this, 0, kPriority);
	// Without a thread the failure is posted from here, so the observer still gets its answer.
	if (fThread == nullptr) {
		fRunning = false;
		post(zerr_failed);
	}
}

void qoPresenterCall::Stop()
{
	if (fThread == nullptr)
		return;
	// The flag must change before the wake-up: a thread woken first could see it still true and go
	// back to waiting. The thread object is deleted only after its exit.
	fRunning = false;
	fWake.Wake();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

int32_t qoPresenterCall::Main(int32_t, const char**)
{
	zRunLoop* loop = zRunLoop::Current();
	if (loop == nullptr) {
		post(zerr_failed);
		return zerr_failed;
	}
	fWake.Attach(loop);
	int32_t result = check_connection(*loop);
	fAnswer.SetBool(kPresenterAnswered, result == 0);
	// The launch runs only after a failed check, and the result stays an error, so the method is
	// not called in the same run. A call that has been stopped launches nothing.
	if (result != 0 && fLaunch && fRunning)
		fAnswer.SetInt32(kPresenterLaunched, fLaunch());
	if (result == 0 && fMethod.Length() > 0)
		result = call_method(*loop);
	// An empty method asks for the connection check alone, and only then is Bonjour looked at.
	if (fMethod.Length() == 0)
		fAnswer.SetBool(kPresenterBonjour, system_has_bonjour(fSettings.avahiSocket));
	fWake.Detach();
	if (fRunning)
		post(result);
	return result;
}

// Sends one call and reads its reply, on this thread's loop.
int32_t qoPresenterCall::exchange(zRunLoop& loop, const zRecord& call, zRecord& reply)
{
	cXMLRPC client(fSettings.address.String(), kRequestSeconds);
	zBuffer response;
	int32_t err = client.Request_Begin(&response, call, false);
	if (err == 0) {
		bool complete = false;
		// If Stop ends the loop, complete is still false and the exchange counts as failed.
		// Request_End is reached on every path, also when the request could not begin.
		while (fRunning && !(complete = client.Request_IsComplete()))
			loop.RunOnce(kWaitMicros);
		err = complete ? client.Request_ResponseAsXML(reply) : zerr_failed;
	}
	client.Request_End();
	return err;
}

// The time limit is tested after an attempt, so at least one is made. With fSeconds at 0.5 and
// immediate failures, tries come at about 0, 0.33 and 0.67 seconds, and the third one's error is
// returned.
int32_t qoPresenterCall::check_connection(zRunLoop& loop)
{
	const int32_t port = address_port(fSettings.address.String());
	const int64_t start = zTime::MicroNow();
	for (;;) {
		int32_t err = zerr_socket_refused;
		const qoListener listener = port > 0 ? loopback_listener(port, getuid(), fSettings.socketTables)
											 : qoListener::kAbsent;
		// Nothing is sent to another user's listener, but the loop goes on, as that listener may
		// be gone at the next try.
		if (listener == qoListener::kForeign)
			err = kErrPresenterForeign;
		else if (listener == qoListener::kOurs) {
			zRecord call;
			zXMLRPC(&call).SetMethod(kCheckConnection);
			zRecord reply;
			err = exchange(loop, call, reply);
			if (err == 0) {
				zString version;
				const bool known = zXMLRPC(&reply).GetStringParam(0, &version) == 0;
				// A reply with an unsupported or unreadable version ends the loop at once, because
				// asking again would bring the same answer.
				return known && presenter_version_supported(version.String()) ? 0 : kErrPresenterVersion;
			}
		}
		if (!fRunning)
			return zerr_failed;
		if (double(zTime::MicroNow() - start) / 1e6 > fSeconds)
			return err;
		if (wait_micros(loop, kRetryMicros, fRunning) != 0)
			return zerr_failed;
	}
}

int32_t qoPresenterCall::call_method(zRunLoop& loop)
{
	zRecord call;
	zXMLRPC writer(&call);
	writer.SetMethod(fMethod.String());
	if (fHasParameter)
		writer.AppendZRecordParam(fParameter);
	zRecord reply;
	if (int32_t err = exchange(loop, call, reply); err != 0)
		return err;
	// Only the reply to GetMenus is read; for any other method a completed exchange is success.
	if (std::strcmp(fMethod.String(), kGetMenus) != 0)
		return 0;
	auto* menus = new zRecord;
	// The record belongs to this function until AddChild takes it, so the error path has to delete
	// it.
	if (int32_t err = zXMLRPC(&reply).GetZRecordParam(0, menus); err != 0) {
		delete menus;
		return err;
	}
	fAnswer.AddChild(menus, 0);
	return 0;
}

void qoPresenterCall::post(int32_t result)
{
	auto* message = new zRecord;
	message->Copy(fAnswer, true, false);
	message->SetInt32(kPresenterResult, result);
	qo_post_copies(message, { fObserverID });
}

// Closes the descriptor only: a presenter that is still running is neither signalled nor waited
// for.
qoPresenterProcess::~qoPresenterProcess()
{
	if (fPidFD >= 0)
		close(fPidFD);
}

void qoPresenterProcess::forget_locked()
{
	if (fPidFD >= 0)
		close(fPidFD);
	fPidFD = -1;
	fPid.store(0, std::memory_order_release);
}

// Read this before deciding to launch and pass it to Launch. If it was 3 and a Quit has since made
// it 4, Launch returns zerr_bad_state and starts nothing.
uint64_t qoPresenterProcess::Generation() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fQuits;
}

int32_t qoPresenterProcess::Launch(const char* resourcesFolder, uint64_t generation)
{
	if (resourcesFolder == nullptr)
		return zerr_not_found;
	const std::string program = std::string(resourcesFolder) + kPresenterProgram;
	struct stat info = {};
	if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
		return zerr_not_found;
	std::lock_guard<std::mutex> hold(fLock);
	if (generation != fQuits)
		return zerr_bad_state;
	// Ends an earlier child without waiting. It goes through quit_locked rather than Quit, which
	// would lock fLock a second time and raise the count.
	quit_locked(0);
	// The studio reaches it on 127.0.0.1: no other computer may.
	char loopback[] = "--loopback";
	char* argv[] = { const_cast<char*>(program.c_str()), loopback, nullptr };
	pid_t pid = 0;
	if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
		return zerr_failed;
	// Our child cannot be reaped by anyone else, so the descriptor names it.
	fPidFD = pidfd_open(pid, 0);
	fPid.store(pid, std::memory_order_release);
	return 0;
}

void qoPresenterProcess::reap_ended_locked()
{
	// waitpid gives 0 while the child still runs, so those stay in the list. A reaped child gives
	// its pid and an unknown one -1, and both are dropped.
	std::erase_if(fEnding, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool qoPresenterProcess::Quit(int32_t waitMillis)
{
	std::lock_guard<std::mutex> hold(fLock);
	++fQuits;
	return quit_locked(waitMillis);
}

// The caller holds fLock. True means SIGTERM was sent, not that the presenter has ended; in either
// case this object no longer tracks it as the current one.
bool qoPresenterProcess::quit_locked(int32_t waitMillis)
{
	reap_ended_locked();
	const pid_t pid = fPid.load(std::memory_order_relaxed);
	if (pid == 0)
		return false;
	int status = 0;
	if (fPidFD < 0 || waitpid(pid, &status, WNOHANG) != 0) {
		forget_locked();  // it ended already (now reaped), or it is not ours to signal
		return false;
	}
	// Signalling through the descriptor cannot hit a different process that was given the same pid
	// later.
	if (pidfd_send_signal(fPidFD, SIGTERM, nullptr, 0) != 0) {
		forget_locked();
		return false;
	}
	pollfd ended = { fPidFD, POLLIN, 0 };
	// The descriptor becomes readable when the process ends. A negative wait is turned into 0,
	// because poll would take it as no limit and block with the lock held.
	if (poll(&ended, 1, waitMillis > 0 ? waitMillis : 0) == 1)
		waitpid(pid, &status, WNOHANG);
	else
		fEnding.push_back(pid);  // reaped by a later call once it has ended
	forget_locked();
	return true;
}
