#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cHttpSession.h"
#include "qoLoopWake.h"
#include "zThread.h"

class zBuffer;
class zRecord;

// Whether a session deletes itself (and its thread object) once it has
// posted its reply, or stays its owner's to stop and delete.
enum class qoSessionLife { kSelfDeleting, kKept };

// One HTTP GET on a thread of its own ("silent http session"): the reply
// goes to the observers as a copy of the caller's request record whose
// first child is the reply record, holding one of
//   - the parsed XML body, when the Content-Type holds "text/xml" and it parses;
//   - the text "response": the body bytes (also for XML that does not
//     parse, and for a body shorter than its Content-Length);
//   - the int32 "error": the client's code, -(29000 + status) for an
//     HTTP status, or -1 when no reply came.
// A stopped session posts nothing.
//
// Start, AddObserver, Stop and the destructor belong to the owner's
// thread (the main thread). A self-deleting session must not be touched
// after Start: it may be gone before Start returns to its caller. The URL
// is never written to any log: it may carry credentials.
class qoSilentHTTPSession : public zThreadMain {
public:
	static constexpr uint32_t kMethodGet = 'get.';

	explicit qoSilentHTTPSession(qoSessionLife life, const cHttpSessionSettings& settings = {});
	~qoSilentHTTPSession() override;
	qoSilentHTTPSession(const qoSilentHTTPSession&) = delete;
	qoSilentHTTPSession& operator=(const qoSilentHTTPSession&) = delete;

	// Copies request (the reply's carrier: its 'what' names the reply) and
	// starts the GET. Once per session; a second call does nothing. When
	// no thread can be made the reply ("error" -1) is posted at once.
	void Start(const char* url, int32_t observerID, const zRecord& request, int32_t timeoutSeconds);
	// One more observer of the reply; safe while the request runs.
	void AddObserver(int32_t observerID);
	// Makes a running request give up without a reply and waits for its
	// thread: the thread's result (-1 when the request was cut short), 0
	// when none ran. Kept sessions only.
	int32_t Stop();

	int32_t Main(int32_t argc, const char** argv) override;  // the session's thread

private:
	void run_request(zRecord& reply);
	void post_reply(const zRecord& reply);

	const qoSessionLife fLife;
	cHttpSession* fClient;          // owned; deleted on the session's thread once it ran
	zBuffer* fResponse;             // owned
	zRecord* fRequest = nullptr;    // owned until posted
	zThread* fThread = nullptr;     // kept sessions only: owned once started
	bool fStarted = false;
	std::atomic<bool> fRunning{false};

	std::mutex fLock;
	std::vector<int32_t> fObservers;  // guarded by fLock
	qoLoopWake fWake;
};
