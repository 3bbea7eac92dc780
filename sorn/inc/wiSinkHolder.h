#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "wiTickAction.h"

// The delivery guard of one sink slot. Every call a session makes to a
// sink goes through it, so that removing a sink is synchronised with
// delivery: Set returns only once every delivery that another thread had
// begun on the old sink has left it. After Set(null) returns, the old sink
// is never called again and may be freed.
//
// The guard is taken before the sink's own lock: a sink must not call Set
// (through wiSession::SetAction) while holding a lock its delivery code
// takes, or Set and the delivery wait for each other. A sink may call Set
// from inside its own delivery; that delivery is the caller's and is not
// waited for.
//
// Deliveries on several threads run at the same time; the guard is held
// only to count them in and out, never across the sink's call. Every
// operation is safe from any thread.
class wiSinkHolder {
public:
	wiSinkHolder() = default;
	wiSinkHolder(const wiSinkHolder&) = delete;
	wiSinkHolder& operator=(const wiSinkHolder&) = delete;

	// Replaces the sink (null removes it); waits as described above.
	void Set(wiTickAction* sink);
	bool HasSink() const;

	// The sink's operations. Without a sink nothing is called: 0, and a
	// null buffer from PrepareToRecieveTick, so the picture is skipped.
	int32_t DataFlowChanged(wiTickAction::wi_flow flow);
	int32_t PrepareToRecieveTick(wiTickAction::wi_action action, int64_t time, int32_t size,
		int32_t count, int32_t timescale, int32_t position, int32_t flags,
		const moMediaRecord& format, void** outBuffer);
	int32_t TickReceivedToBuffer(wiTickAction::wi_action action, int64_t time, int32_t size,
		int32_t count, int32_t timescale, int32_t position);
	int32_t Tick(wiTickAction::wi_action action, int64_t time, const void* data, int32_t size,
		int32_t count, int32_t timescale, double position, int32_t flags,
		const moMediaRecord& format);

	// One delivery held open across several calls to the sink: a session
	// that asks for a picture buffer keeps one Delivery from
	// PrepareToRecieveTick until TickReceivedToBuffer, so the sink (and its
	// buffer) cannot be removed while the picture is written into it.
	// Sink() is null when no sink was set as it began. Lives on the stack
	// of the delivering thread; the holder must outlive it.
	class Delivery {
	public:
		explicit Delivery(wiSinkHolder& holder);
		~Delivery();
		Delivery(const Delivery&) = delete;
		Delivery& operator=(const Delivery&) = delete;

		wiTickAction* Sink() const { return fSink; }

	private:
		wiSinkHolder& fHolder;
		wiTickAction* fSink = nullptr;
	};

private:
	mutable std::mutex fLock;
	std::condition_variable fLeft;   // a delivery left the sink
	wiTickAction* fSink = nullptr;   // guarded by fLock
	int32_t fDelivering = 0;         // guarded by fLock: deliveries inside a sink
};
