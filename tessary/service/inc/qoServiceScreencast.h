#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "qoLoopWake.h"
#include "zRecord.h"
#include "zString.h"
#include "zErrors.h"
#include "zThread.h"

class cXMLRPC;

// The service edition's side of the presenter (Loxeran), which serves this
// computer's screen over HTTP/XML-RPC on the loopback address: whether an
// answering presenter is ours and new enough, the calls to it on a thread
// of their own, and starting and quitting the presenter we run.

// Where the presenter answers; tests give an address of their own.
constexpr const char* kPresenterAddress = "http://127.0.0.1:7272";
// A presenter that answers with a version before 1.0.5.
constexpr int32_t kErrPresenterVersion = -31;
// Something listens on the presenter's port, but as another user.
constexpr int32_t kErrPresenterForeign = zerr_unavailable;

struct qoPresenterSettings {
	zString address = kPresenterAddress;
	// The kernel's tables of TCP sockets, in which the listener's owner is
	// looked up (IPv4, then IPv6).
	std::vector<zString> socketTables = { "/proc/net/tcp", "/proc/net/tcp6" };
	// Avahi's daemon, which the DNS-SD library talks to.
	zString avahiSocket = "/run/avahi-daemon/socket";
};

// Whether the text reads as "%d.%d.%d" with a version of 1.0.5 or later.
bool presenter_version_supported(const char* text);

// The port of an "http://host:port" address (80 without one); -1 when the
// text is no such address.
int32_t address_port(const char* address);

// Who listens on the port for connections to 127.0.0.1, by the socket
// tables: nobody, only this user, or (also) another user. A listener of
// another user is never talked to: it could pose as our presenter.
enum class qoListener : uint8_t { kAbsent, kOurs, kForeign };
qoListener loopback_listener(int32_t port, uid_t user, const std::vector<zString>& tables);

// DNS-SD is there when its library is and Avahi's daemon answers on its
// socket. Any thread.
bool system_has_bonjour(const char* avahiSocket);

// The screencast popup from the presenter's menus (the "GetMenus" record):
// "Add New Screen Recording Shot" (sub-command kNewScreencastShot) and a
// separator, then an item per top menu, with a submenu of its children
// when it has any. Every selectable leaf, in the order of the tree, gets
// the sub-command "cmd_screencast_popup_<n>" from 1 on, written into the
// item and into the presenter's record, where the choice is found again.
// menu is emptied first.
constexpr const char* kNewScreencastShot = "cmd_create_new_screen_recording_shot";
void build_screencast_menu(zRecord& presenterMenus, zRecord& menu);

// The record "SetSourceFromMenuItem" sends for a chosen sub-command: the
// chosen menu when its parent has no "id", else the parent without its
// other children holding the chosen menu; our sub-commands stay out. False
// (out empty) when no menu carries the sub-command.
bool screencast_choice_parameter(const zRecord& presenterMenus, const char* subCommand, zRecord& out);

// What a check does when the presenter does not answer, on the call's
// thread: starts it, and gives the launch's result.
using qoPresenterLaunch = std::function<int32_t()>;

// Fields of a call's answer.
constexpr const char* kPresenterResult = "result";
constexpr const char* kPresenterLaunched = "launch";   // the launch's result, when one ran
constexpr const char* kPresenterBonjour = "bonjour";   // DNS-SD is there; a check alone
constexpr const char* kPresenterAnswered = "answered"; // the check passed (the method may still fail)

// One exchange with the presenter on a thread of its own ("presenter
// call"): "CheckConnection" is tried every 333,333 microseconds (each
// request waiting up to 1 s) until it answers with a supported version or
// the given seconds have passed, and then, when a method is given, that
// method is called ("GetMenus" without parameters, "SetSourceFromMenuItem"
// with the record). A check that fails runs the launch when one is given.
// The answer goes to the observer as a copy of the template with "result"
// (0, kErrPresenterVersion, kErrPresenterForeign or the transport's
// failure), "answered" when the check passed, "launch" when a launch ran,
// "bonjour" for a check alone, and,
// for "GetMenus", the menus record as its first child. An observer that is
// gone (a closed window) drops it. Starting a process and looking for
// DNS-SD (its library loads on the first look) are done here because
// either can hold a thread for a tenth of a second.
//
// Start and the destructor belong to the owner's thread (the main thread);
// the destructor stops the exchange, which then posts nothing; a launch
// already under way ends first.
class qoPresenterCall : public zThreadMain {
public:
	qoPresenterCall() = default;
	~qoPresenterCall() override;
	qoPresenterCall(const qoPresenterCall&) = delete;
	qoPresenterCall& operator=(const qoPresenterCall&) = delete;

	// Once per object; a second call does nothing. method null for the
	// check alone; parameter null for a method without one; launch empty
	// for none. When no thread can be made the answer (zerr_failed) is
	// posted at once, and nothing is launched.
	void Start(const qoPresenterSettings& settings, double seconds, const char* method, const zRecord* parameter,
		int32_t observerID, const zRecord& answerTemplate, qoPresenterLaunch launch = nullptr);
	void Stop();  // ends the exchange early and waits for its thread

	int32_t Main(int32_t argc, const char** argv) override;  // the call's thread

private:
	int32_t check_connection(zRunLoop& loop);
	int32_t exchange(zRunLoop& loop, const zRecord& call, zRecord& reply);
	int32_t call_method(zRunLoop& loop);
	void post(int32_t result);

	qoPresenterSettings fSettings;  // set before the thread starts
	double fSeconds = 1.0;
	zString fMethod;
	qoPresenterLaunch fLaunch;
	zRecord fParameter;
	bool fHasParameter = false;
	int32_t fObserverID = 0;
	zRecord fAnswer;                 // the template, then the answer
	zThread* fThread = nullptr;      // owned once started
	bool fStarted = false;
	std::atomic<bool> fRunning{false};
	qoLoopWake fWake;
};

// The presenter this application started: from its Resources folder
// ("loxeran/bin/loxeran"), with an argument vector and no shell. Only that
// process is ever signalled.
//
// Safe from any thread: a presenter call launches from its own thread,
// the application quits from the main thread. One launch or quit runs at a
// time, so a quit waits for a launch under way (a process start, some
// milliseconds) and then ends what it started. A launch asked for before a
// quit (by a call that read the generation earlier) is refused, so that no
// presenter starts after the application has quit its own.
class qoPresenterProcess {
public:
	~qoPresenterProcess();  // leaves a running presenter running

	// Counts the quits: what a launch is asked for under.
	uint64_t Generation() const;
	// Starts the presenter found under the resources folder, unless it was
	// quit since generation was read; a presenter started before that still
	// runs is quit first. 0; zerr_not_found when the program is missing;
	// zerr_bad_state when quit since; zerr_failed when it could not start.
	int32_t Launch(const char* resourcesFolder, uint64_t generation);
	// Sends SIGTERM to the presenter we started, when it still runs, and
	// waits up to waitMillis for it to end. True when one was signalled.
	bool Quit(int32_t waitMillis);
	pid_t Pid() const { return fPid.load(std::memory_order_acquire); }  // 0 when none

private:
	bool quit_locked(int32_t waitMillis);
	void forget_locked();
	void reap_ended_locked();

	mutable std::mutex fLock;
	std::vector<pid_t> fEnding;  // signalled, not yet reaped; guarded by fLock
	std::atomic<pid_t> fPid{0};  // written under fLock
	// The process's descriptor: a signal never reaches another process of
	// that id. Guarded by fLock.
	int fPidFD = -1;
	uint64_t fQuits = 0;         // guarded by fLock
};
