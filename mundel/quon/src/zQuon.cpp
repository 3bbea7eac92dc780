#include "zQuon.h"

#include <iterator>

#include "zBoot.h"
#include "zCriticalRW.h"
#include "zStacker.h"
#include "zThread.h"
#include "zTrace.h"

namespace {

struct Service {
	zBootProc startup;
	zBootProc shutdown;
};

// The foundation's services in start order; they stop in reverse. Each
// may use those above it: the trace log needs the thread slots, locks
// need the thread-local arrays.
// FIXME: typed values (zVariable), string IDs (zStringID), sockets
// (zSocket) and the observer lookup (zObserverHandler) join the end of
// this list, in that order, as each of them arrives.
constexpr Service kServices[] = {
	{zThread::Startup, zThread::Shutdown},
	{zTrace::Startup, zTrace::Shutdown},
	{zStackerDebugStats::Startup, zStackerDebugStats::Shutdown},
	{zCriticalRW::Startup, zCriticalRW::Shutdown},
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

void zQuon::string_defines()
{
	// FIXME: registers 'ridx' "rec_index", 'what' "what", 'tbid'
	// "table_id", 'obID' "obs_id", 'size' "size", 'colr' "color", 'type'
	// "type" and 'xTag' "_xml_tag" with zStringID::Default(); waits for the
	// string IDs.
}
