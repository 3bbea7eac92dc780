#pragma once
#include <cstdint>

#include "ffDecoder.h"
#include "zScale.h"

struct AVFrame;
struct SwsContext;

// The picture of a video track at a time, converted into the caller's
// buffer: it keeps the frame on screen and the one after it, so reading
// on in time decodes forward and seeks only backwards or past a key
// frame. One thread at a time.
class ffVideoReader {
public:
	// How the caller wants its pictures: colour space, size in pixels and
	// bytes per row.
	struct Layout {
		uint32_t colourSpace = 0;
		int32_t width = 0;
		int32_t height = 0;
		int64_t bytesPerRow = 0;
	};

	ffVideoReader(AVFormatContext* demuxer, const ffTrackInfo& track);
	~ffVideoReader();
	ffVideoReader(const ffVideoReader&) = delete;
	ffVideoReader& operator=(const ffVideoReader&) = delete;

	// The colour spaces Read converts into ('rgb ' and 'rgba' are B, G,
	// R, A bytes; 'RGBA' R, G, B, A; '2vuy' and 'yuvs' 4:2:2).
	static bool CanConvertTo(uint32_t colourSpace);
	// The bytes of one row's pixels; 0 for an unknown colour space.
	static int64_t MinBytesPerRow(uint32_t colourSpace, int32_t width);

	// Converts the frame on screen at time (timescale units) into
	// destination, which has room for layout.height rows of
	// layout.bytesPerRow; nothing past them is written. quick takes the key frame a seek lands on.
	// 0; zerr_end_of_stream when no frame is left; a decoder failure.
	int32_t Read(int64_t time, bool quick, const Layout& layout, uint8_t* destination);
	void Sleep();  // frees the decoder, its frames and the converter

private:
	int32_t find_frame(int64_t pts, bool quick);
	bool should_seek(int64_t pts) const;
	int32_t convert(const Layout& layout, uint8_t* destination);
	int32_t make_scaler(const AVFrame* frame, const Layout& layout);
	void set_colour_details(const AVFrame* frame);
	bool can_convert_in_place(const AVFrame* frame, const Layout& layout) const;
	int32_t convert_in_place(const Layout& layout, uint8_t* destination);
	void forget_frames();

	ffDecoder fDecoder;
	AVFrame* fCurrent = nullptr;  // owned; the frame on screen, when fHasCurrent
	AVFrame* fNext = nullptr;     // owned; the frame after it, when fHasNext
	bool fHasCurrent = false;
	bool fHasNext = false;
	bool fSought = false;         // the decoder's position is known
	bool fAtStart = true;         // nothing read since the demuxer opened
	int64_t fCurrentTime = 0;     // fCurrent's stamp, stream time base
	// The sizes and pixel formats the converter was made for.
	struct Shapes {
		int32_t sourceWidth = 0;
		int32_t sourceHeight = 0;
		int sourceFormat = -1;
		int32_t width = 0;
		int32_t height = 0;
		int format = -1;
		bool operator==(const Shapes&) const = default;
	};

	SwsContext* fScaler = nullptr;  // owned; kept while the shapes stay
	Shapes fShapes;
	AVFrame* fTarget = nullptr;     // owned; the caller's buffer while converting
	zScaleScratch fScratch;         // what libswscale reads and writes past
};
