/*
 * Holds one block of rendered audio and passes it on, either to an output device through Flush or
 * to a caller's memory through ReadOutput. A renderer fills the block between LockPixels and
 * UnlockPixels, and Flush then writes it, measures its levels and starts the device once enough
 * samples have gone by. Time jumps and a change of the active source set a resync request that the
 * next Flush consumes. Levels travel through atomics, so GetLevels needs no lock.
 */
#include "roAudioOutputBuffer.h"

#include <cstring>
#include <limits>

#include "moMediaKeys.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "roErrors.h"
#include "zErrors.h"
#include "zIDGenerator.h"
#include "zRecord.h"

namespace {

constexpr int32_t kTicksPerSecond = 30;
constexpr float kOutputMinusInfinity = -std::numeric_limits<float>::infinity();

} // namespace

// Takes over the caller's reference to the mixer, or makes a mixer when given null; the destructor
// releases it in both cases. Negative sizes become 0, and without a device there is no start
// countdown.
roAudioOutputBuffer::roAudioOutputBuffer(roAudioOutputDevice* device, int32_t frames,
	int32_t bytesPerFrame, roAudioMixer* mixer)
	: fDevice(device)
	, fBytesPerFrame(bytesPerFrame > 0 ? bytesPerFrame : 0)
	, fFrames(frames > 0 ? frames : 0)
	, fMixer(mixer != nullptr ? mixer : new roAudioMixer)
	, fLeftLevel(kOutputMinusInfinity)
	, fRightLevel(kOutputMinusInfinity)
	, fStartCountdown(device != nullptr ? int32_t(device->GetLatency()) : 0)
	, fSourceID(int32_t(zIDGenerator::Generate(120)))
{
	// The 16 spare bytes leave room to move the start up to a multiple of 16: an address ending in
	// 8 moves by 8, an aligned one by 0. fStorage keeps the original pointer, which delete[]
	// needs. The parentheses zero the block, so it starts silent.
	const size_t bytes = size_t(fFrames) * size_t(fBytesPerFrame);
	fStorage = new char[bytes + 16]();
	fSamples = fStorage + ((16 - reinterpret_cast<uintptr_t>(fStorage) % 16) % 16);
	// One tick's share of the capacity: 48000 frames give 1600.
	SetSampleCount(fFrames / kTicksPerSecond);
}

roAudioOutputBuffer::~roAudioOutputBuffer()
{
	delete[] fStorage;
	fMixer->Release();
}

void* roAudioOutputBuffer::LockPixels()
{
	// Each lock counts as a write, so the next ClearPixels does its work.
	++fPixelLocks;
	fNeedsClearing = true;
	return fSamples;
}

void roAudioOutputBuffer::UnlockPixels()
{
	--fPixelLocks;
}

void roAudioOutputBuffer::ClearPixels()
{
	if (!fNeedsClearing)
		return;
	// Clears just the current sample count, not the whole capacity that DataSize reports.
	std::memset(fSamples, 0, size_t(GetSampleCount()) * size_t(fBytesPerFrame));
	fNeedsClearing = false;
}

int64_t roAudioOutputBuffer::DataSize()
{
	return int64_t(fFrames) * fBytesPerFrame;
}

void roAudioOutputBuffer::SetRenderParams(const mo_time_rec& time)
{
	// Raises the request from 0 to 1 and leaves one that is already pending alone, so several
	// jumps before a Flush cause a single restart.
	if (ticks_since(time) > 0) {
		int32_t expected = 0;
		fResyncRequest.compare_exchange_strong(expected, 1);
	}
	roMediaBuffer::SetRenderParams(time);
}

void roAudioOutputBuffer::StartOutput()
{
	fActive = true;
	// Taking the device over from another source also asks for a restart; starting again while
	// already the active source does not.
	if (fDevice != nullptr && fDevice->GetActiveSource() != fSourceID) {
		fDevice->SetActiveSource(fSourceID);
		int32_t expected = 0;
		fResyncRequest.compare_exchange_strong(expected, 1);
	}
}

void roAudioOutputBuffer::StopOutput()
{
	if (fDevice != nullptr)
		fDevice->ClearActiveSource(fSourceID);
	fActive = false;
}

bool roAudioOutputBuffer::IsOutputRunning()
{
	return fActive;
}

