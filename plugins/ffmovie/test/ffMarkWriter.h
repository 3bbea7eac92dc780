#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "moMovie.h"
#include "xRef.h"

class zRecord;

// A movie of the plug-in whose streams are written directly, one tick at a
// time, with marks a player can line up: every second, at half past, the
// picture turns white for one frame and the sound plays 1/30 s of a 1 kHz
// tone at half scale; otherwise the picture is dark grey with a moving
// bar and the sound is silent. Pictures are '2vuy' at 320 x 240 (or the
// size given), 30 frames a second (timescale 600), sound is 44.1 kHz
// stereo float with its time in samples. The first tick's time is given,
// so the movie may start anywhere.
class ffMarkWriter {
public:
	static constexpr int32_t kWidth = 320;
	static constexpr int32_t kHeight = 240;
	static constexpr int kFps = 30;
	static constexpr int kRate = 44100;
	static constexpr int64_t kTimescale = 600;
	static constexpr int kSamplesPerTick = kRate / kFps;

	// videoCodec and audioCodec: the tracks' 'mcon' ("H.264", "MPEG-4
	// Audio" ...); a key frame every keyInterval frames.
	ffMarkWriter(const char* videoCodec, const char* audioCodec, int64_t firstMicros = 0, int32_t keyInterval = 60,
		int32_t width = kWidth, int32_t height = kHeight);

	moMovie* Movie() { return fMovie.Get(); }
	moStream* Video() { return fVideo.Get(); }
	moStream* Audio() { return fAudio.Get(); }
	// Whether the streams were made and took their formats.
	bool Ready() const { return fReady; }

	// Writes the next tick: the first failure of the two writes, or 0.
	int32_t Tick() { return Tick(Picture(fTicks)); }
	// The same with a picture of the caller's ('2vuy', BytesPerRow()).
	int32_t Tick(std::vector<uint8_t> picture);
	int Ticks() const { return fTicks; }
	int32_t BytesPerRow() const { return fBytesPerRow; }
	// Whether the tick carries a mark.
	static bool IsMarked(int tick) { return tick % kFps == kFps / 2; }
	// The picture of a tick, as written.
	std::vector<uint8_t> Picture(int tick) const;

private:
	xRef<moMovie> fMovie;
	xRef<moStream> fVideo;
	xRef<moStream> fAudio;
	const int64_t fFirstMicros;
	const int32_t fWidth;
	const int32_t fHeight;
	int32_t fBytesPerRow = 0;
	int fTicks = 0;
	bool fReady = false;
};

// An output record of the kind; destination: the file's path, or a
// network output's URL.
zRecord ffFileOutputRecord(const std::string& path);
zRecord ffNetworkOutputRecord(int32_t transport, const std::string& url, const char* location);

// What ffmpeg's decode of a file shows of the marks: the times of the
// white pictures and those where the tone begins, in seconds from the
// file's start. False when ffmpeg fails.
struct ffMarkTimes {
	std::vector<double> pictures;
	std::vector<double> sounds;
};
bool ffFindMarks(const std::string& path, ffMarkTimes* out);
