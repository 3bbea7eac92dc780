/*
 * Runs a zThreadMain body on its own pthread and sleeps against the monotonic clock. Factory
 * builds the object and starts the thread, which takes its ID, name and priority, signals a
 * waiting Factory, runs the body and frees its thread-local records. With kThreadDeleteSelf the
 * thread is detached and deletes the object at the end; otherwise WaitForExit or the destructor
 * joins it.
 */
#include "zThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zSignal.h"
#include "zTime.h"

namespace {

// Real-time round-robin priorities for classes 1 and 2, nice levels for
// 3, 5 and 6. Class 4 and unknown classes leave the thread as it is.
struct PriorityClass {
	uint8_t priority;
	int realtime;  // SCHED_RR priority, 0 for none
	int nice;
};
constexpr PriorityClass kPriorityClasses[] = {
	{1, 63, 0},
	{2, 58, 0},
	{3, 0, -5},
	{5, 0, 5},
	{6, 0, 10},
};

// Only the presence of the variable counts: Z_NO_REALTIME=0 also turns real-time scheduling off,
// and classes 1 and 2 then stay at the default.
bool realtime_allowed()
{
	return std::getenv("Z_NO_REALTIME") == nullptr;
}

// Runs on the new thread. Failures are expected (an unprivileged process
// may neither use real-time scheduling nor lower its nice level) and leave
// the thread at the default.
void apply_priority(uint8_t priority)
{
	for (const PriorityClass& c : kPriorityClasses) {
		if (c.priority != priority)
			continue;
		if (c.realtime != 0) {
			if (!realtime_allowed())
				return;
			sched_param param{};
			param.sched_priority = c.realtime;
			pthread_setschedparam(pthread_self(), SCHED_RR, &param);
		} else {
			// On Linux a nice level belongs to one thread, and PRIO_PROCESS accepts a thread ID,
			// so the rest of the process keeps its level.
			setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), c.nice);
		}
		return;
	}
}

void sleep_until(const timespec& when)
{
	// The deadline is absolute, so repeating the call after a signal adds no delay.
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
	}
}

class zThread_pthread final : public zThread {
public:
	zThread_pthread(const char* name, zThreadMain* body, uint8_t flags, uint8_t priority,
		zSignal* started);
	~zThread_pthread() override;

	int32_t Start();
	int32_t ThreadID() override { return fThreadID; }
	int32_t WaitForExit() override;

private:
	static void* thread_function(void* self);
	int32_t run();

	pthread_t fThread{};
	// Drawn in the constructor, on the starting thread, so ThreadID works before the new thread
	// has run.
	const int32_t fThreadID;
	const uint8_t fPriority;
	zSignal* fStarted;        // with kThreadWaitStarted, until the thread ran
	char fName[16];           // what the thread names itself
	int32_t fExitValue = 0;   // valid once fExited is set by WaitForExit
};

zThread_pthread::zThread_pthread(const char* name, zThreadMain* body, uint8_t flags,
	uint8_t priority, zSignal* started)
	: zThread(body, flags), fThreadID(next_thread_id()), fPriority(priority), fStarted(started)
{
	// Cuts the name to 15 characters, since pthread_setname_np on Linux refuses a longer one
	// instead of shortening it.
	std::strncpy(fName, name != nullptr ? name : "", sizeof(fName) - 1);
	fName[sizeof(fName) - 1] = '\0';
}

zThread_pthread::~zThread_pthread()
{
	if ((fFlags & kThreadDeleteSelf) == 0 && !fExited.load()) {
		if (pthread_equal(fThread, pthread_self()))
			pthread_detach(fThread);
		else
			WaitForExit();
	}
}

int32_t zThread_pthread::Start()
{
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	if (fFlags & kThreadDeleteSelf)
		pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	const int err = pthread_create(&fThread, &attr, thread_function, this);
	pthread_attr_destroy(&attr);
	// Setting fExited keeps the destructor, which Factory runs next, from joining a thread that
	// was never made.
	if (err != 0) {
		fExited.store(true);  // nothing to wait for
		return -1;
	}
	return 0;
}

void* zThread_pthread::thread_function(void* self)
{
	const int32_t result = static_cast<zThread_pthread*>(self)->run();
	return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

int32_t zThread_pthread::run()
{
	// Comes first, because CurrentThreadID would otherwise draw a fresh ID that differs from
	// fThreadID.
	set_current_thread_id(fThreadID);
	pthread_setname_np(pthread_self(), fName);
	if (fPriority != 4)
		apply_priority(fPriority);
	// The field is cleared before signalling, since Factory deletes the signal once its Wait
	// returns.
	if (zSignal* started = fStarted) {
		fStarted = nullptr;
		started->Signal();
	}
	TLS_ThreadBegin();

	const int32_t result = fBody->Main(0, nullptr);

	TLS_ThreadEnd();
	if (fFlags & kThreadDeleteBody) {
		delete fBody;
		fBody = nullptr;
	}
	if (fFlags & kThreadDeleteSelf) {
		fExited.store(true);
		delete this;
	}
	return result;
}

int32_t zThread_pthread::WaitForExit()
{
	// A pthread can be joined only once, so later calls return the stored value.
	if (fExited.load())
		return fExitValue;
	void* value = nullptr;
	pthread_join(fThread, &value);
	fExitValue = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
	fExited.store(true);
	return fExitValue;
}

}  // namespace

zThread* zThread::Factory(const char* name, zThreadMain* body, uint8_t flags, uint8_t priority)
{
	if (body == nullptr)
		return nullptr;
	zSignal* started = (flags & kThreadWaitStarted) ? zSignal::Factory() : nullptr;
	auto* thread = new zThread_pthread(name, body, flags, priority, started);
	if (thread->Start() < 0) {
		delete thread;
		delete started;
		return nullptr;
	}
	if (started != nullptr) {
		started->Wait();
		delete started;
	}
	return thread;
}

void zThread::MicroSleep(uint32_t micros)
{
	// For example, 2500000 micros become 2 s and 500000000 ns; tv_nsec must stay below one full
	// second.
	timespec span{};
	span.tv_sec = static_cast<time_t>(micros / 1000000);
	span.tv_nsec = static_cast<long>(micros % 1000000) * 1000;
	// An interrupted call writes the time left back into span, so the loop sleeps just the rest.
	while (clock_nanosleep(CLOCK_MONOTONIC, 0, &span, &span) == EINTR) {
	}
}

void zThread::MicroSleepUntil(int64_t monotonicMicros)
{
	if (monotonicMicros <= zTime::MicroNow())
		return;
	timespec when{};
	when.tv_sec = static_cast<time_t>(monotonicMicros / 1000000);
	when.tv_nsec = static_cast<long>(monotonicMicros % 1000000) * 1000;
	sleep_until(when);
}
