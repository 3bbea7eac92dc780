#pragma once
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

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

// What the movie knows of one of its tracks, read once when the file is
// opened and copied into each read stream. Times are in the stream's
// units: timescale per second, counted from origin (the stream's first
// time stamp), which is media time 0.
struct ffTrackInfo {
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
// The media record of a track: 'mseq', 'mkeq', 'tmsc', 'dura', then
// 'type' with 'mwid', 'mhei', 'mcol', 'mfps' or 'mcha', 'mbps', 'msmr'.
void ffFillRecord(const ffTrackInfo& track, moMediaRecord& record);

// Our time (timescale units from the origin) as a time stamp of the
// stream, and back.
int64_t ffToStreamTime(const ffTrackInfo& track, int64_t time);
int64_t ffFromStreamTime(const ffTrackInfo& track, int64_t pts);
