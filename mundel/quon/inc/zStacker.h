#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "zErrors.h"

// Stackers count what they allocate unless the build says otherwise:
// release builds define Z_STACKER_STATS as 0, since the two atomic adds
// per stacker made cost a render tick more than the rest of a stacker.
#ifndef Z_STACKER_STATS
#define Z_STACKER_STATS 1
#endif

// Process-wide counters of what the stackers allocate. Every counter is
// changed by an atomic add, so any thread may count; they wrap at 32 bits.
// Without Z_STACKER_STATS stackers count nothing and the totals stay 0
// unless the counting calls are made directly.
class zStackerDebugStats {
public:
	static constexpr bool kStackersCount = Z_STACKER_STATS != 0;

	static void AllocateStack(uint32_t bytes);
	static void AllocateHeap(uint32_t bytes, uint32_t wasted);
	static void ReallocateHeap(uint32_t bytes);
	static void FreeHeap();

	static uint32_t TotalStackAllocated();
	static uint32_t TotalStackAllocCount();
	static uint32_t TotalHeapAllocated();
	static uint32_t TotalHeapAllocCount();
	static uint32_t TotalHeapReallocated();
	static uint32_t TotalHeapReallocCount();
	static uint32_t TotalHeapFreeCount();
	static uint32_t TotalStackWasted();

	static void ResetStatistics();
	static void Startup();   // by the foundation's module start-up
	static void Shutdown();  // by its shutdown; nothing to release
};

// Options of a stacker: 'dyna' grows by its growth step, 'stat' to
// exactly the count asked for.
constexpr uint32_t kStackerDynamic = 'dyna';
constexpr uint32_t kStackerStatic = 'stat';

// Storage for N plain values inside the owner (as a rule on the stack),
// moved to a heap block when more room is asked for; it never moves back.
// It holds no count: the owner knows which elements it wrote. No lock.
template <typename T, uint32_t N>
class zStacker {
	static_assert(std::is_trivially_copyable_v<T>, "zStacker moves its values as bytes");
	static_assert(N > 0, "a stacker holds at least one element inside its owner");

public:
	// growBy 0 means 32; the option 'stat' makes it 0. The room for
	// needed elements is made at once; InitCheck tells whether it was.
	zStacker(uint32_t needed, uint32_t option, uint32_t growBy)
		: fGrowBy(option == kStackerStatic ? 0 : (growBy == 0 ? 32 : growBy))
	{
		if constexpr (zStackerDebugStats::kStackersCount)
			zStackerDebugStats::AllocateStack(uint32_t(sizeof(fInline)));
		fInitResult = make_room(needed, false);
	}

	~zStacker()
	{
		if (fData != fInline) {
			std::free(fData);
			if constexpr (zStackerDebugStats::kStackersCount)
				zStackerDebugStats::FreeHeap();
		}
	}

	zStacker(const zStacker&) = delete;
	zStacker& operator=(const zStacker&) = delete;

	int32_t InitCheck() const { return fInitResult; }

	T* Data() { return fData; }
	const T* Data() const { return fData; }
	T& operator[](uint32_t index) { return fData[index]; }
	const T& operator[](uint32_t index) const { return fData[index]; }
	uint32_t Capacity() const { return fCapacity; }
	bool IsOnHeap() const { return fData != fInline; }

	// Makes the capacity at least count, keeping the elements: first by
	// the growth step, and when that is not enough to count + the step.
	// Returns 0, or zerr_no_memory with the storage unchanged.
	int32_t MakeRoom(uint32_t count) { return make_room(count, true); }

private:
	// As MakeRoom; a new stacker has written nothing inside its owner yet,
	// so it moves to the heap without copying (keep false).
	int32_t make_room(uint32_t count, bool keep)
	{
		if (count <= fCapacity)
			return 0;
		uint64_t capacity = uint64_t(fCapacity) + fGrowBy;
		if (capacity < count)
			capacity = uint64_t(count) + fGrowBy;
		if (capacity > UINT32_MAX)
			return zerr_no_memory;
		size_t bytes = size_t(capacity) * sizeof(T);
		T* data;
		if (fData == fInline) {
			data = static_cast<T*>(std::malloc(bytes));
			if (data == nullptr)
				return zerr_no_memory;
			if (keep)
				std::memcpy(static_cast<void*>(data), fInline, sizeof(fInline));
			if constexpr (zStackerDebugStats::kStackersCount)
				zStackerDebugStats::AllocateHeap(uint32_t(bytes), uint32_t(sizeof(fInline)));
		} else {
			data = static_cast<T*>(std::realloc(fData, bytes));
			if (data == nullptr)
				return zerr_no_memory;
			if constexpr (zStackerDebugStats::kStackersCount)
				zStackerDebugStats::ReallocateHeap(uint32_t(bytes));
		}
		fData = data;
		fCapacity = uint32_t(capacity);
		return 0;
	}

	T fInline[N];
	T* fData = fInline;
	uint32_t fCapacity = N;
	uint32_t fGrowBy;
	int32_t fInitResult = 0;
};
