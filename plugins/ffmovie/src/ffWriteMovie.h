#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffEncodeQueue.h"
#include "ffEncoder.h"
#include "ffFormat.h"
#include "ffNetOutput.h"
#include "moBaseWriteMovie.h"
#include "moEncodedPreview.h"
#include "moMediaRecord.h"

class ffWriteSink;
class zRecord;

// A movie being written: one encoder per write stream, run on the movie's
// encoder thread (ffEncodeQueue) in the order the streams were written,
// the packets going to the movie file of its disk output, to each of its
// network outputs (RTMP, RTSP announce, RTP, the built-in server), each
// on its own connection and thread, and to its encoded preview. Network outputs are told apart by their unique
// ID, or else by where they send: starting one that runs replaces it,
// stopping one stops only that one. A network output connects before the
// movie's write lock is taken (PrepareOutput) and is swapped in under it.
// The service's own publishing answers zerr_not_implemented. Answers "moXINetworkPush" and
// "moXIEncodedPreviewSource".
//
// An output (the encoded preview too) starts and stops between two
// samples as the streams gave them: starting or stopping one first waits
// until the encoder thread has done every sample written before, so that
// a file holds what was written while it was open, and every sample of it.
class ffWriteMovie : public moBaseWriteMovie, public moXINetworkPush, public moXIEncodedPreviewSource {
public:
	ffWriteMovie();

	// Whether the output is one this format writes and every enabled track
	// among its children (when it has any) has an encoder.
	static bool IsOutputSupported(const zRecord& output);

	int32_t CreateWriteStream(moMediaRecord& format, moStream** out) override;
	int32_t BeginWriting(const zRecord* settings) override;
	// Encodes every sample written, flushes every encoder, stops the
	// network outputs and the preview, and finishes the file. The first
	// failure no write has returned yet, else the file's.
	int32_t FinishWriting() override;
	int32_t TrackCount() override;
	void GetTrackFormat(int32_t index, moMediaRecord* format) override;
	uint32_t FormatID() override { return kFfFormatID; }
	const char* FormatName() override { return kFfFormatName; }
	void SetOption(int32_t) override {}
	// The base keeps one output record per type: a network output still
	// runs, and is stopped, after another one took that record with it.
	int32_t UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
		mo_output_update kind) override;
	bool IsOutputActive(int32_t type) override;
	int32_t StartOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result) override;
	int32_t StopOutput(const moOutputAccessor& requested, moOutputAccessor& stored, zRecord& result) override;
	int32_t PrepareOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result) override;
	void CancelPreparing(const moOutputAccessor& output) override;

	int32_t GetSessionDescription(zString& text) override;
	int32_t SetEncodedPreview(moXIEncodedPreviewCallback* callback) override;

	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override;
	int32_t Release() override;

private:
	struct Connecting {
		ffConnectLimit* limit;
		std::string destination;
	};
	struct Prepared {
		const zRecord* record;  // the output record it was made for
		std::unique_ptr<ffNetOutput> output;
	};

	// Encodes what was written, ends the encoder thread, and finishes the
	// file.
	~ffWriteMovie() override;

	// Connects the output within its 'mtmO', cut short by CancelPreparing.
	int32_t connect(const moOutputAccessor& output, zRecord& result, std::unique_ptr<ffNetOutput>* out);
	bool has_output_record(int32_t type);

	const std::shared_ptr<ffWriteSink> fSink;
	const std::shared_ptr<ffEncodeQueue> fQueue;
	std::mutex fTracksLock;
	std::vector<moStream*> fTracks;  // guarded by fTracksLock; one reference each
	std::mutex fPrepareLock;
	std::vector<Connecting> fConnecting;  // guarded by fPrepareLock
	std::vector<Prepared> fPrepared;      // guarded by fPrepareLock
};

