#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "moClock.h"
#include "zString.h"

class roMediaBuffer;
class roMediaConsumer;
class roRenderProgram;
class zCritical;

// The tick a ticker keeps, as 48 bytes with no padding (the clock's record
// pads the warped time to 40): read and written whole, never through a
// pointer to one of its fields.
#pragma pack(push, 4)
struct qoTickRecord {
	int64_t system_time;
	int64_t media_time;
	int64_t tick_sequence;
	int64_t scheduled_time;
	uint32_t clock_id;
	double warped_time;
	int32_t flags;  // kMoTickRender, kMoTickPresent

	static qoTickRecord From(const mo_time_rec& time)
	{
		return { time.system_time, time.media_time, time.tick_sequence, time.scheduled_time, time.clock_id,
			time.warped_time, time.kind };
	}
};
#pragma pack(pop)
static_assert(sizeof(qoTickRecord) == 48);
static_assert(offsetof(qoTickRecord, clock_id) == 32);
static_assert(offsetof(qoTickRecord, warped_time) == 36);
static_assert(offsetof(qoTickRecord, flags) == 44);

// What makes a picture move: a clock watcher that, on each tick of its
// clock, builds and executes one render program into one output target
// and presents the result. An output consumer attached to it is asked
// before each render whether it wants the frame and handed the frame
// after, so recordings get the frames the view shows.
//
// Tick and RenderNow run on the watcher's thread. The others are for the
// owner's thread (and the output job thread for SetStartTime); they take
// the ticker's lock, which serialises them with a render, except SetFlags
// and SetTickContext, which only store a word. The consumer is asked and
// handed its frame under that lock, so its calls must not block.
class qoTicker : public moClockWatcher {
public:
	static constexpr int32_t kDesiredTickRate = 30;
	static constexpr uint32_t kSetFlagScaledVideo = 4;      // bit of SetFlags' masks
	static constexpr int32_t kBuildScaledVideo = 0x80;      // render flag it stands for
	static constexpr int32_t kBuildWantedByConsumer = 0x200;  // the consumer takes this frame
	static constexpr uint32_t kTargetFlagActive = 2;        // target flag of SetTargetFlag

	// Holds a reference on the target and the clock and attaches itself to
	// the clock. The program is not owned and outlives the ticker. name is
	// the thread's name when Start is given none.
	qoTicker(roRenderProgram* program, roMediaBuffer* target, moClock* clock, const char* name);
	// Detaches from the clock, stops the thread, ends the target's use
	// when a render prepared it, and lets go of target and clock.
	~qoTicker() override;

	int32_t Main(int32_t argc, const char** argv) override;
	// The target's output first, then the watcher's thread.
	zThread* Start(uint8_t priority, const char* name, bool multipleTicks) override;
	void Tick(const mo_time_rec& time) override;
	int32_t GetDesiredTickRate(int32_t* rate) const override;  // 30

	// One render of the tick outside the clock, with no render flags and
	// no tick context.
	void RenderNow(const mo_time_rec& time);
	// Runs fn under the ticker's lock, between two of its renders: a
	// render of another program into the same target (whose drawer the
	// two share) goes there. fn must not call back into this ticker.
	void RunBetweenRenders(const std::function<void()>& fn);

	// The scene each Build renders (0: the program's own). Any thread.
	void SetTickContext(int32_t sceneID) { fTickContext.store(sceneID, std::memory_order_relaxed); }
	// Bit 4 of set turns scaled video on, then bit 4 of clear turns it off
	// (clear wins). Any thread.
	void SetFlags(uint32_t set, uint32_t clear);
	int32_t RenderFlags() const { return fRenderFlags.load(std::memory_order_relaxed); }
	moClock* GetClock() const { return fClock; }
	roMediaBuffer* GetTarget() const { return fTarget; }
	// The last tick handled; the watcher's thread, or after Stop.
	qoTickRecord LastTick() const { return fLastTick; }

	// The consumer (null to detach; not owned, the caller detaches it
	// before it goes) and the media time its timeline starts at (-1: the
	// first tick's).
	void SetStartTime(roMediaConsumer* consumer, int64_t mediaTime);
	int64_t GetStartTime() const;
	void StartTarget();  // the target's output, unless paused
	void StopTarget();
	// Pausing stops output to the target only: the ticker goes on
	// rendering.
	void SetPaused(bool paused);
	bool IsPaused() const;
	void SetTargetFlag(bool active);
	// A new video format for the target when the size differs from its own.
	void SetVideoSize(int32_t width, int32_t height);
	// The target's picture as a PNG file: its snapshot's result; -1 when
	// the target takes no snapshots.
	int32_t SnapshotDisplay(const char* path);

private:
	void render_locked(const mo_time_rec& time, int32_t flags, int32_t context);

	roRenderProgram* const fProgram;
	roMediaBuffer* const fTarget;  // reference held
	moClock* const fClock;         // reference held
	const zString fName;
	std::unique_ptr<zCritical> fLock;
	int64_t fStartTime = -1;                // guarded by fLock
	roMediaConsumer* fConsumer = nullptr;   // guarded by fLock
	bool fOpened = false;                   // guarded by fLock
	bool fPaused = false;                   // guarded by fLock
	std::atomic<int32_t> fTickContext{ 0 };
	std::atomic<int32_t> fRenderFlags{ 0 };
	qoTickRecord fLastTick{};  // the watcher's thread only
};
