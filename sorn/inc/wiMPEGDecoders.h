#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "moMediaRecord.h"

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
class wiSinkHolder;

// The HDV video decoder: MPEG-2 pictures of PES packets decoded with
// libavcodec (at full, half or quarter size by the capture quality) and
// converted into the sink's '2vuy' buffer. Sheds load by the depth of the
// queue behind it: 26 or more waiting keeps only key frames, 8 or more
// skips B frames. Nothing is decoded before the first sequence header.
// Process belongs to the decode thread; DeviceClosing may come from any
// thread (the decoder lock guards the context).
class wiMPEGVideoDecoder {
public:
	struct Counts {
		int64_t delivered = 0;
		int64_t dropped = 0;
		int64_t skippedB = 0;   // pictures decoded with B frames skipped
		int64_t skippedBP = 0;  // with all but key frames skipped
	};
	using QueueDepth = int32_t (*)(void* context);

	explicit wiMPEGVideoDecoder(wiSinkHolder& sink);
	~wiMPEGVideoDecoder();

	// Quality 0, 1 or 2 (quarter, half, full size) and line blending.
	void SetQuality(int32_t quality, bool deinterlace);
	// One PES packet with the depth of the queue behind it; queueDepth is
	// asked again while a refused picture is retried. An empty packet
	// ends the stream: the pictures still held are delivered.
	void Process(const uint8_t* pes, int32_t length, int32_t depth, QueueDepth queueDepth,
		void* context);
	void DeviceClosing();
	Counts GetCounts() const;

private:
	int32_t build_context_locked(int32_t quality, bool forced);
	void drain_locked(QueueDepth queueDepth, void* context);
	void deliver_locked(AVFrame* frame, QueueDepth queueDepth, void* context);
	int32_t deliver_once_locked(AVFrame* frame);

	wiSinkHolder& fSink;
	mutable std::recursive_mutex fLock;  // the decoder lock
	AVCodecContext* fContext = nullptr;  // guarded by fLock
	AVFrame* fFrame = nullptr;
	AVPacket* fPacket = nullptr;
	int32_t fQuality = 2;
	int32_t fWantedQuality = 2;
	bool fDeinterlace = false;
	bool fSequenceHeader = false;        // guarded by fLock
	moMediaRecord fFormat;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	uint8_t* fLine = nullptr;            // the blend's line buffer
	Counts fCounts;                      // guarded by fLock
};

// The HDV audio decoder: MPEG-1 layer II to 48 kHz 16-bit stereo through
// libswresample, whatever rate and layout the stream carries, delivered
// as Tick with a running sample position. One thread.
class wiMPEGAudioDecoder {
public:
	explicit wiMPEGAudioDecoder(wiSinkHolder& sink);
	~wiMPEGAudioDecoder();
	int32_t Initialize();  // 0, or -1 without a decoder
	void Process(const uint8_t* pes, int32_t length);
	int64_t Samples() const { return fPosition; }

private:
	void decode(const uint8_t* data, int32_t length);
	void deliver(AVFrame* frame);

	wiSinkHolder& fSink;
	AVCodecParserContext* fParser = nullptr;
	AVCodecContext* fContext = nullptr;
	AVFrame* fFrame = nullptr;
	AVPacket* fPacket = nullptr;
	SwrContext* fResampler = nullptr;
	int32_t fResamplerRate = 0;
	int32_t fResamplerFormat = -1;
	int32_t fResamplerChannels = 0;
	uint8_t* fOutput = nullptr;
	int32_t fOutputFrames = 0;
	moMediaRecord fFormat;
	int64_t fPosition = 0;
};

// The PES header's length within the packet (9 + its header-data length),
// or -1 when the packet is shorter than that or no PES.
int32_t wiPESHeaderLength(const uint8_t* pes, int32_t length);
// The 33-bit PTS when the header has one, read only within length.
bool wiPESGetPTS(const uint8_t* pes, int32_t length, int64_t* outPTS);
