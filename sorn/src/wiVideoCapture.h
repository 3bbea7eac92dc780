#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiCaptureHook.h"
#include "wiSinkHolder.h"
#include "wiVideoDelivery.h"

class wiVideoDevice;
class wiVideoStream;

// One video stream of a capture session: a V4L2 capture node opened on one
// of its inputs, negotiated, and while started streamed into the sink
// through the shared idler (so on the main thread).
//
// Open, Close, Start, Stop, Renegotiate, the inputs and the settings
// belong to the owner thread, which is the main thread; Sink, SetEnabled,
// IsEnabled and CopyFormat may come from any thread.
class wiVideoCapture {
public:
	// The node and the device's name (the card's), which negotiation and
	// the capture hook see.
	wiVideoCapture(const char* path, const char* name);
	~wiVideoCapture();
	wiVideoCapture(const wiVideoCapture&) = delete;
	wiVideoCapture& operator=(const wiVideoCapture&) = delete;

	// Opens the node, selects the input (when the device has inputs) and
	// negotiates at the quality and deinterlace given. 0 or -1.
	int32_t Open(int32_t input, int32_t quality, int32_t deinterlace);
	void Close();  // stops first
	bool IsOpen() const { return fDevice != nullptr; }

	// Streams and joins the idler; the hook (may be null) sees each
	// picture. 0, or -1 with nothing started.
	int32_t Start(wiCaptureHook::VideoReceived hook);
	void Stop();
	bool IsStarted() const { return fStarted; }

	// Negotiates again, streaming stopped around it when started. A device
	// that refuses the new format keeps the old one; a decoder that cannot
	// be made leaves the stream delivering nothing. 0 or -1.
	int32_t Renegotiate(int32_t quality, int32_t deinterlace);

	int32_t GetInputs(std::vector<std::string>* outNames, int32_t* outCurrent);
	// Selects the input and negotiates again. 0 or -1.
	int32_t SelectInput(int32_t input);

	// Applies a "device_settings" text and negotiates again. 0, -22
	// without text, -1 when the text does not apply.
	int32_t ApplySettings(const char* text);
	// Runs the registered settings dialog over the device's controls,
	// streaming stopped meanwhile; the confirmed values are set and their
	// text returned. 1 confirmed, 0 cancelled or no dialog, -1 when the
	// device does not answer.
	int32_t RunSettingsDialog(std::string* outText);

	wiSinkHolder& Sink() { return fSink; }
	void SetEnabled(bool enabled);
	bool IsEnabled() const;
	// The stream's format as last negotiated.
	int32_t CopyFormat(moMediaRecord* out) const;
	const char* Name() const { return fName.c_str(); }
	// Buffers the device handed out unreadable since it opened (owner
	// thread).
	int64_t DroppedBuffers() const;

private:
	int32_t negotiate(int32_t quality, int32_t deinterlace);
	int32_t start_streaming();
	void stop_streaming();

	std::string fPath;
	std::string fName;
	std::unique_ptr<wiVideoDevice> fDevice;
	wiVideoDelivery fDelivery;
	wiSinkHolder fSink;
	std::unique_ptr<wiVideoStream> fGrabber;  // while open
	bool fStarted = false;
	int32_t fQuality = 1;
	int32_t fDeinterlace = 1;

	mutable std::mutex fLock;
	bool fEnabled = true;                      // guarded by fLock
	moMediaRecord fFormat{kMoTypeVideo};       // guarded by fLock
};
