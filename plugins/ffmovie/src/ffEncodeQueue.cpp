/*
 * Runs the jobs of several writers one after another on a single thread. Push waits for room in
 * the writer's lane, appends to the shared queue and wakes run(), which takes the oldest job and
 * gives its room back once it has run. One lock guards the lanes, the queue and the counts, and
 * one condition variable announces their changes, so each waiter rechecks its own condition.
 */
#include "ffEncodeQueue.h"

#include <pthread.h>

#include <system_error>

#include "zErrors.h"

ffEncodeQueue::~ffEncodeQueue()
{
	Stop(ffQueueStop::kDiscard);
}

int32_t ffEncodeQueue::AddLane(Limit limit)
{
	std::lock_guard<std::mutex> hold(fLock);
	fLanes.push_back(Lane{limit});
	return int32_t(fLanes.size() - 1);
}

bool ffEncodeQueue::has_room_locked(const Lane& lane, size_t bytes) const
{
	// An empty lane takes a job of whatever size, since one above the byte limit would otherwise
	// wait for ever.
	return lane.jobs == 0 || (lane.jobs < lane.limit.jobs && lane.bytes + bytes <= lane.limit.bytes);
}

int32_t ffEncodeQueue::start_locked()
{
	if (fThread.joinable())
		return 0;
	try {
		fThread = std::thread([this] { run(); });
	} catch (const std::system_error&) {
		return zerr_no_memory;
	}
	return 0;
}

int32_t ffEncodeQueue::Push(int32_t lane, std::unique_ptr<Job> job, size_t bytes)
{
	std::unique_lock<std::mutex> hold(fLock);
	if (lane < 0 || size_t(lane) >= fLanes.size() || job == nullptr)
		return zerr_bad_argument;
	if (fStopping)
		return zerr_bad_state;
	if (int32_t err = start_locked(); err < 0)
		return err;
	Lane& into = fLanes[size_t(lane)];
	fChanged.wait(hold, [&] { return fStopping || has_room_locked(into, bytes); });
	if (fStopping)
		return zerr_bad_state;
	into.jobs++;
	into.bytes += bytes;
	fQueue.push_back(Entry{std::move(job), lane, bytes});
	fPushed++;
	fChanged.notify_all();
	return 0;
}

void ffEncodeQueue::Drain()
{
	std::unique_lock<std::mutex> hold(fLock);
	const uint64_t pushed = fPushed;
	fChanged.wait(hold, [&] { return fFinished >= pushed; });
}

void ffEncodeQueue::Stop(ffQueueStop how)
{
	std::deque<Entry> dropped;
	std::thread thread;
	{
		std::lock_guard<std::mutex> hold(fLock);
		fStopping = true;
		if (how == ffQueueStop::kDiscard) {
			dropped.swap(fQueue);
			// Dropped jobs count as finished, or a waiting Drain would not return.
			for (const Entry& entry : dropped)
				finished_locked(entry);
		}
		thread.swap(fThread);
		fChanged.notify_all();
	}
	// The jobs go outside the lock: they free what they carry.
	dropped.clear();
	// Joined without the lock, which run() needs to finish its last job.
	if (thread.joinable())
		thread.join();
}

void ffEncodeQueue::finished_locked(const Entry& entry)
{
	Lane& lane = fLanes[size_t(entry.lane)];
	lane.jobs--;
	lane.bytes -= entry.bytes;
	fFinished++;
}

// A job keeps its room in the lane until it has run: what it carries is
// held that long.
void ffEncodeQueue::run()
{
	pthread_setname_np(pthread_self(), "movie encoder");
	std::unique_lock<std::mutex> hold(fLock);
	for (;;) {
		fChanged.wait(hold, [this] { return fStopping || !fQueue.empty(); });
		if (fQueue.empty())
			return;
		Entry entry = std::move(fQueue.front());
		fQueue.pop_front();
		hold.unlock();
		entry.job->Run();
		// Destroyed outside the lock and before finished_locked gives its room back.
		entry.job.reset();
		hold.lock();
		finished_locked(entry);
		fChanged.notify_all();
	}
}
