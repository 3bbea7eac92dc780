/*
 * Counts stack and heap allocations for the whole process in atomic 32-bit counters, which callers
 * raise through the Allocate, Reallocate and Free methods and read through the Total ones. Each
 * counter is exact under threads, but counters that belong together are raised one after another,
 * so a reader may see new bytes with the old count. Sums wrap at 2^32.
 */
#include "zStacker.h"

#include <atomic>
#include <initializer_list>

namespace {

// Zero from the moment the library loads: constant-initialised, so no
// static constructor runs before or after a stacker made elsewhere.
std::atomic<uint32_t> gStackAllocated{0};
std::atomic<uint32_t> gStackAllocCount{0};
std::atomic<uint32_t> gHeapAllocated{0};
std::atomic<uint32_t> gHeapAllocCount{0};
std::atomic<uint32_t> gStackWasted{0};
std::atomic<uint32_t> gHeapReallocCount{0};
std::atomic<uint32_t> gHeapReallocated{0};
std::atomic<uint32_t> gHeapFreeCount{0};

}  // namespace

void zStackerDebugStats::AllocateStack(uint32_t bytes)
{
	gStackAllocated.fetch_add(bytes);
	gStackAllocCount.fetch_add(1);
}

// One call feeds both sides: bytes go to the heap total and wasted to the stack's waste counter.
void zStackerDebugStats::AllocateHeap(uint32_t bytes, uint32_t wasted)
{
	gHeapAllocated.fetch_add(bytes);
	gStackWasted.fetch_add(wasted);
	gHeapAllocCount.fetch_add(1);
}

void zStackerDebugStats::ReallocateHeap(uint32_t bytes)
{
	gHeapReallocCount.fetch_add(1);
	gHeapReallocated.fetch_add(bytes);
}

void zStackerDebugStats::FreeHeap()
{
	gHeapFreeCount.fetch_add(1);
}

uint32_t zStackerDebugStats::TotalStackAllocated() { return gStackAllocated.load(); }
uint32_t zStackerDebugStats::TotalStackAllocCount() { return gStackAllocCount.load(); }
uint32_t zStackerDebugStats::TotalHeapAllocated() { return gHeapAllocated.load(); }
uint32_t zStackerDebugStats::TotalHeapAllocCount() { return gHeapAllocCount.load(); }
uint32_t zStackerDebugStats::TotalHeapReallocated() { return gHeapReallocated.load(); }
uint32_t zStackerDebugStats::TotalHeapReallocCount() { return gHeapReallocCount.load(); }
uint32_t zStackerDebugStats::TotalHeapFreeCount() { return gHeapFreeCount.load(); }
uint32_t zStackerDebugStats::TotalStackWasted() { return gStackWasted.load(); }

// Clears one counter at a time, so an allocation counted meanwhile may survive in some counters
// and not in others.
void zStackerDebugStats::ResetStatistics()
{
	for (std::atomic<uint32_t>* counter : {&gStackAllocated, &gStackAllocCount, &gHeapAllocated,
			 &gHeapAllocCount, &gStackWasted, &gHeapReallocCount, &gHeapReallocated,
			 &gHeapFreeCount})
		counter->store(0);
}

void zStackerDebugStats::Startup()
{
	// Drops whatever was counted before this call, for instance by static constructors.
	ResetStatistics();
}

// The counters keep their values, so totals can still be read afterwards.
void zStackerDebugStats::Shutdown()
{
}
