#pragma once
#include <cstdint>

#include "xIUnknown.h"

constexpr const char* kroXIVolume = "roXIVolume";
constexpr const char* kroXIAudioLevels = "roXIAudioLevels";

// The volume controls of a program's audio, as the application's faders,
// mute buttons and source meters reach them: an audio output buffer
// answers it with its mixer's, and so does the mixer itself. The
// interface holds a reference to the mixer, so it stays usable after the
// buffer that handed it out has gone. Every call is safe from the GUI
// thread while the program renders; a setting takes effect with the next
// render.
class roXIVolume : public xIUnknown {
public:
	virtual void SetGainDB(double dB) = 0;
	// 0 (bottom) to 1 (top); the gain reported becomes the fader law's dB.
	virtual void SetFaderPosition(double position) = 0;
	virtual double GetGainDB() = 0;
	// The last levels (dB) of a source the mixer mixed lately; the mixer's
	// codes for source ID 0 and for a source it holds no level of.
	virtual int32_t GetSourceLevels(int32_t sourceID, float* outLeft, float* outRight) = 0;
	virtual void SetMute(bool mute) = 0;
	virtual bool GetMute() = 0;
};

// The output meter of an audio output buffer: the levels of the ticks it
// flushes. Safe from the GUI thread; a meter may see the left level of one
// tick and the right level of the next.
class roXIAudioLevels : public xIUnknown {
public:
	static constexpr uint32_t kLevelsOff = 2;          // SetFlags: no level measurement
	static constexpr uint32_t kLevelsEverySecond = 4;  // measure on every second flush only

	// dB; minus infinity until a tick was measured or for a silent one.
	virtual void GetLevels(float* outLeft, float* outRight) = 0;
	virtual void SetFlags(uint32_t flags) = 0;
};
