/*
 * Runs posted jobs one after another on a single worker thread. Post queues a job and signals;
 * Main waits, takes at most one job per wake-up and calls it with the lock released, so a job may
 * itself call Post. Stop lets the job under way finish, and the destructor deletes what is still
 * queued without running it.
 */
#include "qoWorkerThread.h"

#include <functional>

#include "moPilt.h"
#include "zSignal.h"

namespace {

constexpr uint8_t kWorkerPriority = 6;

}  // namespace

size_t qoWorkerThread::JobKeyHash::operator()(const JobKey& job) const
{
	// The factor makes the order count: hashes of 100 and 7 give 3107, but 7 and 100 give 317.
	return std::hash<const void*>()(reinterpret_cast<const void*>(job.function)) * 31 +
		std::hash<const void*>()(job.key);
}

qoWorkerThread::qoWorkerThread() : fSignal(zSignal::Factory())
{
	fThread = zThread::Factory("worker thread", this, 0, kWorkerPriority);
	if (fThread == nullptr) {
		std::lock_guard<std::mutex> hold(fLock);
		fRunning = false;
	}
}

qoWorkerThread::~qoWorkerThread()
{
	Stop();
	for (Job* job : fQueue)
		delete job;
	for (Job* job : fFreeJobs)
		delete job;
	delete fSignal;
}

qoWorkerThread::Job* qoWorkerThread::take_job_locked()
{
	if (fFreeJobs.empty())
		return new Job;
	Job* job = fFreeJobs.back();
	fFreeJobs.pop_back();
	return job;
}

bool qoWorkerThread::Post(qoJobFunction function, void* object, const void* key, bool toFront)
{
	if (function == nullptr)
		return false;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// A job waiting with the same function and key blocks a second one, even for another
		// object; jobs without a key are not compared.
		if (key != nullptr && !fWaiting.insert(JobKey{ function, key }).second)
			return false;
		Job* job = take_job_locked();
		*job = Job{ function, object, key };
		if (toFront)
			fQueue.push_front(job);
		else
			fQueue.push_back(job);
	}
	fSignal->Signal();
	return true;
}

void qoWorkerThread::Stop()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fRunning = false;
	}
	if (fThread == nullptr)
		return;
	// Wakes a worker waiting in Main so that it sees fRunning. A job must not call Stop, as it
	// would wait for its own thread.
	fSignal->Signal();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

bool qoWorkerThread::IsRunning() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fRunning;
}

qoWorkerThread::Job* qoWorkerThread::next_job()
{
	std::lock_guard<std::mutex> hold(fLock);
	if (!fRunning || fQueue.empty())
		return nullptr;
	Job* job = fQueue.front();
	fQueue.pop_front();
	// The key is released before the job runs, so the same job can be posted again meanwhile.
	if (job->key != nullptr)
		fWaiting.erase(JobKey{ job->function, job->key });
	return job;
}

int32_t qoWorkerThread::Main(int32_t, const char**)
{
	moPilt::BeginThreadUsage();
	while (IsRunning()) {
		fSignal->Wait();
		Job* job = next_job();
		if (job == nullptr)
			continue;
		job->function(job->object, job->key);
		std::lock_guard<std::mutex> hold(fLock);
		fFreeJobs.push_back(job);
	}
	moPilt::EndThreadUsage();
	return 0;
}
