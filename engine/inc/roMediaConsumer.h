#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "moClock.h"
#include "moMediaRecord.h"
#include "zThread.h"

class moStream;
class roMediaBuffer;
class zRecord;
class zSignal;

// One stream a consumer writes to. The consumer owns it; the stream is the
// caller's.
struct roConsumerOutput {
	moStream* stream = nullptr;
	int64_t durationPerSample = 0;  // in the stream's timescale
	std::atomic<int64_t> lastFrameIndex{-1};
	int32_t timeBase = 0;   // units of the times given to the consumer per second
	int32_t timescale = 0;  // ticks per second of the stream
	double ticksPerTimeUnit = 0.0;
	int32_t useCount = 0;     // guarded by the outputs lock; samples reach the stream only while positive
	bool listed = true;       // guarded by the outputs lock; false once the entry has left the list
	int32_t workerIndex = 0;  // the video worker that writes to the stream
	// Shared by whoever calls the stream (a write, a statistics query);
	// ReleaseOutput takes it exclusively once the entry has left the list.
	std::shared_mutex inUse;
};

// The sum of the active streams' output statistics.
struct roConsumerStatistics {
	uint32_t flags = 0;  // the streams' flags OR-ed; kMoStatisticsHasBitRate: bitRate is given
	int64_t bytes = 0;
	int32_t bitRate = 0;  // bits per second, of the streams that measure one
};

// The ring of equal slots that carries ticks from the ticker (the only
// writer) to the consumer thread (the only reader). Ready units go
// negative while the reader waits for the writer's signal.
struct roSlotRing {
	std::unique_ptr<uint8_t[]> base;
	int32_t capacity = 0;  // slot stride x slot count
	uint8_t* readPosition = nullptr;
	uint8_t* writePosition = nullptr;
	std::atomic<int32_t> readyUnits{0};
	std::atomic<int32_t> bytesInUse{0};
	std::unique_ptr<zSignal> signal;
};

// Carries the rendered program from one source buffer to the streams of an
// output session on its own thread, "consumer". The session's ticker calls
// NeedsSample before it renders each tick and PushSample after it; pushed
// ticks cross to the consumer thread through the slot ring and are written
// to every active stream with a time stamp in the stream's timescale.
//
// Calling order: AddOutput for each stream, Start, RetainOutput to make a
// stream active, the ticks, Stop (drain true keeps every pushed tick),
// ReleaseOutput, delete. The destructor stops a running consumer without
// draining.
//
// A slow stream never holds up the ticker: the outputs lock only guards
// the list of entries and the use counts, and no thread calls a stream or
// waits for anything while holding it. Whoever calls streams (writes,
// format negotiation, statistics, buffer counts) copies the entries under
// the lock, lets it go, and holds each entry's in-use lock (shared) for
// its call, taken before the outputs lock is asked whether the entry is
// still listed (still active, for writes); ReleaseOutput takes it
// exclusively after the entry has left the list, so it waits for that one
// stream's call alone, and the stream may be destroyed once ReleaseOutput
// returns.
class roMediaConsumer : public zThreadMain {
public:
	roMediaConsumer();
	roMediaConsumer(const roMediaConsumer&) = delete;
	roMediaConsumer& operator=(const roMediaConsumer&) = delete;
	~roMediaConsumer() override;

	// Times handed to the consumer are in units of timeBase per second
	// (microseconds: 1,000,000). Use count 0: the stream gets nothing until
	// RetainOutput. zerr_bad_argument for a null stream or a time base or
	// timescale of 0 or less.
	virtual int32_t AddOutput(moStream* stream, int32_t durationPerSample, int32_t timeBase,
		int32_t timescale);
	virtual int32_t GetFrameRate(moStream* stream, float* outFramesPerSecond);
	// Negotiates the format with the source and the streams, allocates the
	// ring (slotCount slots of one write each) and starts the thread. An
	// audio source gets unitsPerWrite samples per write.
	virtual int32_t Start(roMediaBuffer* source, int32_t bytesPerWrite, int32_t unitsPerWrite,
		int32_t slotCount, const zRecord* options);
	// Ends the thread. A read still in flight is finished either way, so
	// the source never writes into memory the consumer gives up. With
	// drain, every tick pushed before (that read included) is written to
	// the streams on the calling thread.
	virtual void Stop(bool drain);
	virtual bool NeedsSample(int64_t time);
	// Copies the source into the next slot: 0, -1 when the ring is full
	// (the tick is dropped), or the source's read result.
	virtual int32_t PushSample(int64_t time, const mo_time_rec& tick);

