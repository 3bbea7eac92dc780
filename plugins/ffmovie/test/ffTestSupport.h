#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class moMovie;
class moStream;
class zRecord;
template <class T>
class xRef;

// Helpers of the movie-format tests. The real plug-in is loaded from the
// build tree's PlugIns folder and handed to the format registry once per
// process, as the application's start-up does. Media are made by the
// ffmpeg program into a folder of this process's own, each the first time
// a test asks for it.

void ffLoadPlugins();
// The path of a made fixture: "h264.mov", "mpeg4.mp4", "twovideo.mov",
// "chapters.mov", "still.png", "still.jpg", "tone.wav", "ffv1.mov",
// "aac.mov", "novideodecoder.mov", "notmedia.txt", "datasonly.txt";
// "fragmented.mov" and "fragmentedpcm.mov", movies written in fragments as
// a recording is, and "plain.mov" and "plainpcm.mov", the same media
// written in one piece.
std::string ffFixture(const std::string& name);
std::string ffTempPath(const std::string& name);

// Runs a shell command: its exit status is 0; output gets its standard output.
bool ffRun(const std::string& command, std::string* output = nullptr);
std::vector<uint8_t> ffReadFile(const std::string& path);
void ffWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// ffprobe's JSON of the streams and chapters, flattened: "streams.0.width",
// "chapters.1.end" ... with numbers and strings as their text.
std::map<std::string, std::string> ffProbe(const std::string& path);

// The types of a movie file's top-level boxes in their order ("ftyp",
// "mdat", "moov"), or of the children of its first top-level box of the
// type container; empty when the file cannot be read.
std::vector<std::string> ffBoxTypes(const std::string& path, const char* container = nullptr);

// A movie's video as ffmpeg decodes it, checked frame by frame.
struct ffFrameRun {
	int frames = 0;
	int repeated = 0;  // a decoded picture the same as the one before it
	int gaps = 0;      // a picture later than the one before it ends: frames dropped
};
// The file's first video track as ffmpeg's frame digests, false when
// ffmpeg fails. Moving pictures (the bars) differ from one frame to the
// next, so a repeated digest is a frame shown twice.
bool ffReadFrameRun(const std::string& path, ffFrameRun* out);

// Opens the file through the registry; the movie is released by the caller.
int32_t ffLoad(const std::string& path, moMovie** out);

// What the calling thread traces while body runs.
std::string ffCaptureTrace(const std::function<void()>& body);
// A movie of one 30 fps H.264 track on timescale taking '2vuy' pictures of
// width x height, recording to the movie file at path.
void ffStartH264Recording(int32_t width, int32_t height, int64_t timescale, const std::string& path,
	xRef<moMovie>* outMovie, xRef<moStream>* outVideo);
