/*
 * Hands work from other threads to the thread this object lives on: Post queues functions under a
 * lock, and the event loop calls Drain to run them in order.
 */
#include "eQtMailbox.h"

void eQtMailbox::Post(std::function<void()> work)
{
	bool wake = false;
	{
		const std::lock_guard<std::mutex> hold(fLock);
		wake = fWork.empty();
		fWork.push_back(std::move(work));
	}
	// One wake-up per batch: the drain takes everything posted before it.
	if (wake)
		QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

bool eQtMailbox::IsEmpty()
{
	const std::lock_guard<std::mutex> hold(fLock);
	return fWork.empty();
}

void eQtMailbox::Drain()
{
	std::vector<std::function<void()>> work;
	{
		const std::lock_guard<std::mutex> hold(fLock);
		// Swapping lets the work run without the lock, so it may call Post; the emptied queue then
		// asks for a new wake-up.
		work.swap(fWork);
	}
	for (auto& w : work)
		w();
}
