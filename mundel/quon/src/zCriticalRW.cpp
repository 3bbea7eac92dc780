#include "zCriticalRW.h"

#include <sched.h>

#include "zPackedUniqueID.h"
#include "zSignal.h"
#include "zSpinWait.h"
#include "zThread.h"

namespace {

constexpr uint32_t kWriterHeld = 0x80000000u;
constexpr uint32_t kReaderMask = 0x00007FFFu;
constexpr int kWaitingWriterShift = 15;
constexpr uint32_t kWaitingWriterOne = 1u << kWaitingWriterShift;
constexpr uint32_t kWaitingWriterMask = 0xFFu << kWaitingWriterShift;
constexpr int kWaitingReaderShift = 23;
constexpr uint32_t kWaitingReaderOne = 1u << kWaitingReaderShift;
constexpr uint32_t kWaitingReaderMask = 0xFFu << kWaitingReaderShift;

// Set up by Startup before any lock exists.
zPackedUniqueID* gSlotPool = nullptr;
int32_t gReadCountKey = -1;  // registered array slot of the read counts

uint32_t readers(uint32_t state) { return state & kReaderMask; }
uint32_t waiting_writers(uint32_t state) { return (state & kWaitingWriterMask) >> kWaitingWriterShift; }
uint32_t waiting_readers(uint32_t state) { return (state & kWaitingReaderMask) >> kWaitingReaderShift; }

// How many locks the calling thread holds reads on, that is how many
// entries of its read-count array are above 0: kept beside the array so
// that the last release need not look through it.
[[gnu::tls_model("initial-exec")]] thread_local int32_t tLocksReadHeld = 0;

// Called when one of the thread's counts went from above 0 to 0 or back.
// A thread the foundation did not start may be a system callback that
// never ends: once it holds no read anywhere, its array goes at once.
void note_read_count_change(int32_t before, int32_t after)
{
	if (before > 0 && after <= 0)
		tLocksReadHeld--;
	else if (before <= 0 && after > 0)
		tLocksReadHeld++;
	if (tLocksReadHeld == 0 && !zThread::TLS_IsManagedThread())
		zThread::TLS_FreeInt32Array(gReadCountKey);
}

// The calling thread's read count for the lock in slot, or null when the
// thread cannot keep one (every read is then counted in the state word).
int32_t* read_count_entry(int32_t slot)
{
	if (slot < 0 || gReadCountKey < 0)
		return nullptr;
	int32_t* array = nullptr;
	int32_t length = 0;
	if (zThread::TLS_GetInt32Array(gReadCountKey, &array, &length, slot + 1) < 0)
		return nullptr;
	return &array[slot];
}

bool is_current_thread(const std::atomic<int32_t>& writer)
{
	const int32_t id = writer.load(std::memory_order_relaxed);
	return id != 0 && id == zThread::CurrentThreadID();
}

}  // namespace

void zCriticalRW::Startup()
{
	if (gSlotPool != nullptr)
		return;
	gSlotPool = new zPackedUniqueID(256);
	if (gReadCountKey < 0)
		gReadCountKey = zThread::TLS_ReserveInt32ArraySlot();
}

void zCriticalRW::Shutdown()
{
	delete gSlotPool;
	gSlotPool = nullptr;
}

zCriticalRW::zCriticalRW() : zCriticalRW(zSignal::Factory(), zSignal::Factory())
{
}

zCriticalRW::zCriticalRW(zSignal* writers, zSignal* readers)
	: fWriters(writers), fReaders(readers), fSlot(gSlotPool != nullptr ? gSlotPool->BorrowID() : -1)
{
}

zCriticalRW::~zCriticalRW()
{
	delete fWriters;
	delete fReaders;
	if (gSlotPool != nullptr && fSlot >= 0)
		gSlotPool->ReturnID(fSlot);
}

int32_t zCriticalRW::TLS_ReadCount()
{
	const int32_t* entry = read_count_entry(fSlot);
	return entry != nullptr ? *entry : 0;
}

int32_t zCriticalRW::TLS_AddToReadCount(int32_t delta)
{
	int32_t* entry = read_count_entry(fSlot);
	if (entry == nullptr)
		return 0;
	const int32_t before = *entry;
	const int32_t count = (*entry += delta);
	if ((before > 0) != (count > 0))
		note_read_count_change(before, count);
	return count;
}

int32_t zCriticalRW::ReaderCount() const
{
	return static_cast<int32_t>(readers(fState.load()));
}

int32_t zCriticalRW::WriterCount() const
{
	return (fState.load() & kWriterHeld) != 0 ? 1 : 0;
}

void zCriticalRW::wake_readers(uint32_t count)
{
	for (uint32_t i = 0; i < count; i++)
		fReaders->Signal();
}

