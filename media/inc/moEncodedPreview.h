#pragma once
#include <cstdint>

#include "xIUnknown.h"

class moMediaRecord;

constexpr const char* kmoXIEncodedPreviewCallback = "moXIEncodedPreviewCallback";
constexpr const char* kmoXIEncodedPreviewSource = "moXIEncodedPreviewSource";

// What an encoder hands the frames it produced to, found on the output
// view it reads from. Called on the encoder's threads.
class moXIEncodedPreviewCallback : public xIUnknown {
public:
	// 0 for '2vuy', 'rgb ' and 'yuvs'; -1 otherwise.
	virtual int32_t AcceptsFormat(const moMediaRecord& format) = 0;
	virtual int32_t Frame(const void* pixels, int32_t length, const moMediaRecord& format, int32_t tagLow,
		int32_t tagHigh) = 0;
	// 1 announces the format (required) and sets up; 2 encoding started; 3
	// stopped. 0 when done, -1 otherwise.
	virtual int32_t SetState(int32_t state, const moMediaRecord* format) = 0;
};

// What a writing movie answers to show its encoded video on an output
// view: the caller finds the view's "moXIEncodedPreviewCallback" and hands
// it over; the movie decodes what its encoder made and gives the callback
// every picture, from the next key frame on, until another callback (or
// none) replaces it or writing finishes. The movie holds a reference to the
// callback meanwhile. Any thread but the writers'.
class moXIEncodedPreviewSource : public xIUnknown {
public:
	// 0; null stops the preview. zerr_bad_state for a movie without a
	// video track; the callback's refusal of the movie's picture format.
	virtual int32_t SetEncodedPreview(moXIEncodedPreviewCallback* callback) = 0;
};
