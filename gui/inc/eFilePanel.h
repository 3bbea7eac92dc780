#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "eOSData.h"
#include "zString.h"

class zRecord;

// A panel that asks the user for files to open, a name to save under, or
// a folder. It never blocks its caller with a result: the caller hands it
// a request record, and when the user accepts or cancels, a copy of that
// record completed with the outcome ('open', 'save' or 'cncl' in
// `content`), one child `name` per chosen path and the final folder
// ("location", open and save only) is posted to the panel's observer.
// Each sash owns one, made on first use, so results reach the sash's
// handler after the panel's own call has returned.
//
// The platform half runs the panel; the panels, and everything here but
// IsPanelOpen, are used on the main thread.
class eFilePanel {
public:
	using Maker = eFilePanel* (*)(int32_t observerID, const eOSData* owner);
	// The platform's panel maker; before windows exist.
	static void SetPlatformMaker(Maker maker);
	// A panel posting to the observer, over the owner window (null for
	// a free-standing panel); null without a platform.
	static eFilePanel* Factory(int32_t observerID, const eOSData* owner);
	// The open panel's filter: folders always; files only with an extension
	// (after the last dot) that a filter names exactly, or with a filter
	// "*"; dot files never.
	static bool Accepts(const zRecord& filters, const char* path, bool isFolder);

	eFilePanel(int32_t observerID, const eOSData* owner);
	virtual ~eFilePanel();
	eFilePanel(const eFilePanel&) = delete;
	eFilePanel& operator=(const eFilePanel&) = delete;

	void EmptyFilters();
	// value: an extension without the dot, or "*".
	void AddFilter(const char* name, const char* value);
	const zRecord& Filters() const { return *fFilters; }
	// The request's copy becomes the record results complete.
	void AssignTemplate(const zRecord& request);
	zRecord* GetNotificationRecord() { return fNotification.get(); }
	// Posts a copy of the completed record to the observer, which takes it.
	void SendNotification();

	// Start the panel and answer 0; the outcome arrives only as the
	// notification. The default name of OpenFile and OpenDir is not used;
	// messageKey and folder may be null or empty.
	virtual int32_t OpenFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) = 0;
	virtual int32_t SaveFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) = 0;
	virtual int32_t OpenDir(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) = 0;
	// From the start of a panel to its outcome; safe from any thread.
	bool IsPanelOpen() const { return fOpen.load(); }

protected:
	void SetPanelOpen(bool open) { fOpen.store(open); }
	const eOSData* Owner() const { return fHasOwner ? &fOwner : nullptr; }

private:
	const int32_t fObserverID;
	const eOSData fOwner;
	const bool fHasOwner;
	std::unique_ptr<zRecord> fFilters;
	std::unique_ptr<zRecord> fNotification;
	std::atomic<bool> fOpen{false};
};

// Accessors of file-panel request and result records.
class eFilePanelRecord {
public:
	static constexpr uint32_t kOpen = 'open';
	static constexpr uint32_t kSave = 'save';
	static constexpr uint32_t kCancel = 'cncl';

	static void SetWhat(zRecord& record, uint32_t what);
	static uint32_t GetWhat(const zRecord& record);
	static void SetOptions(zRecord& record, uint32_t options);
	static uint32_t GetOptions(const zRecord& record);
	static void SetType(zRecord& record, uint32_t type);
	static uint32_t GetType(const zRecord& record);
	static void AppendFile(zRecord& record, const char* path);
	static int32_t GetFileCount(const zRecord& record);
	static zString GetFile(const zRecord& record, int32_t index, const char* fallback);
	static void SetLocation(zRecord& record, const char* path);
	static zString GetLocation(const zRecord& record, const char* fallback);
	static void Sort(zRecord& record);  // the children by path
};
