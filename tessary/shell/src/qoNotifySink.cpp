/*
 * Passes notifications on to an event thread that keeps the latest ones in a ring. Notify hands
 * its three values to Post, which stamps them with the time, stores them under the lock and then
 * signals the thread. Without an attached thread a notification is dropped.
 */
#include "qoNotifySink.h"

#include <algorithm>

#include "zTime.h"

namespace {

// The thread's priority: the platform's default.
constexpr uint8_t kEventThreadPriority = 4;

}  // namespace

// A capacity below 1 becomes 1, so the remainders taken in Entries never divide by zero.
qoNotifyEventThread::qoNotifyEventThread(int32_t capacity)
	: zSignalThread(kEventThreadPriority), fRing(size_t(std::max(capacity, 1)))
{
}

void qoNotifyEventThread::Post(int32_t first, int32_t second, float third)
{
	const int64_t now = zTime::SecondsSince1970();
	{
		std::lock_guard<std::mutex> hold(fLock);
		const int32_t capacity = int32_t(fRing.size());
		// The index may rest at capacity after the last slot is written; it wraps only here, just
		// before the next write.
		if (fWriteIndex == capacity)
			fWriteIndex = 0;
		if (fInUse < capacity)
			fInUse++;
		fRing[size_t(fWriteIndex)] = Entry{ now, first, second, third };
		fWriteIndex++;
		fPosted++;
	}
	SignalThread_Signal();
}

std::vector<qoNotifyEventThread::Entry> qoNotifyEventThread::Entries() const
{
	std::lock_guard<std::mutex> hold(fLock);
	const int32_t capacity = int32_t(fRing.size());
	std::vector<Entry> entries;
	// Until the ring is full the oldest entry is in slot 0; afterwards it is in the slot to be
	// overwritten next. With capacity 3 and four posts, the write index is 1, so slots 1, 2, 0
	// give posts 2, 3, 4.
	const int32_t oldest = fInUse < capacity ? 0 : fWriteIndex % capacity;
	for (int32_t i = 0; i < fInUse; i++)
		entries.push_back(fRing[size_t((oldest + i) % capacity)]);
	return entries;
}

int64_t qoNotifyEventThread::PostedCount() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fPosted;
}

void qoNotifySink::Notify(int32_t first, int32_t second, float third)
{
	if (fEventThread != nullptr)
		fEventThread->Post(first, second, third);
}

int32_t qoNotifySink::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kInterfaceName))
		return GetInterface(static_cast<qoXINotifySink*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

void qoNotifySink::AttachEventThread(std::unique_ptr<qoNotifyEventThread> thread)
{
	fEventThread = std::move(thread);
}

qoNotifySink::~qoNotifySink()
{
	// Has to come before the member's own destruction, which deletes the thread object.
	if (fEventThread != nullptr)
		fEventThread->SignalThread_Stop();
}

qoOutputHooks& qoOutputHooks::Default()
{
	// Made once even when the output job thread and the main thread ask
	// together.
	static qoOutputHooks hooks;
	return hooks;
}
