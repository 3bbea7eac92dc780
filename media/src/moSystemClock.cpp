#include "moSystemClock.h"

#include <cmath>
#include <ctime>
#include <mutex>

#include "moCoreVideoClock.h"
#include "moErrors.h"
#include "moRealtime.h"
#include "zErrors.h"
#include "zThread.h"
#include "zTime.h"

// The ticking thread and the state it shares with the setters and GetTime.
// Every field of a tick is written and read under fLock, so a reader sees
// one tick whole; the ticking flag is read without it.
class moSystemClockInternals : public zThreadMain {
public:
	moSystemClockInternals(moClock& clock, double rate)
		: fPeriod(1000000.0 / rate), fWarpSkip(1000000.0 / rate), fRate(rate), fClock(clock)
	{
	}

	int32_t Main(int32_t argc, const char** argv) override;
	zThread* StartTicking(int64_t startMediaTime, const char* name, uint8_t priority);
	void StopTicking();
	int32_t GetTime(mo_time_rec& time) const;
	bool IsTicking() const { return fTicking.load(); }

	mutable std::mutex fLock;
	double fPeriod;           // guarded by fLock; microseconds per tick
	double fWarpSkip;         // guarded by fLock
	double fRate;             // guarded by fLock
	bool fMediaTimeAdvances = true;  // guarded by fLock
	double fMediaTime = 0.0;  // guarded by fLock; of the next tick
	double fWarpedTime = 0.0;  // guarded by fLock; of the next tick

private:
	// Fills the record of the next tick and advances the state past it, in
	// one hold of the lock.
	void next_tick_locked(mo_time_rec& record, int64_t wake, int64_t next, int64_t lead,
		double period);

	moClock& fClock;
	std::atomic<bool> fTicking{false};  // read by the thread without the lock
	zThread* fThread = nullptr;         // the owner's
	int64_t fStartMediaTime = 0;        // guarded by fLock
	int64_t fSystemTime = 0;            // guarded by fLock; of the last tick
	int64_t fScheduledTime = 0;         // guarded by fLock
	int64_t fTickSequence = 0;          // guarded by fLock
};

zThread* moSystemClockInternals::StartTicking(int64_t startMediaTime, const char* name,
	uint8_t priority)
{
	if (fThread != nullptr)
		return fThread;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (!std::isfinite(fPeriod) || fPeriod <= 0.0)
			return nullptr;  // made with a rate that cannot tick
		fStartMediaTime = startMediaTime;
	}
	fTicking.store(true);
	fThread = zThread::Factory(name != nullptr ? name : "system clock", this, kThreadWaitStarted,
		priority != 0 ? priority : 4);
	if (fThread == nullptr)
		fTicking.store(false);
	return fThread;
}

void moSystemClockInternals::StopTicking()
{
	if (fThread == nullptr)
		return;
	fTicking.store(false);
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

int32_t moSystemClockInternals::GetTime(mo_time_rec& time) const
{
	if (!fTicking.load())
		return moerr_clock_not_ticking;
	std::lock_guard<std::mutex> lock(fLock);
	time.system_time = fSystemTime;
	time.tick_sequence = fTickSequence;
	time.scheduled_time = fScheduledTime;
	time.media_time = int64_t(std::floor(fMediaTime + 0.5));
	time.warped_time = fWarpedTime;
	time.clock_id = fClock.ClockID();
	return 0;
}

void moSystemClockInternals::next_tick_locked(mo_time_rec& record, int64_t wake, int64_t next,
	int64_t lead, double period)
{
	record.scheduled_time = wake;
	record.system_time = next - lead;
	fSystemTime = record.system_time;
	fScheduledTime = record.scheduled_time;
	if (fMediaTimeAdvances)
		record.media_time = int64_t(std::floor(fMediaTime + 0.5));
	record.warped_time = fWarpedTime;
	record.tick_sequence = ++fTickSequence;
	// The media time goes on while paused, so ticks jump to it later.
	fMediaTime += period;
	fWarpedTime += fWarpSkip;
}

int32_t moSystemClockInternals::Main(int32_t, const char**)
{
	mo_time_rec record;
	double period = 0.0;
	{
		std::lock_guard<std::mutex> lock(fLock);
		period = fPeriod;
		fTickSequence = 0;
		fMediaTime = double(fStartMediaTime);
		record.media_time = fStartMediaTime;
	}
	record.clock_id = fClock.ClockID();
	record.kind = kMoTimeKindTick;
	mo_make_thread_realtime();

	const int64_t start = zTime::MicroNow();
	const int64_t lead = int64_t(4.0 * period);
	double elapsed = 0.0;
	int64_t wake = start;
	while (fTicking.load()) {
		const int64_t next = start + int64_t(elapsed);
		{
			std::lock_guard<std::mutex> lock(fLock);
			next_tick_locked(record, wake, next, lead, period);
		}
		if (fTicking.load())
			fClock.ProduceTime(record, moTickDelivery::kWatcherThread);
		elapsed += period;
		zThread::MicroSleepUntil(next);
		wake = next;
	}
	return 0;
}

moSystemClock::moSystemClock(double rate)
	: fInternals(std::make_unique<moSystemClockInternals>(*this, rate)),
	  fIntTickRate(std::isfinite(rate) && std::fabs(rate) < 2147483647.0 ? int32_t(rate) : 0)
{
}

moSystemClock::~moSystemClock()
{
	StopTicking();
}

int32_t moSystemClock::GetTime(mo_time_rec& time) const
{
	return fInternals->GetTime(time);
}

zThread* moSystemClock::StartTicking(int64_t startMediaTime, const char* name, uint8_t priority)
{
	return fInternals->StartTicking(startMediaTime, name, priority);
}

void moSystemClock::StopTicking()
{
	fInternals->StopTicking();
}

bool moSystemClock::IsTicking() const
{
	return fInternals->IsTicking();
}

int32_t moSystemClock::ChangeRate(double rate)
{
	if (!std::isfinite(rate) || rate <= 0.0)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fRate = rate;
	fInternals->fPeriod = 1000000.0 / rate;
	return 0;
}

double moSystemClock::GetRate() const
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	return fInternals->fRate;
}

void moSystemClock::WarpTimeSkip(double micros)
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fWarpSkip = micros;
}

double moSystemClock::CurrentWarpSkipTime() const
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	return fInternals->fWarpSkip;
}

void moSystemClock::PauseMediaTime()
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fMediaTimeAdvances = false;
}

bool moSystemClock::Debug_ToggleMediaTimeAdvancing()
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fMediaTimeAdvances = !fInternals->fMediaTimeAdvances;
	return fInternals->fMediaTimeAdvances;
}

void moSystemClock::RewindMediaTime(int64_t micros)
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fMediaTime = double(micros);
	fInternals->fWarpedTime = double(micros);
}

void moSystemClock::RewindWarpedTime(double micros)
{
	std::lock_guard<std::mutex> lock(fInternals->fLock);
	fInternals->fWarpedTime = micros;
}

moSystemClock* moClockFactory::RefreshRateClock()
{
	return new moSystemClock(60.0);
}

bool moClockFactory::SupportsRefreshRateClock()
{
	return moCoreVideoClock::IsSupported();
}
