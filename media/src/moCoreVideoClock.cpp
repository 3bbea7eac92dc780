/*
 * Produces ticks paced by the display's refresh rate. The moDisplayLink thread calls
 * RenderDisplay, which works out the time under fLock and then passes a copy to ProduceTime with
 * the lock released. The time is counted from the refreshes until SlaveMediaTimeFromClock names
 * another clock to read it from. Starting and stopping go to the link, not to the base clock,
 * which is constructed with rate 0.
 */
#include "moCoreVideoClock.h"

#include <atomic>

#include "moRealtime.h"
#include "x11RefreshRate.h"
#include "zThread.h"
#include "zTime.h"

// The refresh thread: calls RenderDisplay once per refresh period on
// absolute wake-ups, with the video time counted in refreshes from 1.
class moDisplayLink : public zThreadMain {
public:
	moDisplayLink(moCoreVideoClock& clock, int64_t periodMicros) : fClock(clock), fPeriod(periodMicros) {}
	~moDisplayLink() override { Stop(); }

	zThread* Start()
	{
		if (fThread != nullptr)
			return fThread;
		fRunning.store(true);
		fThread = zThread::Factory("display link", this, kThreadWaitStarted, 4);
		if (fThread == nullptr)
			fRunning.store(false);
		return fThread;
	}
	void Stop()
	{
		if (fThread == nullptr)
			return;
		fRunning.store(false);
		// Waits up to one refresh period, as the sleep is not interrupted. The refresh thread must
		// not call this, or it would wait for itself.
		fThread->WaitForExit();
		delete fThread;
		fThread = nullptr;
	}

	int32_t Main(int32_t, const char**) override
	{
		mo_make_thread_realtime();
		const int64_t start = zTime::MicroNow();
		for (int64_t refresh = 1; fRunning.load(); refresh++) {
			// Counting from start keeps errors from adding up: with a period of 16667, refresh 3
			// is due at start + 50001 however late refresh 2 woke.
			zThread::MicroSleepUntil(start + refresh * fPeriod);
			if (!fRunning.load())
				break;
			fClock.RenderDisplay(fPeriod, int32_t(moCoreVideoClock::kTimeScale), refresh * fPeriod,
				uint64_t(zTime::MicroNow()));
		}
		return 0;
	}

private:
	moCoreVideoClock& fClock;
	const int64_t fPeriod;  // in the clock's time scale
	std::atomic<bool> fRunning{false};
	zThread* fThread = nullptr;  // the owner's
};

namespace {

double display_refresh_rate()
{
	double rate = 0.0;
	// The negated comparisons also reject a NaN rate, which compares false with both limits.
	if (x11PrimaryRefreshRate(nullptr, &rate) < 0 || !(rate >= moCoreVideoClock::kMinRefreshRate)
		|| !(rate <= moCoreVideoClock::kMaxRefreshRate))
		return moCoreVideoClock::kDefaultRefreshRate;
	return rate;
}

}  // namespace

moCoreVideoClock::moCoreVideoClock()
	: moSystemClock(0.0), fRate(display_refresh_rate())
{
	// One refresh period in microseconds, so warped time starts out at normal speed; 50 Hz gives
	// 20000.
	fWarpSkip = 1000000.0 / fRate;
	fCurrent.kind = kMoTimeKindTick;
	fLink = std::make_unique<moDisplayLink>(*this, int64_t(double(kTimeScale) / fRate + 0.5));
}

moCoreVideoClock::~moCoreVideoClock()
{
	// Ends the refresh thread first, since RenderDisplay uses fSlave and fLock.
	fLink.reset();
	if (fSlave != nullptr)
		fSlave->Release();
}

int32_t moCoreVideoClock::GetTime(mo_time_rec& time) const
{
	std::lock_guard<std::mutex> lock(fLock);
	time = fCurrent;
	return 0;
}

zThread* moCoreVideoClock::StartTicking(int64_t, const char*, uint8_t)
{
	// The arguments have no effect: the period was fixed at construction and the media time comes
	// from the refreshes or the slave.
	return fLink->Start();
}

void moCoreVideoClock::StopTicking()
{
	fLink->Stop();
}

void moCoreVideoClock::WarpTimeSkip(double micros)
{
	std::lock_guard<std::mutex> lock(fLock);
	fWarpSkip = micros;
}

double moCoreVideoClock::CurrentWarpSkipTime() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fWarpSkip;
}

void moCoreVideoClock::RewindWarpedTime(double micros)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Sets the warped time to micros; it does not subtract.
	fCurrent.warped_time = micros;
}

void moCoreVideoClock::SlaveMediaTimeFromClock(moClock& master)
{
	// Taken before the previous clock is released, so naming the same clock again cannot drop its
	// last reference.
	master.AddRef();
	moClock* previous = nullptr;
	{
		std::lock_guard<std::mutex> lock(fLock);
		previous = fSlave;
		fSlave = &master;
	}
	// Done outside fLock, because a last release may run the old clock's destructor.
	if (previous != nullptr)
		previous->Release();
}

bool moCoreVideoClock::fill_time_locked(int64_t period, int32_t timeScale, int64_t videoTime)
{
	if (fSlave == nullptr) {
		// A video time of 30 at a time scale of 600 gives 50000 microseconds.
		fCurrent.media_time = videoTime * 1000000 / timeScale;
		fCurrent.warped_time += fWarpSkip;
		fCurrent.system_time = 0;
		// The link passes refresh * period, so this division gives back the refresh number.
		fCurrent.tick_sequence = videoTime / period;
		return true;
	}
	mo_time_rec slave = fCurrent;
	// Reads into a copy, because a failing GetTime may clear the record it is given. It runs under
	// fLock, so the slave's GetTime must not call back into this clock.
	if (fSlave->GetTime(slave) < 0)
		return false;  // a slave that cannot tell the time: skip the refresh
	const int64_t held = fCurrent.media_time;
	fCurrent = slave;
	if (fCurrent.media_time != held) {
		fCurrent.tick_sequence = videoTime / period;
		return true;
	}
	fCurrent.media_time += int64_t(uint64_t(videoTime - fLastVideoTime) * 1000000 / uint64_t(timeScale));
	return false;
}

void moCoreVideoClock::RenderDisplay(int64_t period, int32_t timeScale, int64_t videoTime, uint64_t)
{
	if (period <= 0 || timeScale <= 0)
		return;
	mo_time_rec tick;
	bool produce = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		produce = fill_time_locked(period, timeScale, videoTime);
		if (produce) {
			// Taking over the slave's record may have replaced the kind.
			fCurrent.kind = kMoTimeKindTick;
			tick = fCurrent;
		}
		fLastVideoTime = videoTime;
	}
	// Watchers may ask this clock for its time: no lock of ours held.
	if (produce)
		ProduceTime(tick, moTickDelivery::kWatcherThread);
}
