#pragma once
// A program for the output manager's tests and benchmarks: a picture and
// a sound source and tickers that feed the consumers they are given at 30
// ticks a second on the caller's thread, as the session's tickers would
// on theirs; and a "QuickTime" encoder of H.264 and AAC for it.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "bOutputManager.h"
#include "moClock.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "xRef.h"
#include "zRecord.h"

constexpr int32_t kPacedFps = 30;
constexpr int32_t kPacedRate = 44100;

// Grey with a bright column that moves each frame, in whatever of '2vuy'
// and 'rgb ' the consumer asks for.
class bPacedPicture : public roMediaBuffer {
public:
	bPacedPicture(int32_t width, int32_t height) : fWidth(width), fHeight(height), fBytesPerRow(width * 2)
	{
		SetUInt32(kMoType, kMoTypeVideo, kNotifyNever);
		SetInt32(kMoWidth, width, kNotifyNever);
		SetInt32(kMoHeight, height, kNotifyNever);
		SetUInt32(kMoColourSpace, '2vuy', kNotifyNever);
		SetInt32(kMoBytesPerRow, width * 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		fColourSpace = format->AsUInt32(kMoColourSpace, 0);
		fBytesPerRow = format->AsInt32(kMoBytesPerRow, 0);
		return fColourSpace == '2vuy' || fColourSpace == 'rgb ' ? 0 : -1;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		if (int64_t(fBytesPerRow) * fHeight > bytes)
			return -1;
		auto* pixels = static_cast<uint8_t*>(destination);
		const int32_t column = (fFrame++ * 8) % fWidth;
		for (int32_t y = 0; y < fHeight; y++) {
			uint8_t* row = pixels + size_t(y) * size_t(fBytesPerRow);
			for (int32_t x = 0; x < fWidth; x++) {
				const uint8_t luma = x / 8 == column / 8 ? 235 : 96;
				if (fColourSpace == '2vuy') {
					row[x * 2] = 128;
					row[x * 2 + 1] = luma;
				} else {
					row[x * 4] = 255;
					row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = luma;
				}
			}
		}
		*outLength = fBytesPerRow * fHeight;
		return 0;
	}

private:
	const int32_t fWidth;
	const int32_t fHeight;
	uint32_t fColourSpace = '2vuy';
	int32_t fBytesPerRow;
	int32_t fFrame = 0;
};

// Quiet stereo at 44.1 kHz, 32-bit float or 16-bit.
class bPacedSound : public roMediaBuffer {
public:
	bPacedSound()
	{
		SetUInt32(kMoType, kMoTypeAudio, kNotifyNever);
		SetInt32(kMoBitsPerSample, 32, kNotifyNever);
		SetInt32(kMoSampleRate, kPacedRate, kNotifyNever);
		SetInt32(kMoChannels, 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		const int32_t bits = format->AsInt32(kMoBitsPerSample, 32);
		return bits == 16 || bits == 32 ? 0 : -1;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		std::fill_n(static_cast<uint8_t*>(destination), bytes, 0);
		*outLength = bytes;
		return 0;
	}
};

class bPacedTickers : public bOutputTickers {
public:
	bPacedTickers(int32_t width, int32_t height) : fPicture(new bPacedPicture(width, height)) {}
	// Feeds the picture given, whose reference it takes.
	explicit bPacedTickers(bPacedPicture* picture) : fPicture(picture) {}
	roMediaBuffer* VideoTarget() override { return fPicture.Get(); }
	roMediaBuffer* AudioTarget() override { return fSound.Get(); }
	void SetStartTime(uint32_t type, roMediaConsumer* consumer, int64_t) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		(type == kMoTypeVideo ? fVideo : fAudio) = consumer;
	}
	void GetClockTimes(mo_time_rec* video, mo_time_rec* audio) override
	{
		video->media_time = 0;
		audio->media_time = 0;
	}

	// Ticks for the seconds, on the clock.
	void Run(int32_t seconds)
	{
		const auto begin = std::chrono::steady_clock::now();
		for (int32_t tick = 0; tick < seconds * kPacedFps; tick++) {
			const int64_t micros = int64_t(tick) * 1000000 / kPacedFps;
			mo_time_rec time{};
			time.media_time = micros;
			time.tick_sequence = tick;
			{
				std::lock_guard<std::mutex> hold(fLock);
				if (fVideo != nullptr && fVideo->NeedsSample(micros))
					fVideo->PushSample(micros, time);
				if (fAudio != nullptr)
					fAudio->PushSample(micros, time);
			}
			std::this_thread::sleep_until(begin + std::chrono::microseconds(micros + 1000000 / kPacedFps));
		}
	}

private:
	xRef<bPacedPicture> fPicture;
	xRef<bPacedSound> fSound{ new bPacedSound };
	std::mutex fLock;
	roMediaConsumer* fVideo = nullptr;  // guarded by fLock
	roMediaConsumer* fAudio = nullptr;  // guarded by fLock
};

// An encoder record of the "QuickTime" format: H.264 at the size and 30
// frames a second, AAC stereo at 44.1 kHz.
inline zRecord bPacedEncoder(int32_t width, int32_t height)
{
	zRecord encoder("encoder");
	encoder.SetCString("format", "QuickTime");
	auto* video = new moMediaRecord(kMoTypeVideo);
	video->SetBool(kMoEnabled, true);
	video->SetCString(kMoCodecName, "H.264");
	video->SetInt32(kMoWidth, width);
	video->SetInt32(kMoHeight, height);
	video->SetFloat(kMoFPS, float(kPacedFps));
	encoder.AddChild(video);
	auto* audio = new moMediaRecord(kMoTypeAudio);
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, kPacedRate);
	audio->SetInt32(kMoChannels, 2);
	encoder.AddChild(audio);
	return encoder;
}
