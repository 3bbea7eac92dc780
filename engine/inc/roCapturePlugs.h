#pragma once
#include <cstdint>

#include "xIUnknown.h"

class wiSession;
class zRecord;
class zString;

constexpr const char* kroXICapturePlugs = "roXICapturePlugs";

// A capture source's device controls, offered to the user interface: the
// device's inputs and its settings dialog, each forwarded to the capture
// session of the source's stream.
class roXICapturePlugs : public xIUnknown {
public:
	virtual int32_t GetDeviceInputCount(int32_t* outCount, int32_t* outCurrent) = 0;
	virtual int32_t GetDeviceInputName(int32_t input, zString* outName) = 0;
	virtual int32_t SetDeviceInput(int32_t input) = 0;
	virtual bool HasCustomWindowInterface() = 0;
	virtual bool ShowCustomWindowInterface() = 0;
	virtual int32_t UpdateDeviceSettings(zRecord* record) = 0;
	// The session, without a reference.
	virtual wiSession* GetSession() = 0;
};
