#pragma once
#include <cstdint>
#include <vector>

#include "moMovie.h"

class zRecord;

// Small movie files that hold no media of their own, written atom by atom.
//
// Reference movies hold only the RTSP addresses of live streams and the
// data rate each needs, so that a player picks the stream it can take: one
// 'moov' atom holding a 'rmra' with one 'rmda' per stream, an 'rdrf' (a
// data reference of type 'url ', the address with its NUL) and an 'rmdr'
// (the data rate, in units of 10 bits per second), and for a single stream
// a 'udta' with the annotations.

// The bytes of the reference movie; zerr_bad_argument for no streams, a
// missing or empty address, or a movie past the 32-bit atom sizes.
int32_t mgReferenceMovieBytes(const mo_reference_stream* streams, int32_t count, const zRecord* annotations,
	std::vector<uint8_t>& out);

// A location movie plays one RTSP stream: a movie whose one track of media
// type 'strm' (time scale 600, as long as a track can be) holds a single
// sample, the address with its NUL, described as 'rtsp'. The track takes
// the video's size (none without a video record); the movie's user data
// says 'play' at once, and carries the annotations when given.
//
// The bytes of the movie: 'ftyp', 'mdat' with the address, 'moov'.
// zerr_bad_argument for a missing or empty address; mgerr_sample_not_added
// for one past the 32-bit atom sizes or annotations past 65535 bytes.
int32_t mgLocationMovieBytes(const char* url, const zRecord* annotations, const zRecord* video,
	std::vector<uint8_t>& out);
