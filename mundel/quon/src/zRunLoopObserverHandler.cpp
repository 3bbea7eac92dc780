#include "zRunLoopObserverHandler.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "zErrors.h"

int32_t zRunLoopObserverHandler::Create(const char* name, zRunLoop* loop,
	zRunLoopObserverHandler** outHandler)
{
	if (outHandler == nullptr || loop == nullptr)
		return zerr_bad_argument;
	*outHandler = nullptr;

	const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wakeFd < 0)
		return zerr_failed;
	auto* handler = new zRunLoopObserverHandler(name, loop, wakeFd);
	const int32_t err = loop->AddSource(wakeFd, zRunLoop::kReadable,
		[handler](zRunLoopID, uint32_t) { handler->drain(); }, &handler->fSourceID);
	if (err < 0) {
		delete handler;
		return zerr_failed;
	}
	*outHandler = handler;
	return 0;
}

zRunLoopObserverHandler::zRunLoopObserverHandler(const char* name, zRunLoop* loop, int wakeFd)
	: zObserverHandler(name), fLoop(loop), fWakeFd(wakeFd)
{
}

zRunLoopObserverHandler::~zRunLoopObserverHandler()
{
	if (fSourceID != 0)
		fLoop->Remove(fSourceID);
	close(fWakeFd);
}

void zRunLoopObserverHandler::SignalQueue()
{
	if (fWakePending.exchange(true))
		return;
	const uint64_t one = 1;
	// Cannot fail short of a full counter, which a pending wake prevents.
	(void)!write(fWakeFd, &one, sizeof one);
}

void zRunLoopObserverHandler::drain()
{
	uint64_t count = 0;
	(void)!read(fWakeFd, &count, sizeof count);
	// Cleared before draining: a record queued from here on gives a new
	// wake, one queued before is delivered below.
	fWakePending.store(false);
	for (int32_t delivered = 0; delivered < kMaxPerWake; ++delivered) {
		if (ObserveOneMessage() != 0)
			return;
	}
	SignalQueue();
}
