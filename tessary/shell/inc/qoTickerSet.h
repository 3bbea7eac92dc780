#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

class bShotModel;
class moClock;
class qoTicker;
class roBufferGroup;
class roMediaBuffer;
class roMediaConsumer;
class roRenderProgram;
struct mo_time_rec;

// Whether a set's video program gets a cue thread of its own.
enum class qoCueThread {
	kNone,
	kOnMultiprocessor,  // when the machine has more than one processor
};

// The video ticker and the audio ticker of one display, with their render
// programs and targets: a session's live view has one, every other video
// view one of its own. The set owns the tickers and programs and holds a
// reference on each group and target; the shot model that made the
// programs is the caller's and outlives the set.
//
// Made, started, stopped and destroyed on the main thread; the tickers
// render on threads of their own. Flags may be read from any thread.
class qoTickerSet {
public:
	static constexpr uint32_t kFlagTargetFollowsActivation = 2;  // Activate sets the video target's flag
	static constexpr uint32_t kFlagSnapshotBuild = 4;  // one-off renders build for a still picture
	static constexpr uint8_t kAudioPriority = 2;
	static constexpr const char* kVideoTickerName = "video ticker";
	static constexpr const char* kAudioTickerName = "audio ticker";

	// Makes the tickers; a test gives tickers it can watch.
	using TickerMaker = std::function<qoTicker*(roRenderProgram* program, roMediaBuffer* target, moClock* clock,
		const char* name)>;

	explicit qoTickerSet(TickerMaker maker = nullptr);
	// Stop; then every renderer of the model's cache lets go of the video
	// target; tickers, programs, targets and groups go.
	~qoTickerSet();
	qoTickerSet(const qoTickerSet&) = delete;
	qoTickerSet& operator=(const qoTickerSet&) = delete;

	// The video ticker on the video clock when its group, target and clock
	// are all given (its program made by the model with programValue),
	// then the audio ticker when all of its three are. 0.
	int32_t Create(roBufferGroup* videoGroup, roMediaBuffer* videoTarget, roBufferGroup* audioGroup,
		roMediaBuffer* audioTarget, bShotModel* model, moClock* videoClock, moClock* audioClock,
		int32_t programValue, uint32_t flags);
	// -1 without a shot model or target, or when the set has its audio
	// ticker already (nothing changes then); else 0.
	int32_t CreateAudioTicker(roMediaBuffer* target, roBufferGroup* group, moClock* clock);

	// The video ticker's thread with the priority and name, one tick at a
	// time (its program's cue thread first, as asked); the audio ticker's
	// at priority 2 as "audio ticker", keeping two ticks.
	void Start(uint8_t priority, const char* name, qoCueThread cue);
	void Stop();
	// The owning window became active or inactive.
	void Activate(bool active);
	// flags := set | (flags & ~clear); the tickers get the same masks.
	void SetFlags(uint32_t set, uint32_t clear);
	uint32_t Flags() const { return fFlags.load(std::memory_order_relaxed); }
	void SetAudioPaused(bool paused);
	bool IsAudioPaused() const;
	void SetVideoSize(int32_t width, int32_t height);
	// 'vido' to the video ticker, 'audo' to the audio ticker; other types
	// or a missing ticker: nothing.
	void SetStartTime(uint32_t streamType, roMediaConsumer* consumer, int64_t mediaTime);
	void SetTickContext(int32_t sceneID);
	// Each clock's current time; a record without a ticker is left alone.
	void GetClockTimes(mo_time_rec* outVideo, mo_time_rec* outAudio) const;

	qoTicker* GetVideoTicker() const { return fVideoTicker; }
	qoTicker* GetAudioTicker() const { return fAudioTicker; }
	roRenderProgram* GetVideoProgram() const { return fVideoProgram; }
	roRenderProgram* GetAudioProgram() const { return fAudioProgram; }
	roMediaBuffer* GetVideoTarget() const { return fVideoTarget; }
	roMediaBuffer* GetAudioTarget() const { return fAudioTarget; }

private:
	const TickerMaker fMakeTicker;
	roBufferGroup* fVideoGroup = nullptr;  // reference held
	roBufferGroup* fAudioGroup = nullptr;  // reference held
	qoTicker* fVideoTicker = nullptr;      // owned
	qoTicker* fAudioTicker = nullptr;      // owned
	roMediaBuffer* fVideoTarget = nullptr;  // reference held
	roMediaBuffer* fAudioTarget = nullptr;  // reference held
	bShotModel* fModel = nullptr;
	roRenderProgram* fVideoProgram = nullptr;  // owned
	roRenderProgram* fAudioProgram = nullptr;  // owned
	std::atomic<uint32_t> fFlags{ 0 };
};
