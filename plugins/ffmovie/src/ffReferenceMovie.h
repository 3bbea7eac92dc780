#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "moMovie.h"

class zRecord;

// Reference movies: small movie files that hold no media, only the RTSP
// addresses of live streams and the data rate each needs, so that a
// player picks the stream it can take. The file is one 'moov' atom
// holding a 'rmra' with one 'rmda' per stream: an 'rdrf' (a data
// reference of type 'url ', the address with its NUL) and an 'rmdr' (the
// data rate, in units of 10 bits per second), and for a single stream a
// 'udta' with the annotations. Written by temporary file and rename.

// The bytes of the movie for the streams; zerr_bad_argument for none, a
// missing or empty address, or a movie past the 32-bit atom sizes.
int32_t ffReferenceMovieBytes(const mo_reference_stream* streams, int32_t count, const zRecord* annotations,
	std::vector<uint8_t>& out);

// "moXIQuickTimeUtils" of the plug-in. Any thread; keeps no state.
class ffQuickTimeUtils : public moXIQuickTimeUtils {
public:
	int32_t WriteReferenceMovie(const char* path, const char* url, const zRecord* annotations,
		const moMediaRecord* video) override;
	int32_t WriteReferenceMovieForList(const char* path, const mo_reference_stream* streams, int32_t count) override;
};
