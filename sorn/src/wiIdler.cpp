#include "wiIdler.h"

#include <algorithm>
#include <memory>

namespace {

std::mutex gDefaultLock;
std::unique_ptr<wiIdler> gDefault;  // guarded by gDefaultLock

}  // namespace

wiIdler* wiIdler::Default()
{
	std::lock_guard<std::mutex> hold(gDefaultLock);
	if (!gDefault)
		gDefault.reset(new wiIdler());
	return gDefault.get();
}

void wiIdler::CloseDefault()
{
	std::unique_ptr<wiIdler> closing;
	{
		std::lock_guard<std::mutex> hold(gDefaultLock);
		closing = std::move(gDefault);
	}
}

wiIdler::~wiIdler()
{
	// Remove waits for a pass in progress on the main thread, so no idle()
	// runs on a destroyed idler.
	if (fTimer != 0)
		zRunLoop::Main()->Remove(fTimer);
}

int32_t wiIdler::AddGrabber(wiIdleClient* client)
{
	if (!client)
		return -22;
	std::lock_guard<std::recursive_mutex> hold(fLock);
	if (fTimer == 0) {
		zRunLoop* loop = zRunLoop::Main();
		if (!loop
			|| loop->AddTimer(0, kIntervalMicros, [this](zRunLoopID) { idle(); }, &fTimer) != 0) {
			fTimer = 0;
			return -1;
		}
	}
	fClients.push_back(client);
	return 0;
}

void wiIdler::RemoveGrabber(wiIdleClient* client)
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	auto found = std::find(fClients.begin(), fClients.end(), client);
	if (found != fClients.end())
		fClients.erase(found);
}

void wiIdler::PauseIdling()
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	fIdling = false;
}

void wiIdler::ResumeIdling()
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	fIdling = true;
}

void wiIdler::idle()
{
	std::lock_guard<std::recursive_mutex> hold(fLock);
	// By index: a client may remove itself or another one from its Idle;
	// the one after a removed entry then waits for the next pass.
	for (size_t i = 0; fIdling && i < fClients.size(); ++i)
		fClients[i]->Idle();
}
