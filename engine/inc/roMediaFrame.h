#pragma once
#include <atomic>
#include <cstdint>

#include "moMediaRecord.h"
#include "roClock.h"
#include "xCUnknown.h"

class zBuffer;

// One buffer of video pixels or audio samples. The frame is its own format
// description (a media record: width, height, type, colour space, bytes
// per row, bits per sample, channels, sample rate) and a reference-counted
// object whose last Release deletes it.
//
// A frame has no lock. Its hold count, marks and keys change under its
// buffer group's pass lock; its pixels are written by the renderer that
// holds it and read by later operations of the pass or by consumers.
class roMediaFrame : public moMediaRecord, public xCUnknown {
public:
	roMediaFrame();

	virtual void* LockPixels();  // counts a use; null without data
	virtual void UnlockPixels();
	virtual void* LockPixelsForRead();
	virtual void UnlockPixelsForRead();
	// Frames that keep their pixels elsewhere (textures) publish here what
	// was written.
	virtual void CommitPixels();
	virtual void* LockPixelsAt(int32_t index);  // one of several sub-buffers
	virtual void UnlockPixelsAt(int32_t index);
	virtual void CommitPixelsAt(int32_t index);
	virtual bool IsCommitDone(int32_t index);
	// Same byte size; for audio also the same bits per sample, channels
	// and sample rate.
	virtual bool MatchesFormat(const zRecord& format, int64_t byteSize);
	virtual void ClearPixels();
	// Holds the frame once more, clears the reusable mark and stamps the
	// last use with the time given (microseconds of the frame's clock);
	// the previous hold count. Without a time the clock is read.
	virtual int32_t Touch(int64_t usedMicros);
	int32_t Touch() { return Touch(fClock()); }
	virtual int32_t ReleaseHold();  // the previous hold count
	virtual int64_t DataSize();
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();
	// Becomes the format (a copy with children and record ID) and sizes
	// its data for count units of it. False, with the frame's data as it
	// was, when the format gives no size (zero or negative dimensions,
	// unknown type) or the memory cannot be had.
	virtual bool Allocate(const zRecord& format, int32_t count);
	virtual void MarkReusable();

	uint32_t GetFrameID() const { return fFrameID; }
	int32_t GetOwnerKey() const { return fOwnerKey; }
	void SetOwnerKey(int32_t key) { fOwnerKey = key; }
	int32_t GetFrameKey() const { return fFrameKey; }
	void SetFrameKey(int32_t key) { fFrameKey = key; }
	int32_t GetRequestKey() const { return fRequestKey; }
	void SetRequestKey(int32_t key) { fRequestKey = key; }
	int64_t GetTime() const { return fMediaTime; }
	void SetTime(int64_t mediaTime) { fMediaTime = mediaTime; }
	bool GetKeepFlag() const { return fKeep; }
	void SetKeepFlag(bool keep) { fKeep = keep; }
	int32_t GetSampleCount() const { return fSampleCount; }
	void SetSampleCount(int32_t count) { fSampleCount = count; }
	bool IsHeld() const { return fHoldCount > 0; }
	int32_t GetHoldCount() const { return fHoldCount; }
	int32_t GetReusableMark() const { return fReusableMark; }
	int64_t GetLastUseTime() const { return fLastUse; }
	uint32_t GetUseCount() const { return fUseCount; }
	void AddUse() { fUseCount++; }
	int32_t GetPassTag() const { return fPassTag; }
	void SetPassTag(int32_t pass) { fPassTag = pass; }
	// The clock Touch stamps with; the buffer group hands over its own.
	void SetClock(roMicroClock clock) { fClock = clock; }
	// Changes whenever the pixels may have changed (an unlock after
	// writing, a drawing into the frame), so that whoever drew from the
	// frame can tell a new picture from the one it drew.
	uint32_t ContentSerial() const { return fContentSerial.load(std::memory_order_acquire); }
	void ContentChanged() { fContentSerial.fetch_add(1, std::memory_order_acq_rel); }

	// Replaces the data with a new buffer of bytes; the old one goes only
	// when the new one was had. False for 0 bytes or more than a buffer
	// can hold.
	bool allocate_data(int64_t bytes);

protected:
	~roMediaFrame() override;

private:
	zBuffer* fData = nullptr;
	int32_t fOwnerKey = 0;
	int32_t fFrameKey = 0;
	int32_t fHoldCount = 0;
	int32_t fReusableMark = 0;
	const uint32_t fFrameID;
	int64_t fLastUse = 0;  // microseconds of fClock; 0 before the first Touch
	bool fKeep = false;
	int32_t fSampleCount = 0;
	int64_t fMediaTime = -1;  // -1: no content time
	int32_t fRequestKey = 0;
	uint32_t fUseCount = 0;
	int32_t fPassTag = 0;
	roMicroClock fClock;
	std::atomic<uint32_t> fContentSerial{0};
};
