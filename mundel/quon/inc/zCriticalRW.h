#pragma once
#include <atomic>
#include <cstdint>

class zSignal;

// A reader-writer lock. A thread may re-enter its read hold, even while a
// writer waits; the write owner may take further write and read holds. A
// first read queues behind a waiting writer; releasing the write lock
// admits every waiting reader before the next writer; the last reader out
// admits one waiting writer. A thread holding reads must never ask for the
// write lock of the same lock: it would wait for itself.
//
// Locks may exist only between zCriticalRW::Startup and Shutdown (run by
// the foundation module). Every call is safe from any thread.
class zCriticalRW {
public:
	zCriticalRW();
	// Takes both signals (the writers' first) in place of its own.
	zCriticalRW(zSignal* writers, zSignal* readers);
	~zCriticalRW();
	zCriticalRW(const zCriticalRW&) = delete;
	zCriticalRW& operator=(const zCriticalRW&) = delete;

	// 0 once held; -1 with tryOnly when the call would have to wait.
	int32_t LockRead(bool tryOnly = false);
	void UnlockRead();
	int32_t LockWrite(bool tryOnly = false);
	void UnlockWrite();

	int32_t ReaderCount() const;  // threads holding reads
	int32_t WriterCount() const;  // 1 while a writer holds the lock
	int32_t TLS_ReadCount();      // the calling thread's read holds
	int32_t TLS_AddToReadCount(int32_t delta);  // the count after adding
	void DebugPrintState() {}
	void DebugThisLocker(bool) {}

	static void Startup();
	static void Shutdown();

private:
	void wake_readers(uint32_t count);

	zSignal* fWriters;   // threads waiting to write sleep here
	zSignal* fReaders;   // threads waiting to read sleep here
	// Bit 31: a writer holds the lock; bits 0-14: threads holding reads;
	// 15-22: threads waiting to write; 23-30: threads waiting to read.
	std::atomic<uint32_t> fState{0};
	std::atomic<int32_t> fWriter{0};  // thread ID of the write owner
	int32_t fNested = 0;              // the write owner's extra holds
	int32_t fSlot;                    // index into each thread's read counts
};

// Holds a read of a zCriticalRW for the scope.
class zAutoCriticalRead {
public:
	explicit zAutoCriticalRead(zCriticalRW* lock) : fLock(lock) { fLock->LockRead(false); }
	~zAutoCriticalRead() { fLock->UnlockRead(); }
	zAutoCriticalRead(const zAutoCriticalRead&) = delete;
	zAutoCriticalRead& operator=(const zAutoCriticalRead&) = delete;

private:
	zCriticalRW* fLock;
};

// Holds the write lock of a zCriticalRW for the scope.
class zAutoCriticalWrite {
public:
	explicit zAutoCriticalWrite(zCriticalRW* lock) : fLock(lock) { fLock->LockWrite(false); }
	~zAutoCriticalWrite() { fLock->UnlockWrite(); }
	zAutoCriticalWrite(const zAutoCriticalWrite&) = delete;
	zAutoCriticalWrite& operator=(const zAutoCriticalWrite&) = delete;

private:
	zCriticalRW* fLock;
};
