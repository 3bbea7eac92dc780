#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cHttpSession.h"
#include "qoLoopWake.h"
#include "zThread.h"

class cXMLRPC;
class zBuffer;
class zRecord;

// One XML-RPC call on a thread of its own ("silent rpc"). The reply goes
// to the observers as a copy of the caller's template record whose first
// child is the XML-RPC reply document; a transport failure arrives as the
// fault "transport fault" with the failure's code. A stopped call posts
// nothing.
//
// Start, AddObserver, Stop and the destructor belong to the owner's
// thread (the main thread); the object is never deleted by its thread.
class bSilentRPC : public zThreadMain {
public:
	explicit bSilentRPC(const cHttpSessionSettings& settings = {});
	~bSilentRPC() override;
	bSilentRPC(const bSilentRPC&) = delete;
	bSilentRPC& operator=(const bSilentRPC&) = delete;

	// POSTs a copy of call to url; once per object, a second call does
	// nothing. When no thread can be made the fault (-1) is posted at once.
	void Start(const char* url, int32_t observerID, const zRecord& replyTemplate, const zRecord& call,
		int32_t timeoutSeconds);
	void AddObserver(int32_t observerID);  // safe while the call runs
	// Makes a running call give up without a reply and waits for its
	// thread: the thread's result (-1 when cut short), 0 when none ran.
	int32_t Stop();

	int32_t Main(int32_t argc, const char** argv) override;  // the call's thread

private:
	int32_t run_call(zRecord& reply);
	void post_reply(const zRecord& reply);

	cXMLRPC* fClient;                // owned; deleted on the call's thread once it ran
	zBuffer* fResponse;              // owned
	zRecord* fTemplate = nullptr;    // owned until posted
	zRecord* fCall = nullptr;        // owned until sent
	zThread* fThread = nullptr;      // owned once started
	bool fStarted = false;
	std::atomic<bool> fRunning{false};
	qoLoopWake fWake;

	std::mutex fLock;
	std::vector<int32_t> fObservers;  // guarded by fLock
};
