#include "zRunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "zErrors.h"

// One registered source or timer. The callbacks are set before the entry is
// registered and only read afterwards; the rest is guarded by the loop's
// fLock. The loop holds an extra reference while a callback runs, so a
// callback that removes itself does not destroy the function it runs in.
struct zRunLoop::Entry {
	bool isTimer = false;
	SourceFunc sourceFunc;
	TimerFunc timerFunc;

	bool removed = false;
	int fd = -1;
	uint32_t events = 0;
	int64_t intervalMicros = 0;  // 0: one-shot
	int64_t deadline = 0;        // micros on the monotonic clock, while queued
	bool queued = false;
	TimerQueue::iterator slot;   // valid while queued
	uint64_t armSerial = 0;
	bool fireWhenReturned = false;  // came due while its callback was running
};

namespace {

// Epoll data of the loop's own descriptors; entry IDs are 32-bit.
constexpr uint64_t kWakeTag = uint64_t(1) << 32;
constexpr uint64_t kTimerTag = uint64_t(2) << 32;
constexpr int kMaxEvents = 32;
// Delays and intervals are clamped to about 31 years, so that deadlines
// never overflow.
constexpr int64_t kMaxMicros = int64_t(1) << 50;

struct OwnLoop {
	std::unique_ptr<zRunLoop> loop;
	~OwnLoop();
};

thread_local zRunLoop* tCurrent = nullptr;
thread_local OwnLoop tOwnLoop;
std::mutex gMainLock;
// Never deleted: static destructors may still remove their timers.
std::atomic<zRunLoop*> gMain{nullptr};

OwnLoop::~OwnLoop()
{
	tCurrent = nullptr;
}

int64_t monotonic_micros()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int64_t deadline_after(int64_t delayMicros)
{
	return monotonic_micros() + std::min(delayMicros, kMaxMicros);
}

// The first deadline after now on the timer's cadence: missed ones are
// skipped rather than fired in a burst.
int64_t next_deadline(int64_t deadline, int64_t intervalMicros, int64_t now)
{
	int64_t next = deadline + intervalMicros;
	if (next <= now)
		next += ((now - next) / intervalMicros + 1) * intervalMicros;
	return next;
}

pid_t this_thread()
{
	thread_local const pid_t tid = gettid();
	return tid;
}

void drain(int fd)
{
	uint64_t count = 0;
	while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
	}
}

uint32_t epoll_interest(uint32_t events)
{
	uint32_t interest = EPOLLONESHOT;
	if (events & zRunLoop::kReadable)
		interest |= EPOLLIN;
	if (events & zRunLoop::kWritable)
		interest |= EPOLLOUT;
	return interest;
}

uint32_t ready_from_epoll(uint32_t epollEvents)
{
	uint32_t ready = 0;
	if (epollEvents & EPOLLIN)
		ready |= zRunLoop::kReadable;
	if (epollEvents & EPOLLOUT)
		ready |= zRunLoop::kWritable;
	if (epollEvents & (EPOLLERR | EPOLLHUP))
		ready |= zRunLoop::kError;
	return ready;
}

}  // namespace

zRunLoop* zRunLoop::Current()
{
	if (tCurrent != nullptr)
		return tCurrent;
	if (this_thread() == getpid()) {
		tCurrent = Main();
	} else {
		tOwnLoop.loop = create(this_thread());
		tCurrent = tOwnLoop.loop.get();
	}
	return tCurrent;
}

zRunLoop* zRunLoop::Main()
{
	if (zRunLoop* loop = gMain.load(std::memory_order_acquire))
		return loop;
	std::lock_guard lock(gMainLock);
	zRunLoop* loop = gMain.load(std::memory_order_relaxed);
	if (loop == nullptr) {
		loop = create(getpid()).release();
		gMain.store(loop, std::memory_order_release);
	}
	return loop;
}

zRunLoop::zRunLoop(pid_t ownerThread)
	: fOwnerThread(ownerThread)
{
}

zRunLoop::~zRunLoop()
{
	std::unordered_map<zRunLoopID, EntryRef> entries;
	{
		std::lock_guard lock(fLock);
		entries.swap(fEntries);
		fQueue.clear();
	}
	entries.clear();  // captures may call back into the loop: not under the lock
	for (int fd : { fTimerFd, fWakeFd, fEpoll }) {
		if (fd >= 0)
			close(fd);
	}
}

