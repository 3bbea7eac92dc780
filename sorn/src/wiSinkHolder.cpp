/*
 * Forwards capture deliveries to a sink that can be replaced while they run. Each forwarding call
 * makes a Delivery, which reads the sink and counts itself in under the lock, calls the sink with
 * the lock released, and counts itself out at the end. Set swaps the sink, then waits for the
 * deliveries of other threads to leave.
 */
#include "wiSinkHolder.h"

namespace {

// The holders the calling thread is delivering through, innermost last:
// a Set from inside a delivery must not wait for that delivery.
constexpr int32_t kMaxNesting = 8;
thread_local const wiSinkHolder* tDelivering[kMaxNesting];
thread_local int32_t tDepth = 0;

int32_t own_deliveries(const wiSinkHolder* holder)
{
	int32_t count = 0;
	for (int32_t i = 0; i < tDepth && i < kMaxNesting; i++) {
		if (tDelivering[i] == holder)
			count++;
	}
	return count;
}

}  // namespace

// Counted in with the sink read under the lock, counted out (and Set
// woken) when it goes.
wiSinkHolder::Delivery::Delivery(wiSinkHolder& holder) : fHolder(holder)
{
	std::lock_guard<std::mutex> lock(holder.fLock);
	fSink = holder.fSink;
	if (fSink == nullptr)
		return;
	holder.fDelivering++;
	// The depth grows past the table too, so that each destructor's decrement has its match.
	if (tDepth < kMaxNesting)
		tDelivering[tDepth] = &holder;
	tDepth++;
}

wiSinkHolder::Delivery::~Delivery()
{
	// Without a sink nothing was counted in, so nothing may be counted out.
	if (fSink == nullptr)
		return;
	tDepth--;
	std::lock_guard<std::mutex> lock(fHolder.fLock);
	fHolder.fDelivering--;
	fHolder.fLeft.notify_all();
}

void wiSinkHolder::Set(wiTickAction* sink)
{
	// With three deliveries under way, one of them this thread's, the wait ends once two have
	// left: 1 <= 1. Waiting for 0 would never end.
	const int32_t own = own_deliveries(this);
	std::unique_lock<std::mutex> lock(fLock);
	fSink = sink;
	fLeft.wait(lock, [&] { return fDelivering <= own; });
}

bool wiSinkHolder::HasSink() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fSink != nullptr;
}

int32_t wiSinkHolder::DataFlowChanged(wiTickAction::wi_flow flow)
{
	Delivery delivery(*this);
	if (delivery.Sink() == nullptr)
		return 0;
	return delivery.Sink()->DataFlowChanged(flow);
}

int32_t wiSinkHolder::PrepareToRecieveTick(wiTickAction::wi_action action, int64_t time,
	int32_t size, int32_t count, int32_t timescale, int32_t position, int32_t flags,
	const moMediaRecord& format, void** outBuffer)
{
	if (outBuffer == nullptr)
		return -22;
	*outBuffer = nullptr;
	// No sink gives 0 with a null buffer, so callers must check the buffer besides the result.
	Delivery delivery(*this);
	if (delivery.Sink() == nullptr)
		return 0;
	return delivery.Sink()->PrepareToRecieveTick(action, time, size, count, timescale,
		position, flags, format, outBuffer);
}

int32_t wiSinkHolder::TickReceivedToBuffer(wiTickAction::wi_action action, int64_t time,
	int32_t size, int32_t count, int32_t timescale, int32_t position)
{
	Delivery delivery(*this);
	if (delivery.Sink() == nullptr)
		return 0;
	return delivery.Sink()->TickReceivedToBuffer(action, time, size, count, timescale, position);
}

int32_t wiSinkHolder::Tick(wiTickAction::wi_action action, int64_t time, const void* data,
	int32_t size, int32_t count, int32_t timescale, double position, int32_t flags,
	const moMediaRecord& format)
{
	Delivery delivery(*this);
	if (delivery.Sink() == nullptr)
		return 0;
	return delivery.Sink()->Tick(action, time, data, size, count, timescale, position, flags,
		format);
}
