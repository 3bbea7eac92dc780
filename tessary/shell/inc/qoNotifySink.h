#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "xCUnknown.h"
#include "xIUnknown.h"
#include "zSignalThread.h"

// The sink interface, asked for as "qoXINotifySink": hands a small
// numeric event to whoever listens. Safe from any thread.
class qoXINotifySink : public xIUnknown {
public:
	virtual void Notify(int32_t first, int32_t second, float third) = 0;
};

// An event thread that keeps the newest events in a ring: posting writes
// under the ring's lock and then signals the thread. What the thread does
// with the entries is its subclass's (SignalThread_Work); this system has
// none, so only tests attach one. A subclass calls SignalThread_Stop in
// its own destructor (zSignalThread).
class qoNotifyEventThread : public zSignalThread {
public:
	struct Entry {
		int64_t time;  // seconds since 1970
		int32_t first;
		int32_t second;
		float third;
	};

	// A ring of capacity entries (at least one).
	explicit qoNotifyEventThread(int32_t capacity);

	// Any thread: the entry at the write index (which wraps to 0 at the
	// capacity), one more in use up to the capacity, then a signal.
	void Post(int32_t first, int32_t second, float third);

	// Any thread: the entries in use, oldest first; and the events posted.
	std::vector<Entry> Entries() const;
	int64_t PostedCount() const;

private:
	mutable std::mutex fLock;
	std::vector<Entry> fRing;  // guarded by fLock; its size is the capacity
	int32_t fWriteIndex = 0;   // guarded by fLock
	int32_t fInUse = 0;        // guarded by fLock
	int64_t fPosted = 0;       // guarded by fLock
};

// A session's sink (its id given): events posted to it reach its event
// thread, and are dropped while it has none. Reference-counted: the
// session holds the creator's reference and releases it when it ends.
class qoNotifySink : public xCObject<qoXINotifySink> {
public:
	static constexpr const char* kInterfaceName = "qoXINotifySink";

	explicit qoNotifySink(int32_t sinkID) : fSinkID(sinkID) {}

	// Any thread. The sink id is not passed on: the thread is the sink's.
	void Notify(int32_t first, int32_t second, float third) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	int32_t SinkID() const { return fSinkID; }
	// Takes the thread, started or not; before the sink is shared. The
	// sink stops and deletes it when it goes.
	void AttachEventThread(std::unique_ptr<qoNotifyEventThread> thread);

protected:
	~qoNotifySink() override;

private:
	const int32_t fSinkID;
	std::unique_ptr<qoNotifyEventThread> fEventThread;  // set before sharing, then only read
};

// The hooks the output job thread calls after outputs start and after
// they stop. Nothing in this system listens: both do nothing.
class qoOutputHooks {
public:
	// Made on first use, from any thread; it lasts as long as the process.
	static qoOutputHooks& Default();

	virtual ~qoOutputHooks() = default;
	virtual void OutputsStarted() {}
	virtual void OutputsStopped() {}
};
