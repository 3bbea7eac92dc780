#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "zThread.h"

class zSignal;

// A job: called as function(object, key) on the worker thread.
using qoJobFunction = void (*)(void* object, const void* key);

// A session's "worker thread": runs small jobs one after another, away
// from the main and the render threads (icon builds, asynchronous takes).
// A job whose function and key are already waiting is not queued again,
// so a burst of equal requests costs one run; a null key turns that test
// off. Jobs posted to the front run before those waiting.
//
// Post is safe from any thread, also from a running job. The jobs run
// with no lock of this object held. Stop and the destructor belong to the
// owner's thread, never to a job.
class qoWorkerThread : public zThreadMain {
public:
	qoWorkerThread();  // the thread starts at once
	~qoWorkerThread() override;  // Stop, then frees every job
	qoWorkerThread(const qoWorkerThread&) = delete;
	qoWorkerThread& operator=(const qoWorkerThread&) = delete;

	// Queues the job unless an equal one (function and non-null key)
	// waits; at the head with toFront, else at the tail. false when the
	// job was not queued (an equal one waits, or no function): the
	// caller still owns what the object holds.
	bool Post(qoJobFunction function, void* object, const void* key, bool toFront);
	// Ends the thread after the job it runs; waiting jobs never run.
	void Stop();
	bool IsRunning() const;

	int32_t Main(int32_t argc, const char** argv) override;

private:
	struct Job {
		qoJobFunction function;
		void* object;
		const void* key;
	};
	struct JobKey {
		qoJobFunction function;
		const void* key;
		bool operator==(const JobKey&) const = default;
	};
	struct JobKeyHash {
		size_t operator()(const JobKey& job) const;
	};

	Job* take_job_locked();  // from the free jobs, or a new one
	Job* next_job();         // unlinks the head; null when none

	mutable std::mutex fLock;
	std::vector<Job*> fFreeJobs;    // guarded by fLock, owned
	std::deque<Job*> fQueue;        // guarded by fLock, owned; head first
	std::unordered_set<JobKey, JobKeyHash> fWaiting;  // guarded by fLock: the queued jobs with a key
	bool fRunning = true;           // guarded by fLock
	zSignal* fSignal;               // one count per post
	zThread* fThread = nullptr;
};
