/*
 * Converts 16-bit interleaved PCM between sample rates by picking an input frame for each output
 * frame, with no filtering or interpolation. Init keeps copies of the two format records, and
 * Convert reads them on each call. No position carries over between calls, so Reset has nothing to
 * clear and no extra input is asked for.
 */
#include "wiAudioConverter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zErrors.h"

wiAudioConverter::wiAudioConverter()
	: fInput(std::make_unique<moMediaRecord>()), fOutput(std::make_unique<moMediaRecord>())
{
}

wiAudioConverter::~wiAudioConverter() = default;

int32_t wiAudioConverter::Init(const moMediaRecord& input, const moMediaRecord& output)
{
	fInput = std::make_unique<moMediaRecord>(input);
	fOutput = std::make_unique<moMediaRecord>(output);
	return 0;
}

int32_t wiAudioConverter::PreferredExtraInputBytes() const
{
	return 0;
}

double wiAudioConverter::PreferredExtraInputFrames() const
{
	return 0.0;
}

void wiAudioConverter::Reset()
{
}

int32_t wiAudioConverter::Convert(const void* input, void* output, int32_t inputBytes,
	int32_t availableBytes, int32_t outputBytes, int32_t*)
{
	if (input == nullptr || output == nullptr || inputBytes <= 0 || outputBytes <= 0)
		return zerr_bad_argument;
	const int32_t channels = fInput->AsInt32(kMoChannels, 0);
	const int32_t inRate = fInput->AsInt32(kMoSampleRate, 0);
	const int32_t outRate = fOutput->AsInt32(kMoSampleRate, 0);
	if (fInput->AsInt32(kMoBitsPerSample, 0) != 16 || channels <= 0 || inRate <= 0 || outRate <= 0)
		return zerr_failed;
	// Mono copies one sample per frame; any other layout copies whole
	// frames of its channels.
	const int32_t frameBytes = channels * int32_t(sizeof(int16_t));
	// Input offered beyond inputBytes counts too, so output near the end of the window can use
	// real frames.
	const int32_t inputFrames = std::max(inputBytes, availableBytes) / frameBytes;
	if (inputFrames <= 0)
		return zerr_failed;
	const int32_t frames = outputBytes / frameBytes;
	// From 44100 to 48000 Hz the step is 0.91875, so the first output frames take input frames 0,
	// 0, 1 and 2.
	const float step = float(inRate) / float(outRate);
	const auto* from = static_cast<const uint8_t*>(input);
	auto* to = static_cast<uint8_t*>(output);
	float position = 0.0f;
	for (int32_t i = 0; i < frames; i++) {
		// Past the end of the input the last frame repeats, which keeps the copy inside the
		// buffer.
		const int32_t index = std::min(int32_t(position), inputFrames - 1);
		std::memcpy(to + ptrdiff_t(i) * frameBytes, from + ptrdiff_t(index) * frameBytes,
			size_t(frameBytes));
		position += step;
	}
	return 0;
}