void roAudioOutputBuffer::Flush()
{
	const int32_t n = GetSampleCount();
	int32_t expected = 1;
	// Takes the request and clears it in one atomic step, so a request made after this point is
	// kept for the next Flush.
	const bool restart = fResyncRequest.compare_exchange_strong(expected, 0);
	int32_t result = 0;
	// The device receives the current sample time and a pointer through which it can set the next
	// one. With output stopped the result stays 0, so levels are still measured.
	if (fActive && fDevice != nullptr)
		result = fDevice->WriteSamples(fSourceID, fNextSampleTime, fSamples, &fNextSampleTime, restart);
	// Counts the device latency down in frames: a latency of 3200 with 1600 frames per flush
	// reaches 0 on the second flush.
	if (fStartCountdown > 0)
		fStartCountdown -= n;
	const uint32_t flags = fLevelFlags.load(std::memory_order_relaxed);
	if ((flags & roXIAudioLevels::kLevelsOff) == 0 && result == 0) {
		// Measures every second flush: one that ends at sample time 1600 with n at 1600 stores
		// 3200. If the next write brings the time to 3200, that flush skips the measurement and
		// stores -1, so the one after it measures again.
		if ((flags & roXIAudioLevels::kLevelsEverySecond) != 0 && fLevelTime == fNextSampleTime) {
			fLevelTime = -1;
		} else {
			float left = kOutputMinusInfinity;
			float right = kOutputMinusInfinity;
			// Bytes per stereo frame times 4 gives bits per sample: 8 bytes give 32, and 4 give
			// 16.
			fMixer->PeakDB(fSamples, n, fBytesPerFrame * 4, &left, &right);
			fLeftLevel.store(left, std::memory_order_relaxed);
			fRightLevel.store(right, std::memory_order_relaxed);
			fLevelTime = fNextSampleTime + n;
		}
	}
	if (!fDeviceStarted && fOutputUsers != 0 && fStartCountdown <= 0 && fDevice != nullptr) {
		fDevice->Start();
		fDeviceStarted = true;
	}
	fFlushResult = result;
}

void roAudioOutputBuffer::AddOutputUser()
{
	++fOutputUsers;
}

void roAudioOutputBuffer::RemoveOutputUser()
{
	if (fOutputUsers <= 0)
		return;
	// The last user stops the device. Clearing fDeviceStarted lets Flush start it again, without a
	// new latency wait if the countdown has already run out.
	if (--fOutputUsers == 0 && fDevice != nullptr) {
		fDevice->Stop();
		fDeviceStarted = false;
	}
}

int32_t roAudioOutputBuffer::ReadOutput(void* destination, int32_t bytes, int32_t* outLength)
{
	if (destination == nullptr || fSamples == nullptr)
		return roerr_audio_no_samples;
	const int32_t n = GetSampleCount();
	// 1600 float stereo frames take 12800 bytes as stored, or 6400 when delivered as 16-bit. A
	// destination that is too small is refused before anything is written.
	const int32_t length = fDeliver16 ? n * 4 : n * fBytesPerFrame;
	if (bytes < length)
		return zerr_bad_argument;
	if (fDeliver16)
		fMixer->FloatToInt16(static_cast<const float*>(fSamples), static_cast<int16_t*>(destination), n);
	else
		std::memcpy(destination, fSamples, size_t(length));
	if (outLength != nullptr)
		*outLength = length;
	return 0;
}

int32_t roAudioOutputBuffer::SetOutputFormat(zRecord* format)
{
	// Reset first, so a refused format falls back to plain copying.
	fDeliver16 = false;
	if (format == nullptr)
		return zerr_not_implemented;
	const int32_t bits = AsInt32(kMoBitsPerSample, 0);
	const int32_t channels = AsInt32(kMoChannels, 0);
	const int32_t rate = AsInt32(kMoSampleRate, 0);
	const int32_t theirBits = format->AsInt32(kMoBitsPerSample, 0);
	const bool sameShape = format->AsInt32(kMoChannels, 0) == channels && format->AsInt32(kMoSampleRate, 0) == rate;
	// The one conversion on offer is 32-bit stereo to 16-bit at the same rate; other requests must
	// match in bits, channels and rate.
	fDeliver16 = bits == 32 && theirBits == 16 && channels == 2 && sameShape;
	return fDeliver16 || (sameShape && theirBits == bits) ? 0 : zerr_not_implemented;
}

roRenderer* roAudioOutputBuffer::GetProgramRenderer()
{
	return fMixer;
}

int32_t roAudioOutputBuffer::Concrete_QueryInterface(const char* name, void** out)
{
	// Volume belongs to the mixer, so the request is answered there.
	if (CompareInterfaceName(name, kroXIVolume))
		return fMixer->QueryInterface(name, out);
	if (CompareInterfaceName(name, kroXIAudioLevels))
		return GetInterface(&fLevels, out);
	return roMediaBuffer::Concrete_QueryInterface(name, out);
}

// Left and right are loaded separately, so a reader may get them from two different flushes.
void roAudioOutputBuffer::GetLevels(float* outLeft, float* outRight) const
{
	if (outLeft != nullptr)
		*outLeft = fLeftLevel.load(std::memory_order_relaxed);
	if (outRight != nullptr)
		*outRight = fRightLevel.load(std::memory_order_relaxed);
}
