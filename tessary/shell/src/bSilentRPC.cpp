/*
 * Makes one XML-RPC call on a thread of its own and posts the answer, or a fault made from the
 * error, to its observers. Start copies its records and starts the thread; Main runs the call on
 * that thread's run loop and passes the result to post_reply. A Stop during the call ends it
 * without a reply. An object serves one Start only.
 */
#include "bSilentRPC.h"

#include "cXMLRPC.h"
#include "qoPostCopies.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zRunLoop.h"

namespace {

constexpr uint8_t kPriority = 6;
constexpr int64_t kWaitMicros = 1000000;  // the client's time-out or Stop ends a wait sooner

}  // namespace

bSilentRPC::bSilentRPC(const cHttpSessionSettings& settings)
	: fClient(new cXMLRPC(settings)), fResponse(new zBuffer())
{
}

bSilentRPC::~bSilentRPC()
{
	// The thread uses everything deleted below, so it must have ended first.
	Stop();
	delete fClient;
	delete fTemplate;
	delete fCall;
	delete fResponse;
}

void bSilentRPC::AddObserver(int32_t observerID)
{
	std::lock_guard<std::mutex> lock(fLock);
	fObservers.push_back(observerID);
}

void bSilentRPC::Start(const char* url, int32_t observerID, const zRecord& replyTemplate, const zRecord& call,
	int32_t timeoutSeconds)
{
	if (fStarted)
		return;
	fStarted = true;
	fTemplate = new zRecord(replyTemplate);
	fCall = new zRecord(call);
	AddObserver(observerID);
	fClient->Configure(url, timeoutSeconds);
	fRunning = true;
	fThread = zThread::Factory("silent rpc", this, 0, kPriority);
	if (fThread == nullptr) {
		// Without a thread the observers still get a reply, a fault posted from the caller's own
		// thread.
		fRunning = false;
		zRecord reply;
		cXMLRPC::MakeErrorResponse(reply, zerr_failed);
		post_reply(reply);
	}
}

int32_t bSilentRPC::Stop()
{
	if (fThread == nullptr)
		return 0;
	// The flag is cleared before the wake, so the loop sees it when it comes round.
	fRunning = false;
	fWake.Wake();
	int32_t result = fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
	return result;
}

int32_t bSilentRPC::Main(int32_t, const char**)
{
	zRecord reply;
	int32_t error = run_call(reply);
	// The client is bound to this thread's loop, which ends with the thread.
	delete fClient;
	fClient = nullptr;
	if (!fRunning)
		return zerr_failed;
	if (error != 0)
		cXMLRPC::MakeErrorResponse(reply, error);
	post_reply(reply);
	return error != 0 ? zerr_failed : 0;
}

int32_t bSilentRPC::run_call(zRecord& reply)
{
	zRunLoop* loop = zRunLoop::Current();
	if (loop == nullptr)
		return zerr_http_no_stream;
	fWake.Attach(loop);
	int32_t error = fClient->Request_Begin(fResponse, *fCall, true);
	delete fCall;
	fCall = nullptr;
	if (error == 0) {
		bool complete = false;
		while (fRunning && !(complete = fClient->Request_IsComplete()))
			loop->RunOnce(kWaitMicros);
		error = complete ? fClient->Request_ResponseAsXML(reply) : zerr_failed;
	}
	fWake.Detach();
	fClient->Request_End();
	return error;
}

void bSilentRPC::post_reply(const zRecord& reply)
{
	fTemplate->AddChild(new zRecord(reply));
	std::vector<int32_t> observers;
	{
		// The list is copied so that posting needs no lock; an observer added after this gets
		// nothing.
		std::lock_guard<std::mutex> lock(fLock);
		observers = fObservers;
	}
	zRecord* message = fTemplate;
	fTemplate = nullptr;
	qo_post_copies(message, observers);
}
