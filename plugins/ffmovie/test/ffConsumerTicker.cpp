/*
 * Generates a test picture and tone and paces the two consumers that carry them into a movie's
 * video and audio streams. Start attaches the streams first and then hands each consumer its
 * source, which answers SetOutputFormat and fills buffers in ReadOutput. Each Tick holds back
 * until the streams' statistics show the earlier ticks written, then pushes both consumers at one
 * time derived from fTicks. Stop drains before it lets the streams go, and the sources are
 * released last.
 */
#include "ffConsumerTicker.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "moMediaKeys.h"
#include "moMovie.h"
#include "roMediaBuffer.h"
#include "roVideoConsumer.h"

namespace {

constexpr int64_t kMicros = 1000000;
constexpr auto kDeadline = std::chrono::seconds(30);

}  // namespace

// The program's picture: bars that move a step each tick, in '2vuy' when
// the consumer offers it, else 'rgb '.
class ffBarsSource : public roMediaBuffer {
public:
	ffBarsSource() { SetUInt32(kMoType, kMoTypeVideo, kNotifyNever); }

	int32_t SetOutputFormat(zRecord* format) override
	{
		const uint32_t colourSpace = format->AsUInt32(kMoColourSpace, 0);
		if (colourSpace != '2vuy' && colourSpace != 'rgb ')
			return -1;
		fColourSpace = colourSpace;
		fWidth = format->AsInt32(kMoWidth, 0);
		fHeight = format->AsInt32(kMoHeight, 0);
		fBytesPerRow = format->AsInt32(kMoBytesPerRow, 0);
		return 0;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		// The product is taken in 64 bits so that a large format cannot wrap past the check;
		// nothing is painted when the buffer is too small.
		if (int64_t(fBytesPerRow) * fHeight > bytes)
			return -1;
		for (int32_t y = 0; y < fHeight; y++) {
			uint8_t* row = static_cast<uint8_t*>(destination) + size_t(y) * size_t(fBytesPerRow);
			for (int32_t x = 0; x < fWidth; x += 2) {
				// Bars are 160 pixels wide and move left 8 pixels a tick. Luma climbs by 32 a bar
				// from 16 to 208, then wraps: at tick 0, x = 320 gives 2 * 32 + 16 = 80.
				const uint8_t luma = uint8_t(((x + fTick * 8) / 160) * 32 % 224 + 16);
				if (fColourSpace == '2vuy') {
					// Two pixels share four bytes here, hence x * 2. This chroma byte rises by 8
					// every 90 rows, between 128 and 216.
					row[x * 2 + 0] = uint8_t(128 + (y / 90) * 8 % 96);
					row[x * 2 + 1] = luma;
					row[x * 2 + 2] = 128;
					row[x * 2 + 3] = luma;
				} else {
					for (int32_t i = 0; i < 8; i++)
						row[x * 4 + i] = i % 4 == 0 ? 255 : luma;
				}
			}
		}
		*outLength = fBytesPerRow * fHeight;
		return 0;
	}

	int32_t fTick = 0;
	uint32_t fColourSpace = 0;

private:
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int32_t fBytesPerRow = 0;
};

// The program's sound: a 1 kHz tone at half scale on both channels, as
// 32-bit float or, when the consumer asks, 16-bit.
class ffToneSource : public roMediaBuffer {
public:
	explicit ffToneSource(int32_t rate) : fRate(rate)
	{
		SetUInt32(kMoType, kMoTypeAudio, kNotifyNever);
		SetInt32(kMoBitsPerSample, 32, kNotifyNever);
		SetInt32(kMoSampleRate, rate, kNotifyNever);
		SetInt32(kMoChannels, 2, kNotifyNever);
	}

	int32_t SetOutputFormat(zRecord* format) override
	{
		fBits = format->AsInt32(kMoBitsPerSample, 32);
		return fBits == 16 || fBits == 32 ? 0 : -1;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		// A frame is 4 bytes at 16 bits and 8 at 32, so 4096 bytes hold 1024 or 512 frames; a
		// partial frame at the end is not filled.
		const int32_t frames = bytes / (2 * fBits / 8);
		for (int32_t s = 0; s < frames; s++) {
			// The phase comes from the running position, not from the buffer's start, so the tone
			// goes on unbroken from one read to the next.
			const double t = double(fPosition + s) / fRate;
			const double value = 0.5 * std::sin(2 * M_PI * 1000.0 * t);
			if (fBits == 16) {
				auto* out = static_cast<int16_t*>(destination);
				out[2 * s] = out[2 * s + 1] = int16_t(std::lround(value * 32767));
			} else {
				auto* out = static_cast<float*>(destination);
				out[2 * s] = out[2 * s + 1] = float(value);
			}
		}
		fPosition += frames;
		*outLength = frames * 2 * fBits / 8;
		return 0;
	}

private:
	const int32_t fRate;
	int32_t fBits = 32;
	int64_t fPosition = 0;
};