	void SetErrorObserver(int32_t observerID) { fErrorObserver.store(observerID); }
	bool IsRunning() const { return fRunning.load(); }
	int32_t RetainOutput(moStream* stream);  // zerr_not_found for an unknown stream
	int32_t ReleaseOutput(moStream* stream);
	const moMediaRecord& Format() const { return fFormat; }
	// Gives a stream that joins a running consumer the consumer's format at
	// its timescale (and its own frame rate, when it was made with one).
	void ConfigureOutput(moStream* stream, int64_t timescale);
	// The most buffers any stream (active or not) keeps in flight, 0 when
	// none answers; the flag as the streams leave it, starting true.
	void GetMaxInFlightBuffers(int32_t* outCount, bool* outFlag);
	// Sums the output statistics of the active streams (those that answer
	// 0): roerr_consumer_no_outputs when there are no outputs at all.
	int32_t GetStatistics(roConsumerStatistics* outStatistics);

	int32_t Main(int32_t argc, const char** argv) override;

protected:
	using OutputList = std::vector<std::shared_ptr<roConsumerOutput>>;

	virtual int32_t AllocateBuffers(int32_t slotStride, int32_t bytesPerWrite, int32_t slotCount);
	virtual void WakeThread();
	void post_error(int32_t code, const zRecord& info);
	// Which entries a call may reach: writes only active ones, format and
	// buffer calls also those not retained yet.
	enum class Reach { kActive, kListed };
	// Holds the entry's stream for a call: false, nothing held, when the
	// entry is out of reach (inactive, or gone from the list).
	bool hold_output(roConsumerOutput& output, Reach reach, std::shared_lock<std::shared_mutex>* outHold);
	// A copy of the list, to call its streams without the outputs lock.
	OutputList copy_outputs();

	std::atomic<bool> fRunning{false};
	roMediaBuffer* fSource = nullptr;
	int32_t fBytesPerWrite = 0;
	int32_t fUnitsPerWrite = 0;
	int32_t fSlotCount = 0;
	moMediaRecord fFormat;
	OutputList fOutputs;  // guarded by fOutputsLock
	std::mutex fOutputsLock;

private:
	struct SlotTime {
		const uint8_t* slot = nullptr;
		int64_t time = 0;
	};
	struct PageFree {
		void operator()(uint8_t* pages) const;
	};

	int32_t negotiate_audio(int32_t bytesPerWrite);
	int32_t negotiate_video(const zRecord* options);
	int32_t read_step();
	void give_back_units();
	void commit_slot(uint8_t* slot);
	void finish_pending_read();
	bool frame_gate(const roConsumerOutput& output) const;
	bool lookup_time(const uint8_t* slot, int64_t* outTime);
	void write_slot(uint8_t* slot, int64_t time);
	int32_t write_to(roConsumerOutput& output, uint8_t* slot, int64_t time, zRecord& info);
	uint8_t* private_copy(uint8_t* slot);

	uint32_t fMediaType = 0;
	roSlotRing fRing;
	std::unique_ptr<zThread> fThread;
	int32_t fSlotStride = 0;
	OutputList fWriting;  // the consumer thread's snapshot, kept for its capacity
	std::vector<SlotTime> fSlotTimes;
	std::mutex fSlotTimeLock;
	int32_t fPendingRequest = -1;
	uint8_t* fPendingSlot = nullptr;
	std::atomic<int32_t> fErrorObserver{0};
	// A fresh copy of a video slot for each stream's write (consumer thread
	// only), page-aligned; only grows.
	std::unique_ptr<uint8_t, PageFree> fPrivateCopy;
	size_t fPrivateCopySize = 0;
};
