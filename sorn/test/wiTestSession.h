#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "moMediaRecord.h"
#include "wiSession.h"
#include "wiSinkHolder.h"

// A session without a device for the tests: InitializeSession adds a video
// and an audio stream; deliveries are made by the tests through Deliver
// (on a thread of a given name) or by the threads Start runs.
class wiTestSession : public wiSession {
public:
	wiTestSession() = default;

	int32_t InitializeSession(zRecord* device, const char* url, xCUnknown* owner,
		int32_t* outStreamIndex) override;
	int32_t UpdateDeviceSettings(zRecord*) override { return 0; }
	int32_t SetAction(wiTickAction* sink, int32_t streamIndex, int32_t streamNumber) override;
	int32_t Start() override { return 0; }
	int32_t Stop() override { return 0; }
	int32_t CloseStreams() override { return 0; }
	int32_t ReopenStreams() override { return 0; }
	int32_t ReconfigureDeviceOutput(int32_t, zRecord*, const moMediaRecord*) override { return 0; }
	int32_t SetEnable(int32_t streamIndex, int32_t streamNumber, bool enable) override;
	bool IsEnabled(int32_t streamIndex, int32_t streamNumber) override;
	int32_t GetConnectionFormat(int32_t streamIndex, moMediaRecord* outFormat,
		int32_t streamNumber) override;
	int32_t GetDescription(zRecord*) override { return 0; }
	bool IsRunning() override { return false; }
	int32_t StreamCount(int32_t) const override { return int32_t(fStreams.size()); }

	// The stream's delivery guard; null for a stream number out of range.
	wiSinkHolder* Holder(int32_t streamNumber);
	// The first frame after a start or stop tells both sinks, in stream order.
	void FrameArrived();
	void FramesStopped();

private:
	struct Stream {
		explicit Stream(uint32_t type) : format(type) {}
		moMediaRecord format;
		bool enabled = true;
		wiSinkHolder sink;
	};
	Stream* stream(int32_t streamNumber);

	std::deque<std::unique_ptr<Stream>> fStreams;
};
