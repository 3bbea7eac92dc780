#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "roFrameRateMeter.h"
#include "roMediaConsumer.h"

class moStreamBuffer;
class moStreamBufferGroup;
class roPixelConverter;

// The consumer of video outputs. On each tick that some active stream needs
// (a frame boundary of its rate between the last handled tick and this
// one) it reads the program once into a pooled frame buffer and queues one
// job per such stream; workers (the "consumer" thread and "video worker
// thread"s, one per child of the options record, at most one per
// processor) convert the frame to the stream's size and write it. Where
// the source reads at other sizes too (SelectReadSize), each stream size
// its outputs had at Start is read from the program at that size, once a
// tick, so that no output gets a picture scaled from another's.
//
// A source that reads asynchronously keeps as many reads in flight as the
// frame buffers allow, less one for each read size; each is finished, in
// order, on a later tick. Only the ticker calls NeedsSample and PushSample. Stop finishes the
// reads in flight; with drain it also writes their frames and every job
// still queued on the calling thread.
//
// Each stream is written by one worker only, fixed when the stream is
// added (or at Start), so its frames reach it in order.
class roVideoConsumer : public roMediaConsumer {
public:
	roVideoConsumer();
	~roVideoConsumer() override;

	int32_t AddOutput(moStream* stream, int32_t durationPerSample, int32_t timeBase,
		int32_t timescale) override;
	int32_t GetFrameRate(moStream* stream, float* outFramesPerSecond) override;
	int32_t Start(roMediaBuffer* source, int32_t bytesPerWrite, int32_t unitsPerWrite,
		int32_t slotCount, const zRecord* options) override;
	void Stop(bool drain) override;
	bool NeedsSample(int64_t time) override;
	// 0 also for a dropped or skipped tick; roerr_video_no_buffers before
	// Start, roerr_video_too_many_buffers, roerr_video_cannot_grow, or
	// roerr_video_no_read_job when an asynchronous read cannot be kept.
	int32_t PushSample(int64_t time, const mo_time_rec& tick) override;
	int32_t Main(int32_t argc, const char** argv) override;

	int32_t WorkerCount() const { return int32_t(fWorkers.size()); }
	int32_t BusyDrops() const { return fBusyDrops; }
	int64_t SkippedTicks() const { return fSkippedTicks; }

protected:
	int32_t AllocateBuffers(int32_t slotStride, int32_t bytesPerWrite, int32_t slotCount) override;
	void WakeThread() override;

private:
	struct Job {
		std::shared_ptr<roConsumerOutput> output;
		moStreamBuffer* buffer = nullptr;  // holds one writing reference
		int64_t timeStamp = 0;
		size_t readIndex = 0;  // the buffer's format in fReadFormats
	};
	// A frame the source is still reading into its buffer.
	struct PendingRead {
		moStreamBuffer* buffer = nullptr;
		int32_t request = 0;
		int64_t time = 0;
		int64_t previousTime = -1;
		size_t readIndex = 0;
	};
	struct Worker;
	struct Conversion;

	bool crosses_frame_locked(const roConsumerOutput& output, int64_t time,
		int64_t previousTime) const;
	void choose_read_sizes();
	size_t read_index_of(const roConsumerOutput& output) const;
	std::vector<size_t> reads_for_locked(int64_t time, int64_t previousTime) const;
	int32_t take_buffer(moStreamBuffer** outBuffer);
	int32_t read_frame(moStreamBuffer* buffer, int64_t time, size_t readIndex);
	void finish_oldest_read(bool dispatchFrame);
	void dispatch(moStreamBuffer* buffer, int64_t time, int64_t previousTime, size_t readIndex);
	bool take_job(Worker& worker, Job* outJob);
	void run_job(Job& job);
	int32_t convert_and_write(Job& job, zRecord& info);
	int32_t converted_copy(const moMediaRecord& format, const moMediaRecord& read, moStreamBuffer** inOutBuffer);
	int32_t run_worker(Worker& worker);
	size_t queued_jobs();

	roFrameRateMeter fMeter;
	std::unique_ptr<moStreamBufferGroup> fFrameBuffers;
	std::vector<std::unique_ptr<Worker>> fWorkers;
	std::mutex fJobLock;  // guards every worker's queue
	std::vector<std::unique_ptr<Conversion>> fConversions;  // guarded by fConversionsLock
	std::mutex fConversionsLock;
	// The formats the program is read in: the negotiated one first, then
	// the other stream sizes the source reads at. Set by Start, before any
	// tick; only read after.
	std::vector<moMediaRecord> fReadFormats;
	std::vector<PendingRead> fPendingReads;  // oldest first; ticker only
	size_t fMostPendingReads = 0;            // one per buffer the group can hold
	bool fAsynchronous = false;              // cleared for good when a read cannot start
	int64_t fPreviousTime = -1;
	int64_t fFramesTaken = 0;
	int64_t fReadsTaken = 0;  // one a frame, or more with several read sizes
	int64_t fFirstBusyDrop = -1;  // frames taken when a tick was first dropped
	int32_t fBusyDrops = 0;
	int64_t fSkippedTicks = 0;
};
