#pragma once
#include <cstdint>

#include "moMovie.h"

class zRecord;

// "moXIQuickTimeUtils" of the plug-in. Any thread; keeps no state.
class ffQuickTimeUtils : public moXIQuickTimeUtils {
public:
	int32_t WriteReferenceMovie(const char* path, const char* url, const zRecord* annotations,
		const moMediaRecord* video) override;
	int32_t WriteReferenceMovieForList(const char* path, const mo_reference_stream* streams, int32_t count) override;
};
