#pragma once
#include <cstdint>

// What the audio output buffers see of the device that plays them. Times
// are device sample frames at 44,100 Hz. Only the active source is
// played; the others may write and are ignored.
class roAudioOutputDevice {
public:
	virtual ~roAudioOutputDevice() = default;

	virtual int32_t GetDeviceTime(int64_t* outTime) = 0;  // where a write lands now: read position + latency
	virtual int64_t GetLatency() = 0;
	// One tick of stereo float samples at `time` (0: at the device time).
	// *outNextTime is where the next tick belongs, or 0 when this one was
	// dropped because it overlapped what was written (the source then
	// resynchronises with time 0).
	virtual int32_t WriteSamples(int32_t sourceID, int64_t time, const void* samples,
		int64_t* outNextTime, bool restart) = 0;
	virtual int32_t GetActiveSource() = 0;
	virtual void SetActiveSource(int32_t sourceID) = 0;
	virtual void ClearActiveSource(int32_t sourceID) = 0;  // only when it is the active one
	virtual int32_t Start() = 0;
	virtual void Stop() = 0;
};
