#include "zQuon.h"

#include <iterator>

#include "zBoot.h"
#include "zCriticalRW.h"
#include "zObserverHandler.h"
#include "zSocket.h"
#include "zStacker.h"
#include "zStringID.h"
#include "zThread.h"
#include "zTrace.h"
#include "zVariable.h"

namespace {

struct Service {
	zBootProc startup;
	zBootProc shutdown;
};

// The foundation's services in start order; they stop in reverse. Each
// may use those above it: the trace log needs the thread slots, locks
// need the thread-local arrays.
constexpr Service kServices[] = {
	{zThread::Startup, zThread::Shutdown},
	{zTrace::Startup, zTrace::Shutdown},
	{zStackerDebugStats::Startup, zStackerDebugStats::Shutdown},
	{zCriticalRW::Startup, zCriticalRW::Shutdown},
	{zVariable::Startup, zVariable::Shutdown},
	{zStringID::Startup, zStringID::Shutdown},
	{[] { zSocket::Startup(); }, [] { zSocket::Shutdown(); }},
	{zObserverHandler::Startup, zObserverHandler::Shutdown},
};

zBoot gQuonBoot(zQuon::boot_Startup, zQuon::boot_Shutdown, 'quon');

}  // namespace

void zQuon::boot_Module()
{
}

void zQuon::boot_Startup()
{
	for (const Service& service : kServices)
		service.startup();
	zErrCodeManager::RegisterCodeRange(0, -1000, "quon errors");
	string_defines();
}

void zQuon::boot_Shutdown()
{
	for (auto service = std::rbegin(kServices); service != std::rend(kServices); ++service)
		service->shutdown();
	zErrCodeManager::FreeMemory();
}
