#pragma once
#include <atomic>
#include <cstdint>

#include "roAudioInterfaces.h"
#include "roMediaBuffer.h"

class roAudioMixer;
class roAudioOutputDevice;

// The audio target of a program: one tick of mixed stereo float samples,
// the mixer that renders them, and the link to the device that plays them.
// Each tick the ticker renders through GetProgramRenderer, then Flush hands
// the tick to the device (when this buffer is its active source) and
// measures the output level; an audio consumer copies the tick with
// ReadOutput.
//
// The ticker's thread renders, flushes and reads; SetRenderParams (from the
// render program) and StartOutput may come from other threads and only
// raise the resync request, which Flush
// consumes exactly once. The levels and level flags are single words the
// GUI thread reads and sets without a lock.
//
// The application reaches the buffer's volume and meters through its
// interfaces: "roXIVolume" hands out the mixer's (with a reference to the
// mixer), "roXIAudioLevels" the buffer's own output levels.
class roAudioOutputBuffer : public roMediaBuffer {
public:
	// Holds one second of `frames` (the rate) frames; the sample count is
	// one tick, frames / 30. Takes the caller's reference to the mixer;
	// without one it makes a roAudioMixer. The device is not owned.
	roAudioOutputBuffer(roAudioOutputDevice* device, int32_t frames, int32_t bytesPerFrame,
		roAudioMixer* mixer);

	void* LockPixels() override;  // the samples, to be cleared before the next render
	void UnlockPixels() override;
	void ClearPixels() override;
	int64_t DataSize() override;  // the bytes the samples really hold
	void SetRenderParams(const mo_time_rec& time) override;  // skipped ticks raise the resync request
	void StartOutput() override;
	void StopOutput() override;
	bool IsOutputRunning() override;
	void Flush() override;  // FlushResult tells the device's answer
	void AddOutputUser() override;
	void RemoveOutputUser() override;
	// One tick into destination, as float or (after SetOutputFormat) 16-bit
	// stereo. roerr_audio_no_samples without destination or samples;
	// zerr_bad_argument, nothing written, when `bytes` cannot hold the tick.
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override;
	// The buffer's own format, or its 16-bit stereo form; any other:
	// zerr_not_implemented and float delivery.
	int32_t SetOutputFormat(zRecord* format) override;
	roRenderer* GetProgramRenderer() override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	roAudioMixer* GetMixer() const { return fMixer; }
	int32_t GetSourceID() const { return fSourceID; }
	int32_t FlushResult() const { return fFlushResult; }
	int64_t GetNextSampleTime() const { return fNextSampleTime; }
	void GetLevels(float* outLeft, float* outRight) const;
	// roXIAudioLevels::kLevelsOff, kLevelsEverySecond.
	void SetLevelFlags(uint32_t flags) { fLevelFlags.store(flags, std::memory_order_relaxed); }

protected:
	~roAudioOutputBuffer() override;

private:
	// The "roXIAudioLevels" part; references are the buffer's own.
	class ro_levels_part : public roXIAudioLevels {
	public:
		explicit ro_levels_part(roAudioOutputBuffer* buffer) : fBuffer(buffer) {}
		int32_t QueryInterface(const char* name, void** out) override { return fBuffer->QueryInterface(name, out); }
		int32_t AddRef() override { return fBuffer->AddRef(); }
		int32_t Release() override { return fBuffer->Release(); }
		void GetLevels(float* outLeft, float* outRight) override { fBuffer->GetLevels(outLeft, outRight); }
		void SetFlags(uint32_t flags) override { fBuffer->SetLevelFlags(flags); }

	private:
		roAudioOutputBuffer* fBuffer;
	};

	ro_levels_part fLevels{ this };
	roAudioOutputDevice* fDevice;
	int32_t fBytesPerFrame;
	char* fStorage;
	void* fSamples;  // fStorage rounded up to 16 bytes
	int32_t fFrames;
	roAudioMixer* fMixer;
	int32_t fPixelLocks = 0;
	int64_t fNextSampleTime = -1;
	std::atomic<float> fLeftLevel;
	std::atomic<float> fRightLevel;
	bool fActive = true;
	int32_t fStartCountdown;
	int32_t fOutputUsers = 0;
	std::atomic<int32_t> fResyncRequest{ 1 };
	bool fDeviceStarted = false;
	int32_t fSourceID;
	bool fDeliver16 = false;
	bool fNeedsClearing = true;
	std::atomic<uint32_t> fLevelFlags{ 0 };
	int64_t fLevelTime = -1;
	int32_t fFlushResult = 0;
};
