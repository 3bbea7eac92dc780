#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "moClock.h"

class moSystemClockInternals;

// A clock that ticks at a fixed rate on a real-time thread of its own
// (SCHED_RR where the process may, unless Z_NO_REALTIME is set), sleeping
// until absolute times on the monotonic clock, so ticks do not drift and
// a late wake-up does not delay the following ones. The first two ticks
// come at once; tick k (k >= 3) after a sleep until T0 + (k - 2) periods.
// Each tick's system_time lies three periods before the wake-up that
// produces it, so renderers drawing for it find captured frames arrived.
//
// The media time advances one period per tick from the start media time;
// it can be paused (ticks carry the paused time while the internal media
// time goes on, so ticks jump ahead when it advances again) and rewound.
// The warped time advances by the warp skip per tick.
//
// Every call is safe from any thread. The setters apply from the next
// tick; GetTime reads one tick's state whole. StartTicking and
// StopTicking belong to the clock's owner. A subclass that overrides
// ProduceTime stops ticking in its own destructor, before its override
// goes.
class moSystemClock : public moClock {
public:
	explicit moSystemClock(double rate);  // ticks per second, stopped

	int32_t GetTime(mo_time_rec& time) const override;

	// Starts the ticking thread (a null name becomes "system clock",
	// priority 0 becomes 4). Returns the thread; null when it could not be
	// made or the clock was made with a rate of 0 or less. A clock already
	// ticking answers its thread.
	virtual zThread* StartTicking(int64_t startMediaTime, const char* name, uint8_t priority);
	// Waits for the thread to end (up to one period).
	virtual void StopTicking();
	// The new rate is answered at once; a running thread keeps its period
	// until it is started again. A rate of 0 or less, or not finite, is
	// refused (zerr_bad_argument, nothing changed).
	virtual int32_t ChangeRate(double rate);
	virtual void WarpTimeSkip(double micros);
	virtual double CurrentWarpSkipTime() const;
	virtual void PauseMediaTime();
	virtual void RewindMediaTime(int64_t micros);  // media and warped time
	virtual void RewindWarpedTime(double micros);
	virtual double GetRate() const;

	bool IsTicking() const;
	int32_t GetIntTickRate() const { return fIntTickRate; }  // the constructor's rate, truncated
	bool Debug_ToggleMediaTimeAdvancing();  // the new state

protected:
	~moSystemClock() override;  // stops ticking

private:
	std::unique_ptr<moSystemClockInternals> fInternals;
	const int32_t fIntTickRate;
};

// Makes the clock for refresh-rate work.
class moClockFactory {
public:
	// A new system clock at 60 ticks per second, owned by the caller.
	static moSystemClock* RefreshRateClock();
	static bool SupportsRefreshRateClock();
};
