#pragma once
#include <cstdint>
#include <memory>

class moStream;
class roMediaConsumer;
class roVideoConsumer;
class ffBarsSource;
class ffToneSource;

// Feeds a movie's write streams as a live output session does: the
// program's picture (moving bars) and a 1 kHz stereo tone go through the
// engine's video and audio consumers, which negotiate the formats with
// the streams and write the samples from their own threads. The test
// drives the clock: each Tick pushes the next 1/fps of a second and waits
// (with a deadline) until both streams took it, so a recording runs as
// fast as the encoders allow and no tick is ever dropped for being early.
//
// Start before the movie begins writing (the streams get their formats
// then); Stop (also by the destructor) drains the consumers and lets the
// streams go. The streams must outlive the ticker. One thread.
class ffConsumerTicker {
public:
	// The picture takes the video stream's size.
	ffConsumerTicker(moStream* video, moStream* audio, int32_t fps, int32_t sampleRate);
	~ffConsumerTicker();
	ffConsumerTicker(const ffConsumerTicker&) = delete;
	ffConsumerTicker& operator=(const ffConsumerTicker&) = delete;

	// 0, or the first consumer's refusal.
	int32_t Start();
	// 0; the push's failure; -1 when the streams fell behind past the
	// deadline or the video consumer dropped a frame.
	int32_t Tick();
	void Stop();

	int32_t Ticks() const { return fTicks; }
	// What the consumer and the program agreed on for the picture.
	uint32_t VideoColourSpace() const;
	int32_t SamplesPerTick() const { return fSamplesPerTick; }

private:
	bool wait_for_writes(int32_t ticks);

	moStream* fVideo;
	moStream* fAudio;
	const int32_t fFps;
	const int32_t fSampleRate;
	const int32_t fSamplesPerTick;
	ffBarsSource* fBars = nullptr;  // one reference each
	ffToneSource* fTone = nullptr;
	std::unique_ptr<roVideoConsumer> fVideoConsumer;
	std::unique_ptr<roMediaConsumer> fAudioConsumer;
	bool fStarted = false;
	int32_t fTicks = 0;
};
