/*
 * Builds media records for tests from plain numbers, video or audio. Row bytes are stored as given
 * and not checked against the width: 4 pixels of 4 bytes need a caller to pass 16.
 */
#pragma once
#include <cstdint>

#include "moMediaKeys.h"
#include "moMediaRecord.h"

// Formats the frame and pool tests ask for.
inline moMediaRecord video_format(int32_t width, int32_t height, int32_t bytesPerRow,
	uint32_t colourSpace = 'rgb ')
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetInt32(kMoBytesPerRow, bytesPerRow);
	format.SetUInt32(kMoColourSpace, colourSpace);
	return format;
}

inline moMediaRecord audio_format(int32_t bits, int32_t channels, int32_t rate)
{
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoBitsPerSample, bits);
	format.SetInt32(kMoChannels, channels);
	format.SetInt32(kMoSampleRate, rate);
	return format;
}
