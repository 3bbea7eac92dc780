#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ffFormat.h"
#include "moMovie.h"

// A movie file opened for reading: what its tracks and chapters are, read
// once when it opens. Each read stream opens the file again for itself.
// Everything it holds is fixed after Load, so any thread may ask.
class ffReadMovie : public moMovie {
public:
	// 0 and a movie with one reference for the caller;
	// moerr_not_this_format when no demuxer takes the file or it has no
	// video or audio track; fferr_no_video_decoder; the file's error.
	static int32_t Load(const char* path, moMovie** out);

	int32_t TrackCount() override { return int32_t(fTracks.size()); }
	void GetTrackFormat(int32_t index, moMediaRecord* format) override;
	uint32_t FormatID() override { return kFfFormatID; }
	const char* FormatName() override { return kFfFormatName; }
	void SetOption(int32_t) override {}
	int32_t CreateReadStream(uint32_t index, moStream** out) override;
	// "url", and 'mvid', 'maut', 'mvit' where a count is at least 1.
	int32_t Describe(zRecord& record) override;

private:
	ffReadMovie(const char* path, std::vector<ffTrackInfo> tracks, std::vector<ffMarker> markers);
	~ffReadMovie() override = default;

	const std::string fPath;
	const std::vector<ffTrackInfo> fTracks;
	const std::vector<ffMarker> fMarkers;
};