int32_t zCriticalRW::LockRead(bool tryOnly)
{
	if (is_current_thread(fWriter)) {
		fNested++;
		return 0;
	}
	int32_t* entry = read_count_entry(fSlot);
	if (entry != nullptr && *entry > 0) {
		++*entry;
		return 0;
	}

	uint32_t state = fState.load(std::memory_order_relaxed);
	int spins = 0;
	for (;;) {
		if ((state & kWriterHeld) == 0 && waiting_writers(state) == 0) {
			if (readers(state) == kReaderMask) {
				sched_yield();  // the word counts no more readers: wait for one to leave
				state = fState.load(std::memory_order_relaxed);
				continue;
			}
			if (fState.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
				break;
			continue;
		}
		if (tryOnly)
			return -1;
		if (spins < kSpinsBeforeSleep || waiting_readers(state) == 0xFF) {
			if (spins++ < kSpinsBeforeSleep)
				spin_pause();
			else
				sched_yield();  // the word counts no more waiters
			state = fState.load(std::memory_order_relaxed);
			continue;
		}
		if (fState.compare_exchange_weak(state, state + kWaitingReaderOne, std::memory_order_acq_rel)) {
			fReaders->Wait();  // woken as a holder already counted
			break;
		}
	}
	if (entry != nullptr && ++*entry == 1)
		tLocksReadHeld++;
	return 0;
}

void zCriticalRW::UnlockRead()
{
	if (is_current_thread(fWriter)) {
		fNested--;
		return;
	}
	if (int32_t* entry = read_count_entry(fSlot); entry != nullptr) {
		const int32_t before = (*entry)--;
		if (*entry > 0)
			return;
		note_read_count_change(before, *entry);
	}

	uint32_t state = fState.load(std::memory_order_relaxed);
	uint32_t next;
	uint32_t wakeWriters;
	uint32_t wakeReaders;
	do {
		wakeWriters = 0;
		wakeReaders = 0;
		if (readers(state) == 0)
			return;  // not held: an unbalanced call changes nothing
		if (readers(state) > 1) {
			next = state - 1;
		} else if (waiting_writers(state) > 0) {
			next = ((state & ~kReaderMask) - kWaitingWriterOne) | kWriterHeld;
			wakeWriters = 1;
		} else if (waiting_readers(state) > 0) {
			wakeReaders = waiting_readers(state);
			next = (state & ~(kReaderMask | kWaitingReaderMask)) | wakeReaders;
		} else {
			next = state & ~kReaderMask;
		}
	} while (!fState.compare_exchange_weak(state, next, std::memory_order_acq_rel));

	if (wakeWriters != 0)
		fWriters->Signal();
	wake_readers(wakeReaders);
}

int32_t zCriticalRW::LockWrite(bool tryOnly)
{
	const int32_t me = zThread::CurrentThreadID();
	if (fWriter.load(std::memory_order_relaxed) == me) {
		fNested++;
		return 0;
	}

	uint32_t state = fState.load(std::memory_order_relaxed);
	int spins = 0;
	for (;;) {
		if ((state & kWriterHeld) == 0 && readers(state) == 0) {
			if (fState.compare_exchange_weak(state, state | kWriterHeld, std::memory_order_acq_rel))
				break;
			continue;
		}
		if (tryOnly)
			return -1;
		if (spins < kSpinsBeforeSleep || waiting_writers(state) == 0xFF) {
			if (spins++ < kSpinsBeforeSleep)
				spin_pause();
			else
				sched_yield();  // the word counts no more waiters
			state = fState.load(std::memory_order_relaxed);
			continue;
		}
		if (fState.compare_exchange_weak(state, state + kWaitingWriterOne, std::memory_order_acq_rel)) {
			fWriters->Wait();  // the lock was handed over to us
			break;
		}
	}
	fWriter.store(me, std::memory_order_relaxed);
	return 0;
}

void zCriticalRW::UnlockWrite()
{
	if (fNested > 0) {
		fNested--;
		return;
	}
	fWriter.store(0, std::memory_order_relaxed);

	uint32_t state = fState.load(std::memory_order_relaxed);
	uint32_t next;
	uint32_t wakeWriters;
	uint32_t wakeReaders;
	do {
		wakeWriters = 0;
		wakeReaders = 0;
		if (waiting_readers(state) > 0) {
			wakeReaders = waiting_readers(state);
			next = (state & ~(kWriterHeld | kReaderMask | kWaitingReaderMask)) | wakeReaders;
		} else if (waiting_writers(state) > 0) {
			next = state - kWaitingWriterOne;  // passes straight to one writer
			wakeWriters = 1;
		} else {
			next = state & ~kWriterHeld;
		}
	} while (!fState.compare_exchange_weak(state, next, std::memory_order_acq_rel));

	if (wakeWriters != 0)
		fWriters->Signal();
	wake_readers(wakeReaders);
}
