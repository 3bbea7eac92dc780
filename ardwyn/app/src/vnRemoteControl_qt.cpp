#include "vnRemoteControl_qt.h"

#include "vnController.h"
#include "zErrors.h"

vnRemoteControl_qt::vnRemoteControl_qt(vnController* controller) : fController(controller)
{
}

// Main thread, the loop's own: a call's timer that has not fired yet goes
// with the object.
vnRemoteControl_qt::~vnRemoteControl_qt()
{
	if (fPendingTimer != 0 && zRunLoop::Main() != nullptr)
		zRunLoop::Main()->Remove(fPendingTimer);
}

int32_t vnRemoteControl_qt::GetMenus(zRecord& reply)
{
	fExchange.MakeEmpty();
	if (int32_t err = run_on_main_thread([this](vnController& c) { c.BuildRemoteMenus(fExchange); }); err < 0)
		return err;
	reply.Copy(fExchange, true, true);
	return 0;
}

int32_t vnRemoteControl_qt::SetSourceFromMenuItem(zRecord& item)
{
	fExchange.Copy(item, true, true);
	if (int32_t err = run_on_main_thread([this](vnController& c) { c.SetGuiFromMenuItemRecord(fExchange); }); err < 0)
		return err;
	return 1;
}

void vnRemoteControl_qt::Cancel()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fController = nullptr;
	}
	fDone.notify_all();
}

// One call at a time comes from the server thread, so the counters pair a
// call with its own completion.
int32_t vnRemoteControl_qt::run_on_main_thread(std::function<void(vnController&)> work)
{
	zRunLoop* loop = zRunLoop::Main();
	std::unique_lock<std::mutex> hold(fLock);
	if (fController == nullptr || loop == nullptr)
		return zerr_unavailable;
	const uint64_t call = ++fCallsStarted;
	auto run = [this, call, work, loop](zRunLoopID timer) {
		loop->Remove(timer);
		vnController* controller;
		{
			std::lock_guard<std::mutex> held(fLock);
			fPendingTimer = 0;
			controller = fController;
		}
		// Cancel runs on this thread too, so the controller cannot go
		// away while the work runs.
		if (controller != nullptr)
			work(*controller);
		{
			std::lock_guard<std::mutex> held(fLock);
			fCallsDone = call;
		}
		fDone.notify_all();
	};
	if (int32_t err = loop->AddTimer(0, 0, run, &fPendingTimer); err < 0)
		return err;
	fDone.wait(hold, [&] { return fCallsDone >= call || fController == nullptr; });
	return fCallsDone >= call ? 0 : zerr_unavailable;
}
