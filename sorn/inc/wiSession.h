#pragma once
#include <atomic>
#include <cstdint>

#include "xCUnknown.h"

class moMediaRecord;
class wiTickAction;
class zRecord;
class zString;

// A capture session: one device opened for capture, holding one or more
// streams, each with a media format, an enabled flag and at most one sink.
// Made by wiDevices::CreateSession with one reference; released by its
// owner. The virtual operations keep this order, on which clients rely.
//
// Stream addressing: InitializeSession hands back the number of streams
// the session held before this device's streams were added (0 for a fresh
// session). SetAction, SetEnable, IsEnabled and GetConnectionFormat select
// a stream by its number in the session; ReconfigureDeviceOutput and the
// device-input operations take the stream's position in the session's
// list (the application passes its stream index there). StreamCount
// ignores its argument.
//
// Every sink call of a session goes through a wiSinkHolder: SetAction with
// a null sink returns only once no other thread is inside the old sink.
// Missing arguments answer -22.
class wiSession : public xCUnknown {
public:
	virtual int32_t InitializeSession(zRecord* device, const char* url, xCUnknown* owner,
		int32_t* outStreamIndex) = 0;
	virtual int32_t UpdateDeviceSettings(zRecord* device) = 0;
	virtual int32_t SetAction(wiTickAction* sink, int32_t streamIndex, int32_t streamNumber) = 0;
	virtual int32_t PrepareToStart();  // 0
	virtual int32_t Start() = 0;
	virtual int32_t Stop() = 0;
	virtual int32_t CloseStreams() = 0;
	virtual int32_t ReopenStreams() = 0;
	// -28: the base knows no property.
	virtual int32_t GetProperty(uint32_t id, int32_t* outCount, void* outValue);
	virtual int32_t ReconfigureDeviceOutput(int32_t streamPosition, zRecord* settings,
		const moMediaRecord* wanted) = 0;
	virtual int32_t SetEnable(int32_t streamIndex, int32_t streamNumber, bool enable) = 0;
	virtual bool IsEnabled(int32_t streamIndex, int32_t streamNumber) = 0;
	virtual int32_t GetConnectionFormat(int32_t streamIndex, moMediaRecord* outFormat,
		int32_t streamNumber) = 0;
	// The base has no device inputs: -1.
	virtual int32_t GetDeviceInputCount(int32_t streamPosition, int32_t* outCount,
		int32_t* outCurrent);
	virtual int32_t GetDeviceInputName(int32_t streamPosition, int32_t input, zString* outName);
	virtual int32_t SetDeviceInput(int32_t streamPosition, int32_t input);
	virtual int32_t RequestCompressedData();  // -1
	virtual int32_t GetDescription(zRecord* outDescription) = 0;
	virtual bool IsRunning() = 0;
	virtual int32_t StreamCount(int32_t streamIndex) const = 0;
	virtual bool HasCustomWindowInterface() const;  // false
	virtual int32_t ShowCustomWindowInterface();    // 0
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();

	// The session-wide frames-flowing flag, changed only by compare-and-
	// exchange (sequentially consistent). True for the caller that turned
	// it: the first frame after a start or a stop, the first stop after
	// frames flowed. Safe from any thread.
	bool NotifyFrameReceived();
	bool NotifyFramesStopped();

protected:
	wiSession() = default;
	~wiSession() override = default;

private:
	std::atomic<int32_t> fFramesFlowing{0};
};
