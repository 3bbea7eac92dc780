#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "roMold.h"
#include "xCUnknown.h"
#include "zString.h"

class wiDevIterator;
class wiSession;

// The mold of live capture devices. It lists the devices the capture
// library finds as "capture" source records, and turns such a record into
// renderers: one video capture renderer per video stream and one audio
// capture renderer per audio stream of a session it opens. It keeps every
// session, so that a second record for an open device gets the renderers
// already running. Excluded devices are refused even when open.
//
// No lock of its own: the mold registry serialises CreateRenderer,
// Refresh and SetExcludedDevices, and the descriptions are walked by one
// thread at a time.
class roCaptureMold : public xCUnknown, public roXIFactoryMold {
public:
	// How sessions and device lists are made: the capture library's by
	// default; tests put their own.
	using SessionMaker = int32_t (*)(wiSession** out, const char* url);
	using IteratorMaker = wiDevIterator* (*)();

	roCaptureMold();
	roCaptureMold(SessionMaker sessions, IteratorMaker iterators);

	int32_t QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
	int32_t AddRef() override { return Concrete_AddRef(); }
	int32_t Release() override { return Concrete_Release(); }
	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	// Closes every session, scans the devices again and reopens the
	// sessions of devices that are not excluded.
	void Refresh() override;
	void SetExcludedDevices(zRecord* devices) override;
	// -2016 (not claimed) for a record that is not exactly "capture" or
	// lacks "url", "format" or a unique id; -2017 for an excluded device;
	// -2018 when the session has no audio or video stream; a session's own
	// failure as it is.
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override;
	void EndDescribe() override {}
	// -2019 without a device list, -2020 after the last device.
	int32_t Describe(zRecord* record) override;

protected:
	~roCaptureMold() override;

private:
	struct Entry {
		zString uniqueID;
		roRenderer* renderer = nullptr;  // one reference
		wiSession* session = nullptr;    // on the last entry of a session; no reference
		uint32_t kind = 0;               // 'mvid' or 'maut'
	};

	bool is_excluded(const char* uniqueID) const;
	int32_t open_session(zRecord* source, const char* url, const char* uniqueID,
		zList<roRenderer*>* renderers, roBufferGroup* group, zRecord* result);

	SessionMaker fSessions;
	IteratorMaker fIterators;
	wiDevIterator* fIterator = nullptr;  // one reference, made by the first BeginDescribe
	std::vector<Entry> fEntries;
	std::unique_ptr<zRecord> fExcluded;
};
