#pragma once
#include <cstdint>
#include <vector>

#include "ffDecoder.h"

struct AVAudioFifo;
struct SwrContext;

// The samples of an audio track, converted to the caller's rate, channel
// count and sample format, numbered as a decode from the start gives them.
// Converted samples wait in a queue whose head is the next output sample:
// reading on where the last read ended takes them from there and never
// seeks the demuxer, so passes join with no gap and no repeat. One thread
// at a time.
class ffAudioReader {
public:
	struct Layout {
		int32_t sampleRate = 44100;
		int32_t channels = 2;
		int32_t bitsPerSample = 32;  // 32: float; 16: signed integer
	};

	ffAudioReader(AVFormatContext* demuxer, const ffTrackInfo& track);
	~ffAudioReader();
	ffAudioReader(const ffAudioReader&) = delete;
	ffAudioReader& operator=(const ffAudioReader&) = delete;

	static bool CanConvertTo(const Layout& layout);

	// Sets the output; the queue starts again at the next read. 0 or
	// zerr_unsupported_format.
	int32_t SetLayout(const Layout& layout);
	// Reads up to count interleaved frames of output samples, starting at
	// output sample position at, into destination: 0 and *got frames (fewer
	// at the end of the track); zerr_end_of_stream when none is left.
	int32_t Read(int64_t at, int32_t count, uint8_t* destination, int32_t* got);
	// The output position the next read continues from.
	int64_t NextPosition() const { return fQueueStart; }
	void Sleep();  // frees the decoder, the converter and the queue

private:
	int32_t begin(int64_t at);
	int64_t seek_start(int64_t at) const;
	int32_t seek(int64_t at);
	void restart_queue(int64_t at);
	int64_t frame_position(const AVFrame* frame);
	int64_t on_frame_step(int64_t samples) const;
	int32_t fill(int32_t count);
	int32_t convert(const AVFrame* frame);
	int32_t drain_converter();
	int32_t push(const uint8_t** input, int count);
	int32_t ensure_converter(const AVFrame* frame);

	ffDecoder fDecoder;
	Layout fLayout;
	AVFrame* fFrame = nullptr;      // owned; scratch for the decoder
	SwrContext* fConverter = nullptr;  // owned
	int fConverterRate = 0;         // the input the converter was made for
	int fConverterChannels = 0;
	int fConverterFormat = -1;
	AVAudioFifo* fQueue = nullptr;  // owned; converted samples
	std::vector<uint8_t> fScratch;  // one conversion's output
	int64_t fQueueStart = -1;       // output position of the queue's head; -1: unknown
	int64_t fDropBefore = INT64_MIN;  // after a seek, input samples before this are dropped
	bool fInputEnded = false;       // the decoder gave its last frame, the converter was drained
	// Input sample n is the nth the decoder keeps from the start of the
	// stream: the first frame's stamp and the samples the codec drops
	// there (priming, pre-skip) place every later frame. Learnt from the
	// first read, where the demuxer stands at the start.
	bool fAtStart = true;           // nothing read since the demuxer opened
	int64_t fFirstTime = 0;         // the first frame's stamp, stream time base
	int64_t fLeadIn = 0;            // samples dropped from the start of the stream
};
