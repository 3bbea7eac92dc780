#pragma once
#include <cstdint>
#include <memory>

#include "zString.h"

// The capture-source control of a sound card: the mixer's enumerated
// capture source ("Capture Source", "Input Source" ...), whose items are
// the card's input data sources. The data-source iterator and
// wiUtils::SetDataSourceForDeviceIDByIdx reach the card only through it;
// tests put a fake in its place (SetFactory).
class wiCaptureSourceMixer {
public:
	// The control of the card behind an ALSA capture device name
	// ("hw:CARD=<id>,DEV=<n>" and the like); null when the name names no
	// card or the card has no enumerated capture source.
	using Factory = std::unique_ptr<wiCaptureSourceMixer> (*)(const char* device);
	static std::unique_ptr<wiCaptureSourceMixer> ForDevice(const char* device);
	// Replaces the ALSA factory (null puts it back). For tests.
	static void SetFactory(Factory factory);

	virtual ~wiCaptureSourceMixer() = default;
	virtual int32_t SourceCount() = 0;
	virtual int32_t SourceName(int32_t index, zString* outName) = 0;  // 0 or -1
	virtual int32_t CurrentSource(int32_t* outIndex) = 0;              // 0 or -1
	virtual int32_t SelectSource(int32_t index) = 0;                   // 0 or -1
};
