#pragma once
#include <cstdint>

#include "ffFormat.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// Decodes one stream of a demuxer it does not own, frame after frame,
// and moves the demuxer to a time. The other streams of the demuxer are
// discarded, so each reader pays only for its own. Damaged packets are
// skipped as long as good ones follow; a read error ends the input, so a
// truncated file gives the frames it holds. One thread at a time.
class ffDecoder {
public:
	ffDecoder(AVFormatContext* demuxer, const ffTrackInfo& track);
	~ffDecoder();
	ffDecoder(const ffDecoder&) = delete;
	ffDecoder& operator=(const ffDecoder&) = delete;

	// The next frame into frame: 0; zerr_end_of_stream after the last;
	// the decoder's failure.
	int32_t Next(AVFrame* frame);
	// The demuxer to the last key frame at or before pts (the stream's
	// time base) and the decoder emptied: 0 or the demuxer's failure.
	int32_t Seek(int64_t pts);
	// Frees the decoder; the next call makes it again. The position is
	// lost: the caller seeks before reading on.
	void Close();
	// The frame's time stamp in the stream's time base (the last one
	// seen when it has none).
	int64_t FrameTime(const AVFrame* frame);
	// The time stamp of the key frame the demuxer's index holds at or
	// before pts; INT64_MIN when the index knows none.
	int64_t KeyFrameBefore(int64_t pts) const;

	const ffTrackInfo& Track() const { return fTrack; }

private:
	int32_t open();

	AVFormatContext* const fDemuxer;  // not owned
	const ffTrackInfo fTrack;
	AVCodecContext* fCodec = nullptr;  // owned; null while closed
	AVPacket* fPacket = nullptr;       // owned
	bool fInputDone = false;           // the end was sent to the decoder
	int64_t fLastTime = 0;
};