// One track being written. WriteSample converts a picture for the
// encoder (or copies the sound) and queues it on the movie's encoder
// thread, which encodes it and hands the packets to the sink; the
// caller's buffer is free when it returns. When the encoder is more than
// the stream's limit behind, WriteSample waits for it. A failure of the
// encoder or of an output comes back from the next WriteSample, or from
// the movie's FinishWriting. The consumers offer '2vuy' or 'rgb ' at the
// track's size, and audio as interleaved float or 16-bit. WriteSample may
// come from one consumer thread at a time.
class ffWriteStream : public moStream {
public:
	static int32_t Create(const std::shared_ptr<ffWriteSink>& sink, const std::shared_ptr<ffEncodeQueue>& queue,
		const moMediaRecord& format, ffWriteStream** out);

	int64_t Timescale() const override { return fTimescale; }
	int32_t SetFormat(const moMediaRecord& format) override;
	int32_t CanOutputFormat(moMediaRecord& format, bool exact) const override;
	// 0 once the sample is queued, else its refusal; or an earlier sample's
	// failure (this one is queued all the same), naming the network output
	// that dropped in "network_unique_id" of extra.
	int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count, int64_t duration,
		zRecord& extra) override;
	using moStream::WriteSample;
	// The stream keeps no buffer after a write returns.
	int32_t GetInFlightWriteBufferCount(int32_t* count, bool* flag) override;
	moMediaRecord* CurrentFormat() override { return &fCurrentFormat; }
	moMediaRecord* CreationFormat() override { return &fCreationFormat; }
	// Samples encoded and the bytes they made, so far; the packets the
	// network output has dropped.
	int32_t GetLastStatistics(mo_perf_stats& stats) const override;
	// The bytes that went out and their bit rate over the time written.
	int32_t GetOutputStatistics(mo_output_statistics& stats) override;
	// True for the transient network failures a restart may cure.
	bool OutputDoesAutoReconnectOnError(int32_t result) const override;
	// Queues the flush of the encoder, behind every sample written.
	int32_t QueueFlush();
	// The oldest failure no write has returned yet, taken; 0 for none.
	int32_t TakeFailure(zRecord* extra);

private:
	struct Failure {
		int32_t result;
		uint32_t output;  // the network output that failed; 0 for any other failure
	};
	// Interleaved samples as written, and their format.
	struct Sound {
		std::vector<uint8_t> samples;
		int32_t frames = 0;
		int32_t rate = 0;
		int32_t channels = 0;
		int32_t bits = 0;
	};

	ffWriteStream(const std::shared_ptr<ffWriteSink>& sink, const std::shared_ptr<ffEncodeQueue>& queue,
		const moMediaRecord& format);
	~ffWriteStream() override = default;

	int32_t queue_picture(const uint8_t* data, uint32_t size, int64_t time, int64_t duration);
	int32_t queue_sound(const uint8_t* data, uint32_t size, int64_t time);
	// On the encoder thread.
	void encode_picture(ffEncoder::Picture& picture, int64_t time);
	void encode_sound(const Sound& sound, int64_t time);
	void finish(int32_t result, uint32_t failedOutput, int64_t samples, int64_t time);
	int32_t write_packet(AVPacket* packet, uint32_t* failedOutput);

	const std::shared_ptr<ffWriteSink> fSink;
	const std::shared_ptr<ffEncodeQueue> fQueue;
	moMediaRecord fCreationFormat;
	int64_t fTimescale = 600;
	int32_t fSinkIndex = -1;
	int32_t fLane = -1;
	std::mutex fFormatLock;
	moMediaRecord fCurrentFormat;  // guarded by fFormatLock
	// Held across a conversion and its push, so that samples reach the
	// queue in the order they were converted.
	std::mutex fWriteLock;
	// ConvertPicture under fWriteLock; the rest on the encoder thread only.
	ffEncoder fEncoder;

	std::mutex fFailureLock;
	std::vector<Failure> fFailures;  // guarded by fFailureLock; a network output's once, one other at most

	std::atomic<int64_t> fSamplesWritten{0};
	std::atomic<int64_t> fBytesWritten{0};
	std::atomic<int64_t> fLastTime{0};  // of the last sample, timescale units
};
