#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffEncoder.h"
#include "ffFormat.h"
#include "ffNetOutput.h"
#include "moBaseWriteMovie.h"
#include "moEncodedPreview.h"
#include "moMediaRecord.h"

class ffWriteSink;

// A movie being written: one encoder per write stream, the packets going
// to the movie file of its disk output, to each of its network outputs
// (RTMP, RTSP announce, RTP, the built-in server), each on its own
// connection and thread, and
// to its encoded preview. Network outputs are told apart by their unique
// ID, or else by where they send: starting one that runs replaces it,
// stopping one stops only that one. A network output connects before the
// movie's write lock is taken (PrepareOutput) and is swapped in under it.
// The service's own publishing answers zerr_not_implemented. Answers "moXINetworkPush" and
// "moXIEncodedPreviewSource".
class ffWriteMovie : public moBaseWriteMovie, public moXINetworkPush, public moXIEncodedPreviewSource {
public:
	ffWriteMovie();

	// Whether the output is one this format writes and every enabled track
	// among its children (when it has any) has an encoder.
	static bool IsOutputSupported(const zRecord& output);

	int32_t CreateWriteStream(moMediaRecord& format, moStream** out) override;
	int32_t BeginWriting(const zRecord* settings) override;
	// Flushes every encoder, stops the network outputs and the preview, and
	// finishes the file.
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

	~ffWriteMovie() override;

	// Connects the output within its 'mtmO', cut short by CancelPreparing.
	int32_t connect(const moOutputAccessor& output, zRecord& result, std::unique_ptr<ffNetOutput>* out);
	bool has_output_record(int32_t type);

	const std::shared_ptr<ffWriteSink> fSink;
	std::mutex fTracksLock;
	std::vector<moStream*> fTracks;  // guarded by fTracksLock; one reference each
	std::mutex fPrepareLock;
	std::vector<Connecting> fConnecting;  // guarded by fPrepareLock
	std::vector<Prepared> fPrepared;      // guarded by fPrepareLock
};

// One track being written: its samples converted and encoded in the
// order WriteSample gives them. The consumers offer '2vuy' or 'rgb ' at
// the track's size, and audio as interleaved float or 16-bit. WriteSample
// may come from one consumer thread at a time.
class ffWriteStream : public moStream {
public:
	static int32_t Create(const std::shared_ptr<ffWriteSink>& sink, const moMediaRecord& format,
		ffWriteStream** out);

	int64_t Timescale() const override { return fTimescale; }
	int32_t SetFormat(const moMediaRecord& format) override;
	int32_t CanOutputFormat(moMediaRecord& format, bool exact) const override;
	int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count, int64_t duration,
		zRecord& extra) override;
	using moStream::WriteSample;
	// The stream keeps no buffer after a write returns.
	int32_t GetInFlightWriteBufferCount(int32_t* count, bool* flag) override;
	moMediaRecord* CurrentFormat() override { return &fCurrentFormat; }
	moMediaRecord* CreationFormat() override { return &fCreationFormat; }
	// Samples written and the bytes they made, so far; the packets the
	// network output has dropped.
	int32_t GetLastStatistics(mo_perf_stats& stats) const override;
	// The bytes that went out and their bit rate over the time written.
	int32_t GetOutputStatistics(mo_output_statistics& stats) override;
	// True for the transient network failures a restart may cure.
	bool OutputDoesAutoReconnectOnError(int32_t result) const override;
	int32_t Flush();

private:
	ffWriteStream(const std::shared_ptr<ffWriteSink>& sink, const moMediaRecord& format);
	~ffWriteStream() override = default;

	const std::shared_ptr<ffWriteSink> fSink;
	moMediaRecord fCreationFormat;
	moMediaRecord fCurrentFormat;
	int64_t fTimescale = 600;
	std::mutex fLock;
	ffEncoder fEncoder;       // guarded by fLock
	int32_t fSinkIndex = -1;
	int32_t write_packet(AVPacket* packet, uint32_t* failedOutput);

	std::atomic<int64_t> fSamplesWritten{0};
	std::atomic<int64_t> fBytesWritten{0};
	std::atomic<int64_t> fLastTime{0};  // of the last sample, timescale units
};
