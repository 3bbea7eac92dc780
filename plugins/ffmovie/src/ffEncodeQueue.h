#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// What Stop does with the jobs still queued.
enum class ffQueueStop {
	kDrain,    // each runs first
	kDiscard,  // each is destroyed unrun; the one running finishes
};

// The encoder thread of a writing movie. Its writers push jobs (a picture
// converted, sound copied) and go back to their own work; the thread runs
// the jobs one at a time, in the order they were pushed, whichever writer
// they came from, so the muxers get the tracks interleaved as the writers
// gave them. Each writer has a lane with limits of its own: a push into a
// full lane waits until the thread has made room, so that a writer
// faster than its encoder is held back rather than losing frames or
// growing the queue without bound. The thread starts with the first push.
// Push, Drain and Stop: any thread but the queue's own.
class ffEncodeQueue {
public:
	class Job {
	public:
		virtual ~Job() = default;
		// On the queue's thread, once; not at all when the queue stops
		// without draining.
		virtual void Run() = 0;
	};
	struct Limit {
		size_t jobs;   // queued at most, the one running included
		size_t bytes;  // queued at most; a job alone in its lane may be larger
	};

	ffEncodeQueue() = default;
	~ffEncodeQueue();  // Stop(kDiscard)
	ffEncodeQueue(const ffEncodeQueue&) = delete;
	ffEncodeQueue& operator=(const ffEncodeQueue&) = delete;

	// A lane for one writer: its index.
	int32_t AddLane(Limit limit);
	// Takes the job, even on failure: 0 once it is queued; zerr_bad_argument
	// for a lane never added; zerr_bad_state once the queue stops (also for
	// a push waiting for room then); zerr_no_memory when the thread cannot
	// start.
	int32_t Push(int32_t lane, std::unique_ptr<Job> job, size_t bytes);
	// Returns once every job pushed before the call has run (or was
	// dropped by a Stop).
	void Drain();
	// Refuses pushes from now on, runs or drops what is queued, and ends
	// the thread. Later calls do nothing.
	void Stop(ffQueueStop how);

private:
	struct Lane {
		Limit limit;
		size_t jobs = 0;
		size_t bytes = 0;
	};
	struct Entry {
		std::unique_ptr<Job> job;
		int32_t lane;
		size_t bytes;
	};

	bool has_room_locked(const Lane& lane, size_t bytes) const;
	int32_t start_locked();
	void finished_locked(const Entry& entry);
	void run();

	std::mutex fLock;
	std::condition_variable fChanged;  // a job queued or finished, or the stop
	std::deque<Lane> fLanes;           // guarded by fLock
	std::deque<Entry> fQueue;          // guarded by fLock; oldest first
	uint64_t fPushed = 0;              // guarded by fLock
	uint64_t fFinished = 0;            // guarded by fLock; run or dropped
	bool fStopping = false;            // guarded by fLock
	std::thread fThread;               // guarded by fLock until Stop takes it
};

// A job that calls body (moved in) on the queue's thread.
template <typename Body>
std::unique_ptr<ffEncodeQueue::Job> ffMakeJob(Body body)
{
	class BodyJob : public ffEncodeQueue::Job {
	public:
		explicit BodyJob(Body&& body) : fBody(std::move(body)) {}
		void Run() override { fBody(); }

	private:
		Body fBody;
	};
	return std::make_unique<BodyJob>(std::move(body));
}
