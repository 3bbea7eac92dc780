/*
 * Keeps one record per sash in a table and offers typed setters and getters over the record's
 * variables. Setters pass a lambda to write(), which changes the record under the table's write
 * lock; getters pass one to read(), which looks at it under the read lock. Observers registered
 * through Observe() hear about the changes, so some variables serve as requests or events and not
 * as lasting state.
 */
#include "eSashData.h"

#include "eRukVocabulary.h"
#include "zRecord.h"

eSashData::eSashData() : fTable("windowsash", 0) {}

eSashData::~eSashData() = default;

// Runs change on the sash's record while the write lock is held. Returns 0, or -1 without calling
// change when the id has no record or is the root's.
template <class F>
int32_t eSashData::write(int32_t sashID, F&& change)
{
	fTable.LockWrite();
	// The root is the parent that holds the sash records, so its id is refused like an unknown
	// one.
	zRecord* record = sashID != fTable.RootID() ? fTable.GetRecord(sashID) : nullptr;
	if (record != nullptr)
		change(*record);
	fTable.UnlockWrite();
	// Only the pointer's nullness is tested here; the record itself must not be touched once the
	// lock is released.
	return record != nullptr ? 0 : -1;
}

// The reading twin of write(). On -1 look never runs, so a getter leaves the caller's out value as
// it was.
template <class F>
int32_t eSashData::read(int32_t sashID, F&& look)
{
	fTable.LockRead();
	const zRecord* record = sashID != fTable.RootID() ? fTable.GetRecord(sashID) : nullptr;
	if (record != nullptr)
		look(*record);
	fTable.UnlockRead();
	return record != nullptr ? 0 : -1;
}

int32_t eSashData::AddSash()
{
	fTable.LockWrite();
	const int32_t id = fTable.InsertRecord(new zRecord());
	fTable.UnlockWrite();
	return id;
}

int32_t eSashData::RemoveSash(int32_t sashID)
{
	fTable.LockWrite();
	const int32_t result = fTable.RemoveRecord(sashID);
	fTable.UnlockWrite();
	return result;
}

// Search and removal share one hold of the write lock, so no other thread can remove the matched
// record between the two steps.
int32_t eSashData::RemoveSashByWindowID(int32_t windowID)
{
	fTable.LockWrite();
	zRecord* match = fTable.Root()->FindChildByInt32Variable(kRukWindowId, windowID, false, 0xFFFFFFFF);
	const int32_t result = match != nullptr ? fTable.RemoveRecord(match->RecordID()) : -1;
	fTable.UnlockWrite();
	return result;
}

int32_t eSashData::Observe(int32_t observerID)
{
	fTable.LockWrite();
	// Registers for any record and any variable, so a single call covers all sashes, including
	// ones added later.
	const int32_t result = fTable.Observe(observerID, zTable::kAnyRecord, zTable::kAnyVariable);
	fTable.UnlockWrite();
	return result;
}

int32_t eSashData::SetWindowID(int32_t sashID, int32_t windowID)
{
	return write(sashID, [&](zRecord& r) { r.SetInt32(kRukWindowId, windowID); });
}

int32_t eSashData::SetTitle(int32_t sashID, const zString& title)
{
	return write(sashID, [&](zRecord& r) { r.SetCString(kSashTitle, title.String()); });
}

int32_t eSashData::SetMinMax(int32_t sashID, const zRect& minMax)
{
	return write(sashID, [&](zRecord& r) { r.SetRect(kRukMinMax, minMax); });
}

int32_t eSashData::SetDisableResize(int32_t sashID, bool disabled)
{
	return write(sashID, [&](zRecord& r) { r.SetBool(kRukNoResize, disabled); });
}

// Sets a flag that stays true until CanClose() answers and puts it back to false.
int32_t eSashData::TriggerClose(int32_t sashID)
{
	return write(sashID, [&](zRecord& r) { r.SetBool(kRukTriggerClose, true); });
}

// This is a request and not a state, so it is written with kNotifyAlways: asking twice for the
// same resize has to count twice.
int32_t eSashData::SetResizeByRequest(int32_t sashID, const zRect& by)
{
	return write(sashID, [&](zRecord& r) { r.SetRect(kRukResizeBy, by, kNotifyAlways); });
}

int32_t eSashData::SetTicker(int32_t sashID, int32_t milliseconds)
{
	return write(sashID, [&](zRecord& r) { r.SetInt32(kRukTimeMilliseconds, milliseconds, kNotifyAlways); });
}

int32_t eSashData::SetOneShotTimer(int32_t sashID, int32_t milliseconds)
{
	return write(sashID, [&](zRecord& r) { r.SetInt32(kSashOneShot, milliseconds, kNotifyAlways); });
}

int32_t eSashData::TriggerCommand(int32_t sashID, const char* command)
{
	return write(sashID, [&](zRecord& r) { r.SetCString(kRukCommand, command, kNotifyAlways); });
}

int32_t eSashData::Close(int32_t sashID)
{
	return write(sashID, [&](zRecord& r) { r.SetBool(kRukClosed, true, kNotifyAlways); });
}

int32_t eSashData::CanClose(int32_t sashID, bool canClose)
{
	return write(sashID, [&](zRecord& r) {
		// Cleared before the answer is written, so the next TriggerClose() is again a change from
		// false to true.
		r.SetBool(kRukTriggerClose, false);
		r.SetBool(kRukCanClose, canClose, kNotifyAlways);
	});
}

int32_t eSashData::TriggerSnapshot(int32_t sashID, const zRect& rect, const char* fileName, bool isWindow)
{
	return write(sashID, [&](zRecord& r) {
		// The three variables describe one snapshot. Notifications are held back until all are
		// set, so an observer does not react to the new rectangle with an old file name.
		r.SuspendNotifications();
		r.SetCString("filename", fileName != nullptr ? fileName : "", kNotifyAlways);
		r.SetBool("is_window", isWindow, kNotifyAlways);
		r.SetRect(kRukSnapshot, rect, kNotifyAlways);
		r.ResumeNotifications();
	});
}

int32_t eSashData::GetWindowID(int32_t sashID, int32_t* out)
{
	// A record without the variable yields 0 and still returns success, so the caller cannot tell
	// an unset window id from a stored 0.
	return read(sashID, [&](const zRecord& r) { *out = r.AsInt32(kRukWindowId, 0); });
}

int32_t eSashData::GetTitle(int32_t sashID, zString* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsCString(kSashTitle, ""); });
}

int32_t eSashData::GetMinMax(int32_t sashID, zRect* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsRect(kRukMinMax, zRect()); });
}

int32_t eSashData::GetDisableResize(int32_t sashID, bool* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsBool(kRukNoResize, false); });
}

int32_t eSashData::GetResizeByRequest(int32_t sashID, zRect* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsRect(kRukResizeBy, zRect()); });
}

int32_t eSashData::GetTicker(int32_t sashID, int32_t* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsInt32(kRukTimeMilliseconds, 0); });
}

int32_t eSashData::GetOneShotTimer(int32_t sashID, int32_t* out)
{
	return read(sashID, [&](const zRecord& r) { *out = r.AsInt32(kSashOneShot, 0); });
}
