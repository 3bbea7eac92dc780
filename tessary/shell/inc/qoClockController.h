#pragma once
#include <cstdint>
#include <functional>

#include "moSystemClock.h"
#include "xRef.h"

class bShotAccessor;
class bShotModel;
class roBufferGroup;
class roMediaBuffer;
class qoTickerSet;

// The application's engine clocks, shared by every session: the master
// clock at 30 ticks a second, the preview clock at 15 and the display
// clock at the display rate, each ticking on a thread of priority 1. The
// tickers of the sessions watch them and drive the render programs.
//
// Made and driven on the main thread; the clocks tick on their own.
class qoClockController {
public:
	static constexpr double kMasterRate = 30;
	static constexpr double kPreviewRate = 15;
	static constexpr uint8_t kClockPriority = 1;
	static constexpr uint32_t kBuildFlags = 8;
	static constexpr uint32_t kSnapshotBuildFlags = 136;

	// Makes the clocks; a test gives clocks it can count.
	using ClockMaker = std::function<moSystemClock*(double rate)>;

	// The groups are retained (either may be null). displayRate: 0 means
	// 30 and -1 means 60.
	qoClockController(roBufferGroup* videoGroup, roBufferGroup* audioGroup, int32_t displayRate,
		ClockMaker maker = nullptr);
	~qoClockController();
	qoClockController(const qoClockController&) = delete;
	qoClockController& operator=(const qoClockController&) = delete;

	static double DisplayRateOf(int32_t rate);

	void StartClocks(int64_t time);
	void StopClocks();
	void StartPreviewClock();
	// A new display rate (0 means 30, -1 means 60) restarts the master and
	// display clocks at the master's time; the same rate changes nothing.
	void SetFrameRate(int32_t rate);

	moSystemClock* MasterClock() const { return fMaster.Get(); }
	moSystemClock* PreviewClock() const { return fPreview.Get(); }
	moSystemClock* CurrentClock() const { return fDisplay ? fDisplay.Get() : fMaster.Get(); }
	int64_t CurrentTime() const;
	roBufferGroup* AudioBufferGroup() const { return fAudioGroup.Get(); }
	roMediaBuffer* DisplayTarget() const { return fDisplayTarget.Get(); }

	// The live display's output; the first one given is kept.
	void SetDisplay(roMediaBuffer* target);
	// An audio output for a session's audio ticker, with one tick of
	// samples: -1 without an audio group, else the group's result.
	int32_t CreateAudioOutput(roMediaBuffer** out);
	// Renders the shot once, now, through copies of the ticker set's
	// programs, each between two renders of its ticker: 0, or the first
	// build's or execution's error. Any thread but the tickers'.
	int32_t RenderShotOnce(bShotAccessor* shot, bShotModel* model, const qoTickerSet& tickers);

private:
	xRef<roBufferGroup> fVideoGroup;
	xRef<roBufferGroup> fAudioGroup;
	xRef<moSystemClock> fMaster;
	xRef<moSystemClock> fPreview;
	xRef<moSystemClock> fDisplay;
	xRef<roMediaBuffer> fDisplayTarget;
};
