#pragma once
#include <atomic>
#include <cstdint>

#include "vnSnapshotBuffer.h"
#include "xRef.h"
#include "zBuffer.h"
#include "zRect.h"

// A source of screen frames and of the cursor image. Sources are not locked
// inside: the presenter calls Grab, MouseInfo and MaximumRect holding its
// configuration lock; IsMuted and IsScreenSaverActive may be read without.
class vnSnapshot {
public:
	virtual ~vnSnapshot() = default;

	// A new empty frame of this source's kind, owned by the caller (Release).
	virtual vnSnapshotBuffer* NewBuffer() = 0;
	virtual bool IsScreenSaverActive() = 0;

	// The flags are atomic: the main thread sets them while executors read.
	virtual void SetIgnoreScreenDiffs(bool ignore) { fIgnoreScreenDiffs.store(ignore); }
	virtual bool IgnoreScreenDiffs() { return fIgnoreScreenDiffs.load(); }
	virtual bool IsMuted() { return fMuted.load(); }
	virtual void Mute(bool mute) { fMuted.store(mute); }

	// The cursor image with its rectangle in global coordinates (its top-left
	// corner is the pointer minus the hot spot), rows bottom-up, colour space
	// kColorSpaceCursor. 0, or -1 when there is no cursor image.
	virtual int32_t MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace) = 0;

	// Grabs the rectangle that crop describes into *buffer (made or replaced
	// when null or of another kind; the caller owns it either way). outRect,
	// when given, receives the rectangle read in global coordinates. On
	// failure the buffer keeps its contents and configuration.
	virtual int32_t Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect* outRect) = 0;
	virtual zRect MaximumRect() = 0;

	// Counted: only the first Open opens and only the last Close closes. A
	// source whose opening failed still counts as opened.
	int32_t Open();
	void Close();
	bool is_open() const { return fOpenCount > 0; }

protected:
	virtual int32_t do_open() = 0;
	virtual void do_close() = 0;

private:
	int32_t fOpenCount = 0;
	std::atomic<bool> fMuted{false};
	std::atomic<bool> fIgnoreScreenDiffs{false};
};

// source.Grab into a held buffer, which the grab may replace.
int32_t vnGrabInto(vnSnapshot& source, xRef<vnSnapshotBuffer>& buffer, const zRect& crop, zRect* outRect);
