#pragma once
#include <cstdint>
#include <memory>

#include "zColor.h"
#include "zRect.h"

class clFontManager;
class clPicture;
class clPictureProvider;
class zCritical;
class zRecord;

// Draws a title template (see clVeilRecord) into a caller's frame buffer
// of 32-bit premultiplied ARGB words (clPicture's pixel model). Keeps its
// own copy of the description, so the application may replace it while
// other threads draw: every call holds the veil's lock throughout,
// drawing included, and is safe from any thread; drawing of one veil is
// serialised. The font manager must outlive the veil; the provider and
// the buffer are borrowed for one call.
//
// Layout: the root's children are drawn in order, each into its 'rect',
// or, inside a parent whose 'flow' is 'v' or 'h', stacked downward or
// rightward by their extent and the parent's 'gap.' within its 'bord'
// insets. An element is static, or dynamic when its "layer" begins with
// 'd'; the layer mask selects which are drawn (children of an element
// outside the mask are still drawn when they are in it). A dynamic text
// scrolls left one pixel per time unit and starts over every 'dura' units.
// An image is placed measured upward from the title's bottom edge, as the
// shipped templates were made.
class clVeil {
public:
	// Elements nested deeper than this are not drawn.
	static constexpr int kMaxDepth = 64;

	clVeil(const clFontManager& fonts, const zRecord& description);
	~clVeil();
	clVeil(const clVeil&) = delete;
	clVeil& operator=(const clVeil&) = delete;

	// A copy of the description, with children and record IDs; 0.
	int32_t GetDescription(zRecord& out) const;
	// Replaces the description with a copy; 0.
	int32_t SetDescription(const zRecord& description);
	// Whether the description writes the same XML as the given record.
	bool CompareDescription(const zRecord& description) const;

	// Draws the layers of the mask at the time into the buffer, whose
	// size is the area's (inclusive edges) and whose rows lie rowBytes
	// apart. The background is the description's 'colr', else the given
	// colour (transparent black clears), else the buffer's content stays.
	// 0, or -1 when the description has no 'wdth', the buffer is null, or
	// the area and row bytes (at least 4 x width, a multiple of 4) do not
	// describe a picture clPicture accepts; the buffer is then untouched.
	int32_t BuildToBuffer(void* buffer, const zRect& area, int32_t rowBytes,
		clPictureProvider& provider, uint8_t layerMask, int64_t time, const zColor* background);

	// The title's extent widened by the 'rect' of each direct child in the
	// mask, and their largest 'tmsc' and 'dura'. Any output may be null.
	// 0, or -1 without 'wdth' (outputs untouched).
	int32_t LayerInfo(zRect* extent, uint8_t layerMask, int64_t* timescale,
		int64_t* duration) const;

private:
	struct Pass;

	void draw_loop(Pass& pass, const zRecord& record, const zRect& area, int depth) const;
	zRect draw_element(Pass& pass, const zRecord& element, const zRect& r, char flow) const;
	void draw_image(Pass& pass, const zRecord& element, const zRect& r) const;
	zRect draw_text(Pass& pass, const zRecord& element, const zRect& r, char flow) const;
	zRect draw_color(Pass& pass, const zRecord& element, const zRect& r) const;

	const clFontManager& fFonts;
	std::unique_ptr<zCritical> fLock;      // recursive
	std::unique_ptr<zRecord> fDescription;  // guarded by fLock
};
