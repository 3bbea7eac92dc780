#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "moSystemClock.h"

class moDisplayLink;

// A clock that ticks with the refresh of the display: a timer thread of
// its own at the display's refresh rate, standing in for a display link.
// The rate is that of the primary monitor of the X display ($DISPLAY) as
// the clock is made, or 60 Hz where none can be read (no display, or a
// mode without timings). Each refresh gives a video time V in units of a
// time scale S and the refresh period R.
//
// Without a slave clock each refresh is a tick: media_time = V seconds,
// tick_sequence = V ÷ R, the warped time advancing by this clock's warp
// skip, system_time 0. With a slave clock the ticks follow the slave: a
// refresh that finds the slave's media time changed produces the slave's
// time (tick_sequence V ÷ R); one that finds it unchanged only advances
// the media time by the refresh and produces nothing; one whose slave
// cannot tell the time (a stopped clock) is skipped.
//
// Every call is safe from any thread; StartTicking and StopTicking
// belong to the owner. The system-clock operations it does not replace
// (ChangeRate, PauseMediaTime) have no effect on its ticks.
class moCoreVideoClock : public moSystemClock {
public:
	static constexpr double kDefaultRefreshRate = 60.0;
	// A display rate outside these is taken for a misreading.
	static constexpr double kMinRefreshRate = 1.0;
	static constexpr double kMaxRefreshRate = 1000.0;
	static constexpr int64_t kTimeScale = 1000000;  // S: microseconds

	moCoreVideoClock();

	static bool IsSupported() { return true; }

	// Copies the time of the last refresh: 0.
	int32_t GetTime(mo_time_rec& time) const override;
	// Starts the refresh thread; the arguments are not used. Null when it
	// could not start; a running clock answers its thread.
	zThread* StartTicking(int64_t startMediaTime, const char* name, uint8_t priority) override;
	void StopTicking() override;
	void WarpTimeSkip(double micros) override;
	double CurrentWarpSkipTime() const override;
	void RewindMediaTime(int64_t) override {}
	void RewindWarpedTime(double micros) override;
	double GetRate() const override { return fRate; }  // refreshes per second

	// Follows the master's times from the next refresh; holds a reference.
	void SlaveMediaTimeFromClock(moClock& master);

	// One refresh: period R, time scale S, video time V (in S units) and
	// the host time. Produces a tick when the refresh makes one.
	void RenderDisplay(int64_t period, int32_t timeScale, int64_t videoTime, uint64_t hostTime);

protected:
	~moCoreVideoClock() override;

private:
	bool fill_time_locked(int64_t period, int32_t timeScale, int64_t videoTime);

	std::unique_ptr<moDisplayLink> fLink;  // the owner's
	mutable std::mutex fLock;
	int64_t fLastVideoTime = 0;  // guarded by fLock
	mo_time_rec fCurrent;        // guarded by fLock
	moClock* fSlave = nullptr;   // guarded by fLock; one reference held
	double fWarpSkip;            // guarded by fLock
	const double fRate;
};
