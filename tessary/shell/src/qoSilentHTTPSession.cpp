/*
 * Runs one HTTP GET on its own thread and posts the outcome to the registered observers. Start
 * copies the request and creates the thread; Main runs the client on that thread's run loop and
 * adds the reply to the request as a child. A self-deleting session goes away with its thread;
 * otherwise Stop or the destructor ends the thread and waits for it.
 */
#include "qoSilentHTTPSession.h"

#include <cstring>

#include "qoPostCopies.h"
#include "zBuffer.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr uint8_t kSessionPriority = 6;
constexpr uint32_t kXMLOptions = 255;
// A bound on each wait: the client's own time-out timer and Stop's wake
// end a wait long before it.
constexpr int64_t kSessionWaitMicros = 1000000;

}  // namespace

qoSilentHTTPSession::qoSilentHTTPSession(qoSessionLife life, const cHttpSessionSettings& settings)
	: fLife(life), fClient(cHttpSession::Factory(settings)), fResponse(new zBuffer())
{
}

qoSilentHTTPSession::~qoSilentHTTPSession()
{
	// The thread uses the members deleted below, so it has to end first. A self-deleting session
	// has no fThread, and Stop returns at once.
	Stop();
	delete fClient;
	delete fRequest;
	delete fResponse;
}

void qoSilentHTTPSession::AddObserver(int32_t observerID)
{
	std::lock_guard<std::mutex> lock(fLock);
	fObservers.push_back(observerID);
}

void qoSilentHTTPSession::Start(const char* url, int32_t observerID, const zRecord& request,
	int32_t timeoutSeconds)
{
	// fStarted is not reset, so an object serves one request.
	if (fStarted)
		return;
	fStarted = true;
	fRequest = new zRecord(request);
	AddObserver(observerID);
	fRunning = false;
	fThread = nullptr;
	const bool selfDeleting = fLife == qoSessionLife::kSelfDeleting;
	if (fClient == nullptr) {
		// An empty reply, with neither "error" nor "response".
		post_reply(zRecord());
		if (selfDeleting)
			delete this;
		return;
	}
	fClient->Configure(kMethodGet, url, timeoutSeconds);
	// Set before the thread exists, because the wait loop in run_request ends as soon as it reads
	// false.
	fRunning = true;
	// From here a self-deleting session belongs to its thread, which may
	// delete it before Factory returns: only locals are used after it.
	zThread* thread = zThread::Factory("silent http session", this,
		selfDeleting ? kThreadDeleteBody | kThreadDeleteSelf : 0, kSessionPriority);
	if (thread == nullptr) {
		fRunning = false;
		zRecord reply;
		reply.SetInt32("error", zerr_failed);
		post_reply(reply);
		if (selfDeleting)
			delete this;
		return;
	}
	if (!selfDeleting)
		fThread = thread;
}

int32_t qoSilentHTTPSession::Stop()
{
	if (fThread == nullptr)
		return 0;
	// Cleared before the wake, so that the woken loop sees it and ends.
	fRunning = false;
	fWake.Wake();
	int32_t result = fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
	return result;
}

int32_t qoSilentHTTPSession::Main(int32_t, const char**)
{
	zRecord reply;
	run_request(reply);
	// The client is bound to this thread's loop, which ends with the thread.
	delete fClient;
	fClient = nullptr;
	// After Stop no observer is told; the destructor frees the unsent request.
	if (!fRunning)
		return zerr_failed;
	const int32_t result = reply.ExistsName("error") ? zerr_failed : 0;
	post_reply(reply);
	return result;
}

void qoSilentHTTPSession::run_request(zRecord& reply)
{
	zRunLoop* loop = zRunLoop::Current();
	if (loop == nullptr) {
		reply.SetInt32("error", zerr_http_no_stream);
		return;
	}
	fWake.Attach(loop);
	int32_t error = fClient->Request_Begin(fResponse, nullptr, nullptr, 0);
	bool complete = false;
	if (error == 0) {
		while (fRunning && !(complete = fClient->Request_IsComplete()))
			loop->RunOnce(kSessionWaitMicros);
		if (!complete)
			error = zerr_failed;
	}
	fWake.Detach();
	if (error == 0) {
		error = fClient->Response_StatusCode(nullptr);
		// A body cut short is still what the server said.
		if (error == zerr_http_truncated)
			error = 0;
	}
	if (error != 0) {
		fClient->Request_End();
		reply.SetInt32("error", error);
		return;
	}
	uint32_t length = uint32_t(fClient->Request_ContentBytesRead());
	uint32_t announced = 0;
	zString type;
	const bool hasType = fClient->Response_ContentType(type) == 0;
	// The shorter length counts: 500 bytes read with 480 announced gives 480.
	if (fClient->Response_ContentLength(&announced) == 0 && hasType && announced < length)
		length = announced;
	const char* body = reinterpret_cast<const char*>(fResponse->Data());
	if (hasType && std::strstr(type, "text/xml") != nullptr && length > 0
		&& zXML::ParseBuffer(kXMLOptions, &reply, body, int32_t(length)) == 0) {
		fClient->Request_End();
		return;
	}
	// Clears what a failed XML parse may have left in the reply.
	reply.MakeEmpty();
	reply.SetText("response", length > 0 ? body : "", int32_t(length));
	fClient->Request_End();
}

void qoSilentHTTPSession::post_reply(const zRecord& reply)
{
	fRequest->AddChild(new zRecord(reply));
	std::vector<int32_t> observers;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Copied so that posting happens without the lock.
		observers = fObservers;
	}
	zRecord* message = fRequest;
	// Ownership passes to qo_post_copies, which deletes the record; clearing the field keeps the
	// destructor from deleting it again.
	fRequest = nullptr;
	qo_post_copies(message, observers);
}
