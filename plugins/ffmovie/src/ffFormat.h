#pragma once
#include <cstdint>
#include <vector>

#include "mgTrackInfo.h"

class moMediaRecord;
struct AVFormatContext;

// The format this plug-in gives the application: the name stored presets
// and the start-up check look for.
constexpr uint32_t kFfFormatID = 2;
constexpr const char* kFfFormatName = "QuickTime";

// Result codes of the plug-in besides the foundation's and the media
// library's; the application turns the first into its "cannot open the
// video codec" alert.
constexpr int32_t fferr_no_video_decoder = -1007;
constexpr int32_t fferr_access_denied = -1006;
constexpr int32_t fferr_file_failed = -1001;  // any other failure of the file itself

// An FFmpeg error as a result code of ours; 0 for a value of 0 or more.
int32_t ffResult(int averror);

// What the movie knows of one of its tracks, copied into each read stream.
using ffTrackInfo = mgTrackInfo;

// A chapter of the file, in units of timescale per second.
struct ffMarker {
	int64_t start = 0;
	int64_t end = 0;
	int64_t timescale = 0;
};

// The usable video and audio tracks of an open file, in stream order
// (cover pictures and other kinds left out), each checked: 0; moerr_bad_size
// for dimensions, rates or channel counts beyond the limits;
// fferr_no_video_decoder for a video track nothing decodes. Video frames
// are counted from the packets (ffCountFrames), which moves the demuxer.
int32_t ffDescribeTracks(AVFormatContext* context, std::vector<ffTrackInfo>* outTracks);
// The file's chapters.
std::vector<ffMarker> ffDescribeChapters(const AVFormatContext* context);
// Our time (timescale units from the origin) as a time stamp of the
// stream, and back.
int64_t ffToStreamTime(const ffTrackInfo& track, int64_t time);
int64_t ffFromStreamTime(const ffTrackInfo& track, int64_t pts);