std::unique_ptr<zRunLoop> zRunLoop::create(pid_t ownerThread)
{
	std::unique_ptr<zRunLoop> loop(new zRunLoop(ownerThread));
	loop->fEpoll = epoll_create1(EPOLL_CLOEXEC);
	loop->fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	loop->fTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
	if (loop->fEpoll < 0 || loop->fWakeFd < 0 || loop->fTimerFd < 0)
		return nullptr;

	// Level-triggered: the epoll descriptor stays readable for an outside
	// poller until the loop has drained them.
	epoll_event wake{};
	wake.events = EPOLLIN;
	wake.data.u64 = kWakeTag;
	epoll_event timer{};
	timer.events = EPOLLIN;
	timer.data.u64 = kTimerTag;
	if (epoll_ctl(loop->fEpoll, EPOLL_CTL_ADD, loop->fWakeFd, &wake) < 0
		|| epoll_ctl(loop->fEpoll, EPOLL_CTL_ADD, loop->fTimerFd, &timer) < 0)
		return nullptr;
	return loop;
}

bool zRunLoop::is_loop_thread() const
{
	return this_thread() == fOwnerThread;
}

// Under the lock: once the loop's thread sees the change it may end, and
// its loop and descriptors with it.
void zRunLoop::wake_if_foreign_locked()
{
	if (is_loop_thread())
		return;
	// Fails only when the counter is full, and then a wake is pending anyway.
	const uint64_t one = 1;
	while (write(fWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
	}
}

int32_t zRunLoop::AddSource(int fd, uint32_t events, SourceFunc func, zRunLoopID* outID)
{
	if (outID == nullptr)
		return zerr_bad_argument;
	*outID = 0;
	if (fd < 0 || (events & ~(kReadable | kWritable)) != 0 || !func)
		return zerr_bad_argument;

	// Declared before the lock, so that a failed entry's captures go after
	// the lock is released.
	auto source = std::make_shared<Entry>();
	source->sourceFunc = std::move(func);
	source->fd = fd;
	source->events = events;
	zRunLoopID id = 0;
	{
		std::lock_guard lock(fLock);
		id = next_id_locked();
		if (int32_t err = watch_locked(id, *source, EPOLL_CTL_ADD); err < 0)
			return err;
		fEntries.emplace(id, std::move(source));
		wake_if_foreign_locked();
	}
	*outID = id;
	return 0;
}

int32_t zRunLoop::SetSourceEvents(zRunLoopID id, uint32_t events)
{
	if ((events & ~(kReadable | kWritable)) != 0)
		return zerr_bad_argument;
	int32_t err = 0;
	{
		std::lock_guard lock(fLock);
		Entry* source = nullptr;
		if (err = find_locked(id, false, &source); err < 0)
			return err;
		source->events = events;
		// A running callback's source is rearmed when the callback returns;
		// rearming it now would let a nested RunOnce enter it again.
		if (!in_callback_locked(id))
			err = watch_locked(id, *source, EPOLL_CTL_MOD);
		wake_if_foreign_locked();
	}
	return err;
}

int32_t zRunLoop::AddTimer(int64_t delayMicros, int64_t intervalMicros, TimerFunc func,
	zRunLoopID* outID)
{
	if (outID == nullptr)
		return zerr_bad_argument;
	*outID = 0;
	if (delayMicros < 0 || intervalMicros < 0 || !func)
		return zerr_bad_argument;

	auto timer = std::make_shared<Entry>();
	timer->isTimer = true;
	timer->timerFunc = std::move(func);
	timer->intervalMicros = std::min(intervalMicros, kMaxMicros);
	zRunLoopID id = 0;
	{
		std::lock_guard lock(fLock);
		id = next_id_locked();
		Entry& entry = *timer;
		fEntries.emplace(id, std::move(timer));
		schedule_locked(id, entry, deadline_after(delayMicros));
		update_timer_fd_locked();
		wake_if_foreign_locked();
	}
	*outID = id;
	return 0;
}

int32_t zRunLoop::RearmTimer(zRunLoopID id, int64_t delayMicros)
{
	if (delayMicros < 0)
		return zerr_bad_argument;
	std::lock_guard lock(fLock);
	Entry* timer = nullptr;
	if (int32_t err = find_locked(id, true, &timer); err < 0)
		return err;
	schedule_locked(id, *timer, deadline_after(delayMicros));
	update_timer_fd_locked();
	wake_if_foreign_locked();
	return 0;
}

int32_t zRunLoop::DisarmTimer(zRunLoopID id)
{
	std::lock_guard lock(fLock);
	Entry* timer = nullptr;
	if (int32_t err = find_locked(id, true, &timer); err < 0)
		return err;
	unschedule_locked(*timer);
	timer->armSerial = ++fArmSerial;
	update_timer_fd_locked();
	wake_if_foreign_locked();
	return 0;
}

int32_t zRunLoop::Remove(zRunLoopID id)
{
	EntryRef removed;  // released after the lock: the captures may call back
	{
		std::unique_lock lock(fLock);
		auto it = fEntries.find(id);
		if (it == fEntries.end())
			return zerr_not_found;
		removed = std::move(it->second);
		fEntries.erase(it);
		removed->removed = true;
		if (removed->isTimer) {
			unschedule_locked(*removed);
			update_timer_fd_locked();
		} else {
			// Fails harmlessly when the caller closed the descriptor first.
			epoll_ctl(fEpoll, EPOLL_CTL_DEL, removed->fd, nullptr);
		}
		wake_if_foreign_locked();
		// On the loop's thread a running callback is further up this very
		// stack; waiting for it would never end.
		if (!is_loop_thread()) {
			++fRemoveWaiters;
			fCallbackDone.wait(lock, [&] { return !in_callback_locked(id); });
			--fRemoveWaiters;
		}
	}
	return 0;
}

void zRunLoop::Stop()
{
	std::lock_guard lock(fLock);
	fStopRequested = true;
	wake_if_foreign_locked();
}

int32_t zRunLoop::RunOnce(int64_t timeoutMicros)
{
	if (!is_loop_thread())
		return zerr_wrong_thread;
	int millis = -1;
	if (timeoutMicros >= 0) {
		// Rounded up: a caller waiting out a short time-out in a loop would
		// otherwise spin through waits of 0 ms.
		const int64_t capped = std::min<int64_t>(timeoutMicros, int64_t(INT_MAX) * 1000 - 999);
		millis = int((capped + 999) / 1000);
	}
	return dispatch(millis);
}

int32_t zRunLoop::DispatchReady()
{
	if (!is_loop_thread())
		return zerr_wrong_thread;
	return dispatch(0);
}

int32_t zRunLoop::Run()
{
	if (!is_loop_thread())
		return zerr_wrong_thread;
	for (;;) {
		{
			std::lock_guard lock(fLock);
			if (fStopRequested) {
				fStopRequested = false;
				return 0;
			}
		}
		if (int32_t err = dispatch(-1); err < 0)
			return err;
	}
}

int32_t zRunLoop::dispatch(int timeoutMillis)
{
	epoll_event ready[kMaxEvents];
	const int count = epoll_wait(fEpoll, ready, kMaxEvents, timeoutMillis);
	if (count < 0)
		return errno == EINTR ? 0 : zerr_failed;

	for (int i = 0; i < count; i++) {
		if (ready[i].data.u64 == kWakeTag) {
			drain(fWakeFd);
		} else if (ready[i].data.u64 == kTimerTag) {
			drain(fTimerFd);
			// Reading disarmed it: it must be set again even when the
			// earliest deadline has not changed.
			std::lock_guard lock(fLock);
			fTimerFdDeadline = -1;
		}
	}
	fire_due_timers();
	for (int i = 0; i < count; i++) {
		if (ready[i].data.u64 <= UINT32_MAX)
			dispatch_source(zRunLoopID(ready[i].data.u64), ready_from_epoll(ready[i].events));
	}
	return 0;
}

// Fires the timers due when the pass began. A timer armed during the pass
// waits for the next one, so a callback that rearms itself with no delay
// cannot keep the pass going for ever.
void zRunLoop::fire_due_timers()
{
	std::unique_lock lock(fLock);
	const int64_t now = monotonic_micros();
	const uint64_t passSerial = fArmSerial;
	while (!fQueue.empty()) {
		const auto first = fQueue.begin();
		const zRunLoopID id = first->second;
		EntryRef timer = fEntries.at(id);
		if (first->first > now || timer->armSerial > passSerial)
			break;
		unschedule_locked(*timer);
		if (in_callback_locked(id)) {
			timer->fireWhenReturned = true;
			continue;
		}
		const uint64_t serial = timer->armSerial;
		fInCallback.push_back(id);
		lock.unlock();

		timer->timerFunc(id);

		lock.lock();
		if (!timer->removed) {
			if (timer->fireWhenReturned)
				schedule_locked(id, *timer, monotonic_micros());
			else if (timer->armSerial == serial && timer->intervalMicros > 0)
				schedule_locked(id, *timer,
					next_deadline(timer->deadline, timer->intervalMicros, monotonic_micros()));
		}
		lock.unlock();
		finish_callback(id, std::move(timer));
		lock.lock();
	}
	update_timer_fd_locked();
}

void zRunLoop::dispatch_source(zRunLoopID id, uint32_t ready)
{
	EntryRef source;
	{
		std::lock_guard lock(fLock);
		auto it = fEntries.find(id);
		if (it == fEntries.end())
			return;  // removed after the wait returned
		source = it->second;
		fInCallback.push_back(id);
	}

	source->sourceFunc(id, ready);

	{
		// One-shot interest: the descriptor is silent while its callback
		// runs, and is watched again only now.
		std::lock_guard lock(fLock);
		if (!source->removed)
			watch_locked(id, *source, EPOLL_CTL_MOD);
	}
	finish_callback(id, std::move(source));
}

// Drops the loop's reference before the callback counts as returned, so a
// Remove waiting on another thread finds the captures already gone, or
// releases them itself.
void zRunLoop::finish_callback(zRunLoopID id, EntryRef entry)
{
	entry.reset();
	std::lock_guard lock(fLock);
	const auto running = std::find(fInCallback.rbegin(), fInCallback.rend(), id);
	fInCallback.erase(std::next(running).base());
	if (fRemoveWaiters > 0)
		fCallbackDone.notify_all();
}

zRunLoopID zRunLoop::next_id_locked()
{
	do {
		++fLastID;
	} while (fLastID == 0 || fEntries.count(fLastID) != 0);
	return fLastID;
}

int32_t zRunLoop::find_locked(zRunLoopID id, bool timer, Entry** outEntry)
{
	*outEntry = nullptr;
	auto it = fEntries.find(id);
	if (it == fEntries.end())
		return zerr_not_found;
	if (it->second->isTimer != timer)
		return zerr_bad_argument;
	*outEntry = it->second.get();
	return 0;
}

bool zRunLoop::in_callback_locked(zRunLoopID id) const
{
	return std::find(fInCallback.begin(), fInCallback.end(), id) != fInCallback.end();
}

void zRunLoop::schedule_locked(zRunLoopID id, Entry& timer, int64_t deadline)
{
	unschedule_locked(timer);
	timer.deadline = deadline;
	timer.slot = fQueue.emplace(deadline, id);  // after equal deadlines
	timer.queued = true;
	timer.armSerial = ++fArmSerial;
	timer.fireWhenReturned = false;
}

void zRunLoop::unschedule_locked(Entry& timer)
{
	if (!timer.queued)
		return;
	fQueue.erase(timer.slot);
	timer.queued = false;
}

// The timer descriptor is what makes the epoll descriptor readable when a
// timer is due, for the loop's own wait and for an outside poller alike.
void zRunLoop::update_timer_fd_locked()
{
	const int64_t deadline = fQueue.empty() ? 0 : std::max<int64_t>(fQueue.begin()->first, 1);
	if (deadline == fTimerFdDeadline)
		return;
	itimerspec when{};  // all zero disarms
	when.it_value.tv_sec = deadline / 1000000;
	when.it_value.tv_nsec = (deadline % 1000000) * 1000;
	timerfd_settime(fTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
	fTimerFdDeadline = deadline;
}

int32_t zRunLoop::watch_locked(zRunLoopID id, const Entry& source, int op)
{
	epoll_event interest{};
	interest.events = epoll_interest(source.events);
	interest.data.u64 = id;
	if (epoll_ctl(fEpoll, op, source.fd, &interest) == 0)
		return 0;
	// Already watched, not open, or a kind of file epoll cannot watch.
	if (errno == EEXIST || errno == EBADF || errno == EPERM || errno == ENOENT)
		return zerr_bad_argument;
	return zerr_failed;
}
