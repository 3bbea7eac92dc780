/*
 * Lets capture code run without a camera: one class answers the video device calls from plain
 * public members, and the other passes them on to such a fake. A test fills in formats, size,
 * inputs and controls, hands the session a forwarding device and keeps the fake, whose counters
 * and stored values it can read afterwards. Pictures go from fReady through fLent to the caller,
 * one for each successful TakeFrame, and only while streaming is on. Nothing here locks, so a test
 * that feeds pictures from another thread has to do its own synchronising.
 */
#pragma once
#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/wiVideoDevice.h"

// A video device from a table: its formats, the size it gives, whether it
// scales to the size asked of it, and its controls with their values.
class wiFakeVideoDevice : public wiVideoDevice {
public:
	std::vector<uint32_t> fFormats;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	// When false, SetFormat overwrites the size asked for with fWidth and fHeight.
	bool fScales = true;
	std::vector<wiVideoControl> fControls;
	std::map<uint32_t, int32_t> fValues;
	uint32_t fSetFormat = 0;  // the last layout asked for
	std::deque<std::vector<uint8_t>> fReady;  // pictures waiting to be taken
	// Owns the bytes of the picture handed out last. The frame only points into it, so those bytes
	// last until the next successful TakeFrame, whether or not the frame was returned.
	std::vector<uint8_t> fLent;
	int32_t fTaken = 0;
	// Counts returns without matching them to frames; comparing it with fTaken shows whether as
	// many came back as went out.
	int32_t fReturned = 0;
	bool fStreaming = false;
	std::vector<std::string> fInputs{"Camera 1"};
	int32_t fInput = 0;

	int32_t StartStreaming() override
	{
		fStreaming = true;
		return 0;
	}
	void StopStreaming() override { fStreaming = false; }
	int32_t TakeFrame(wiVideoFrame* outFrame) override
	{
		if (!fStreaming || fReady.empty())
			return 0;
		// Moved out before the pop, which destroys the queue's entry and would leave the frame
		// pointing at freed bytes.
		fLent = std::move(fReady.front());
		fReady.pop_front();
		*outFrame = {fLent.data(), int32_t(fLent.size()), 1000 + 40'000 * fTaken, 0};
		// Raised after the frame is filled, so the time stamps run 1000, 41000, 81000 and so on.
		++fTaken;
		return 1;
	}
	void ReturnFrame(const wiVideoFrame&) override { ++fReturned; }

	std::string fCard = "Fake Camera";
	std::string fBusInfo = "usb-0000:00:14.0-1";
	int32_t GetIdentity(std::string* outCard, std::string* outBusInfo) override
	{
		*outCard = fCard;
		*outBusInfo = fBusInfo;
		return 0;
	}
	int32_t EnumInputs(std::vector<std::string>* outNames) override
	{
		*outNames = fInputs;
		return 0;
	}
	int32_t GetInput(int32_t* outIndex) override
	{
		*outIndex = fInput;
		return 0;
	}
	int32_t SetInput(int32_t index) override
	{
		// Refuses without touching fInput, which therefore stays a valid index. With the default
		// single input only 0 is accepted.
		if (index < 0 || index >= int32_t(fInputs.size()))
			return -1;
		fInput = index;
		return 0;
	}

	int32_t EnumFormats(std::vector<uint32_t>* outFormats) override
	{
		*outFormats = fFormats;
		return 0;
	}
	int32_t GetFrameSize(int32_t* outWidth, int32_t* outHeight) override
	{
		*outWidth = fWidth;
		*outHeight = fHeight;
		return 0;
	}
	int32_t SetFormat(uint32_t format, int32_t* ioWidth, int32_t* ioHeight,
		int32_t* outBytesPerRow) override
	{
		bool known = false;
		for (uint32_t each : fFormats)
			known = known || each == format;
		if (!known)
			return -1;
		// Reached only for a format in fFormats; a refused request leaves this and the caller's
		// size as they were.
		fSetFormat = format;
		// Must come before the row length, which uses the final width: 640 pixels give 1280 bytes.
		// MJPEG gives 0, as compressed rows have no fixed length.
		if (!fScales) {
			*ioWidth = fWidth;
			*ioHeight = fHeight;
		}
		*outBytesPerRow = format == V4L2_PIX_FMT_MJPEG ? 0 : *ioWidth * 2;
		return 0;
	}
	int32_t QueryControls(std::vector<wiVideoControl>* outControls) override
	{
		*outControls = fControls;
		return 0;
	}
	int32_t GetControl(uint32_t id, int32_t* outValue) override
	{
		auto found = fValues.find(id);
		// A control listed in fControls still fails here until fValues has an entry for it.
		if (found == fValues.end())
			return -1;
		*outValue = found->second;
		return 0;
	}
	int32_t SetControl(uint32_t id, int32_t value) override
	{
		// Stores the value as given, with no check against fControls, so a test sees exactly what
		// was set.
		fValues[id] = value;
		return 0;
	}
};

// A device the session owns that forwards every call to a fake the test
// keeps, so the test can feed pictures and look at what the session set.
class wiForwardingVideoDevice : public wiVideoDevice {
public:
	explicit wiForwardingVideoDevice(wiFakeVideoDevice* camera) : f(camera) {}
	int32_t GetIdentity(std::string* card, std::string* bus) override { return f->GetIdentity(card, bus); }
	int32_t EnumInputs(std::vector<std::string>* names) override { return f->EnumInputs(names); }
	int32_t GetInput(int32_t* index) override { return f->GetInput(index); }
	int32_t SetInput(int32_t index) override { return f->SetInput(index); }
	int32_t EnumFormats(std::vector<uint32_t>* formats) override { return f->EnumFormats(formats); }
	int32_t GetFrameSize(int32_t* w, int32_t* h) override { return f->GetFrameSize(w, h); }
	int32_t SetFormat(uint32_t format, int32_t* w, int32_t* h, int32_t* bytesPerRow) override
	{
		return f->SetFormat(format, w, h, bytesPerRow);
	}
	int32_t QueryControls(std::vector<wiVideoControl>* out) override { return f->QueryControls(out); }
	int32_t GetControl(uint32_t id, int32_t* value) override { return f->GetControl(id, value); }
	int32_t SetControl(uint32_t id, int32_t value) override { return f->SetControl(id, value); }
	int32_t StartStreaming() override { return f->StartStreaming(); }
	void StopStreaming() override { f->StopStreaming(); }
	int32_t TakeFrame(wiVideoFrame* frame) override { return f->TakeFrame(frame); }
	void ReturnFrame(const wiVideoFrame& frame) override { f->ReturnFrame(frame); }

private:
	// Not owned. The fake has to outlive this device, and it keeps its state after the session has
	// destroyed the device.
	wiFakeVideoDevice* f;
};
