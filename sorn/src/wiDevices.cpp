/*
 * Creates the device iterator and the sessions, and runs the process's one FireWire watch. The
 * watch gets two callbacks: one posts a change to the observer as a record, the other sets
 * one-shot timers on the current thread's run loop. The ids of pending timers sit in a list shared
 * between those timers and StopDeviceWatch.
 */
#include "wiDevices.h"

#include <cstring>
#include <memory>
#include <vector>

#include "wiDevIterator_alsa.h"
#include "wiDeviceManager_fw.h"
#include "wiSession_fw.h"
#include "wiFireWireWatch.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zRunLoop.h"
#include "wiSession_v4l2.h"
#include "zErrors.h"

wiDevIterator* wiDevices::CreateDeviceIterator()
{
	return new wiDevIterator_alsa();
}

int32_t wiDevices::CreateSession(wiSession** out, const char* url)
{
	if (out == nullptr)
		return zerr_bad_argument;
	// The camcorders' one name routes them to FireWire.
	if (url != nullptr && std::strcmp(url, wiDeviceManager_fw::kDVDigitizerName) == 0)
		*out = new wiSession_fw();
	else
		*out = new wiSession_v4l2();
	return 0;
}

namespace {

// The watch of the process and its timers; the starting thread's only.
std::unique_ptr<wiFireWireWatch> gWatch;
std::shared_ptr<std::vector<zRunLoopID>> gWatchTimers;

void post_to(int32_t observerID, uint32_t what)
{
	auto* note = new zRecord();
	note->SetUInt32('what', what);
	zObserverHandler::PostNotification(observerID, note);
}

// A one-shot timer on the calling thread's loop, removed once it fired
// or when the watch stops.
void schedule_once(std::shared_ptr<std::vector<zRunLoopID>> timers, int64_t delayMicros,
	std::function<void()> fire)
{
	zRunLoop* loop = zRunLoop::Current();
	// Without a run loop on this thread nothing is scheduled and fire is dropped.
	if (loop == nullptr)
		return;
	zRunLoopID id = 0;
	if (loop->AddTimer(delayMicros, 0,
			[timers, fire = std::move(fire)](zRunLoopID self) {
				std::erase(*timers, self);
				zRunLoop::Current()->Remove(self);
				fire();
			},
			&id)
		== 0)
		timers->push_back(id);
}

}  // namespace

int32_t wiDevices::StartDeviceWatch(int32_t observerID)
{
	// Keeps the watch single. The old one is gone even if the new one then fails to start.
	StopDeviceWatch();
	auto timers = std::make_shared<std::vector<zRunLoopID>>();
	auto watch = std::make_unique<wiFireWireWatch>(
		[observerID](uint32_t what) { post_to(observerID, what); },
		[timers](int64_t delay, std::function<void()> fire) { schedule_once(timers, delay, std::move(fire)); });
	if (watch->Start() != 0)
		return -1;
	gWatch = std::move(watch);
	gWatchTimers = timers;
	return 0;
}

int32_t wiDevices::StopDeviceWatch()
{
	if (gWatch == nullptr)
		return 0;
	// The watch goes first, so it can add no timers while the list is walked. The pending ones are
	// removed before this thread's loop runs again.
	gWatch.reset();
	if (zRunLoop* loop = zRunLoop::Current()) {
		for (zRunLoopID id : *gWatchTimers)
			loop->Remove(id);
	}
	gWatchTimers.reset();
	return 0;
}
