#pragma once
#include <cstdint>

#include "xCUnknown.h"
#include "zString.h"

// Lists every usable capture device in one flat list. Made by
// wiDevices::CreateDeviceIterator with one reference; the caller calls
// Init before iterating and releases it when done. Not locked: one thread
// at a time.
class wiDevIterator : public xCUnknown {
public:
	enum wi_device_type : int32_t {
		kDeviceVideo = 0,
		kDeviceAudio = 1,
	};

	// One device as Next hands it out.
	struct wi_dev {
		zString name;
		zString input;  // the device's input; may be empty
		zString guid;   // a stable identifier; may be empty
		int32_t type = kDeviceVideo;  // a wi_device_type

		// "name:input:guid"; an empty part leaves its place empty, so a
		// device without guid gives "name:input:". The application keeps
		// this as the device's unique id.
		void get_unique_id(zString& out) const;
	};

	virtual int32_t Init() = 0;     // builds the list; 0
	virtual int32_t Reset() = 0;    // rewinds to the first entry
	virtual int32_t Refresh() = 0;  // scans the devices again
	virtual int32_t PrintAll() = 0;  // one trace line per entry
	// 0 at the end; else copies the entry into out and answers 1. The
	// input and guid are copied only when the entry's are not empty: a
	// caller that reuses one wi_dev keeps the previous values otherwise.
	virtual int32_t Next(wi_dev* out) = 0;
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();

protected:
	wiDevIterator() = default;
	~wiDevIterator() override = default;
};
