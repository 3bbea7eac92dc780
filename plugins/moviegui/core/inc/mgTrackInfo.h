#pragma once
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// What a movie file knows of one of its tracks, read once when the file is
// opened. Times are in the stream's units: timescale per second, counted
// from origin (the stream's first time stamp), which is media time 0.
struct mgTrackInfo {
	int32_t streamIndex = -1;
	uint32_t type = 0;  // kMoTypeVideo or kMoTypeAudio
	AVRational timeBase{0, 1};
	int64_t timescale = 0;  // the time base's denominator
	int64_t origin = 0;     // in time-base units
	int64_t duration = 0;   // in timescale units
	bool keyFramesOnly = true;
	// Video.
	int64_t frameCount = 0;
	AVRational frameRate{0, 1};
	bool still = false;  // one frame: a picture, not a sequence
	int32_t width = 0;
	int32_t height = 0;
	bool hasAlpha = false;
	bool isRGB = false;
	// Audio.
	int32_t sampleRate = 0;
	int32_t channels = 0;
	int32_t bitsPerSample = 0;
	int32_t prerollSamples = 0;  // decoded before a seek's time, to start the decoder
	// Every frame starts a whole number of these samples after the first
	// (Opus: 2.5 ms; a codec of fixed frame length: that length); 0 when
	// frames vary freely.
	int32_t frameStep = 0;
};