ffConsumerTicker::ffConsumerTicker(moStream* video, moStream* audio, int32_t fps, int32_t sampleRate)
	: fVideo(video), fAudio(audio), fFps(fps), fSampleRate(sampleRate),
	  fSamplesPerTick(sampleRate / fps), fBars(new ffBarsSource), fTone(new ffToneSource(sampleRate)),
	  fVideoConsumer(std::make_unique<roVideoConsumer>()),
	  fAudioConsumer(std::make_unique<roMediaConsumer>())
{
}

ffConsumerTicker::~ffConsumerTicker()
{
	Stop();
	fBars->Release();
	fTone->Release();
}

int32_t ffConsumerTicker::Start()
{
	const int64_t timescale = fVideo->Timescale();
	if (int32_t result = fVideoConsumer->AddOutput(fVideo, int32_t(timescale / fFps), int32_t(kMicros),
			int32_t(timescale));
		result != 0)
		return result;
	if (int32_t result = fAudioConsumer->AddOutput(fAudio, fSamplesPerTick, int32_t(kMicros), fSampleRate);
		result != 0)
		return result;
	// Set before the consumers start, so that Stop still drains and releases when a later step
	// here fails.
	fStarted = true;
	// The consumer sizes the frames from the stream's creation format.
	if (int32_t result = fVideoConsumer->Start(fBars, 1, 1, 3, nullptr); result != 0)
		return result;
	// One tick's sound in bytes, two channels of 4-byte floats: 1920 samples make 15360.
	if (int32_t result = fAudioConsumer->Start(fTone, fSamplesPerTick * 2 * 4, fSamplesPerTick, 8, nullptr);
		result != 0)
		return result;
	if (int32_t result = fVideoConsumer->RetainOutput(fVideo); result != 0)
		return result;
	return fAudioConsumer->RetainOutput(fAudio);
}

int32_t ffConsumerTicker::Tick()
{
	// One tick may still be on its way: the consumer keeps a frame queued
	// behind the one being written, and the source paints meanwhile.
	if (!wait_for_writes(fTicks - 1))
		return -1;
	// Rounded to the nearest microsecond from the tick count, so errors do not add up: at 30 fps
	// ticks 1 and 2 fall at 33333 and 66667.
	const int64_t micros = (int64_t(fTicks) * kMicros + fFps / 2) / fFps;
	mo_time_rec tick;
	tick.tick_sequence = fTicks + 1;
	// Must be set before the push, as the bars are painted from it.
	fBars->fTick = fTicks;
	if (fVideoConsumer->NeedsSample(micros)) {
		if (int32_t result = fVideoConsumer->PushSample(micros, tick); result != 0)
			return result;
	}
	if (int32_t result = fAudioConsumer->PushSample(micros, tick); result != 0)
		return result;
	// Counted only once both pushes succeeded; a dropped frame below still returns -1 with the
	// tick counted.
	fTicks++;
	return fVideoConsumer->BusyDrops() == 0 ? 0 : -1;
}

// Polls both streams, with a fresh deadline each call. Video counts frames and audio counts
// samples, so 4 ticks at 1920 samples need 4 and 7680. Zero or fewer ticks pass at once, which
// lets the first two ticks through.
bool ffConsumerTicker::wait_for_writes(int32_t ticks)
{
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	for (;;) {
		mo_perf_stats video;
		mo_perf_stats audio;
		fVideo->GetLastStatistics(video);
		fAudio->GetLastStatistics(audio);
		if (video.samples_written >= ticks && audio.samples_written >= int64_t(ticks) * fSamplesPerTick)
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		// The streams are written on the consumers' threads.
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
}

void ffConsumerTicker::Stop()
{
	if (!fStarted)
		return;
	// Cleared first, so the destructor's call after an explicit Stop does nothing.
	fStarted = false;
	// Draining writes the tick still on its way.
	fVideoConsumer->Stop(true);
	fAudioConsumer->Stop(true);
	// Released only after both drains, which still write to the streams.
	fVideoConsumer->ReleaseOutput(fVideo);
	fAudioConsumer->ReleaseOutput(fAudio);
}

uint32_t ffConsumerTicker::VideoColourSpace() const
{
	return fVideoConsumer->Format().AsUInt32(kMoColourSpace, 0);
}
