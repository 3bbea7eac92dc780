#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "wiCaptureHook.h"

#include "wiIdler.h"

class wiSinkHolder;
class wiVideoDelivery;
class wiVideoDevice;

// A started video stream as the idler sees it: each pass takes the
// pictures the device has ready, without waiting, and delivers them. Times
// are microseconds from the stream's first picture; positions count the
// pictures from 0. The first picture that finds a sink tells it that
// frames started; a disabled stream drops its pictures before the hook,
// which sees only pictures that hold all their rows. Every picture taken
// goes back to the device.
// Main thread only, except SetEnabled and IsEnabled (any thread).
class wiVideoStream : public wiIdleClient {
public:
	wiVideoStream(wiVideoDevice& device, wiVideoDelivery& delivery, wiSinkHolder& sink)
		: fDevice(device), fDelivery(delivery), fSink(sink)
	{
	}

	// At most this many pictures a pass: as many as the device holds, so a
	// pass never keeps the main thread from its interface for long.
	static constexpr int32_t kMaxPicturesPerPass = 4;
	static constexpr int32_t kTimescale = 1'000'000;

	// Shows every picture to the capture hook first, with the device's name.
	void SetHook(wiCaptureHook::VideoReceived hook, const char* name)
	{
		fHook = hook;
		fName = name ? name : "";
	}
	wiCaptureHook::VideoReceived Hook() const { return fHook; }

	void SetEnabled(bool enabled) { fEnabled.store(enabled); }
	bool IsEnabled() const { return fEnabled.load(); }

	// Back to the state before the first picture: times and positions
	// start again, and the next sink hears that frames started.
	void Rewind();

	void Idle() override;
	// The device failed while it was idled; the stream takes nothing more.
	bool Failed() const { return fFailed; }
	int32_t Pictures() const { return fPosition; }

private:
	wiVideoDevice& fDevice;
	wiVideoDelivery& fDelivery;
	wiSinkHolder& fSink;
	wiCaptureHook::VideoReceived fHook = nullptr;
	std::string fName;
	std::atomic<bool> fEnabled{true};
	bool fFlowing = false;
	bool fFailed = false;
	bool fHaveFirst = false;
	int64_t fFirstMicros = 0;
	int32_t fPosition = 0;
};
