#pragma once
#include <cstdint>

#include "zColor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class clFont;
class zBuffer;
struct clShadow;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Export qualities of WriteToFile and WriteToBuffer; any other value is
// the high quality.
constexpr uint32_t kPictureQualityLow = 'qLow';
constexpr uint32_t kPictureQualityNormal = 'qNrm';

// A Cairo context lent by a picture; owns nothing.
class clDrawContext {
public:
	explicit clDrawContext(cairo_t* context) : fContext(context) {}
	cairo_t* Context() const { return fContext; }

private:
	cairo_t* fContext;
};

// The system's bitmap: 32-bit pixels with alpha, one native-endian word
// each, alpha in the top byte, then red, green, blue (in memory on this
// machine: blue, green, red, alpha), colour premultiplied by alpha (a
// Cairo ARGB32 image). Rows lie row-bytes apart; the pixels belong to the
// picture or are borrowed from the caller of Create.
//
// A picture read from a file or buffer holds its image only: drawing into
// it fails until something gives it a pixel store (LockPixels,
// ToPixelBuffer, a write, or being the source of Copy). Coordinates are
// pixels, y growing downward, rectangles with inclusive edges, except
// where DrawPicture says otherwise.
//
// Results are 0, or -1 on failure; a failure leaves the picture as it
// was. One picture belongs to one thread at a time.
class clPicture {
public:
	// Pictures larger than this are refused, whatever their source.
	static constexpr int32_t kMaxSide = 32767;
	static constexpr int64_t kMaxBytes = int64_t(512) << 20;

	clPicture();
	~clPicture();
	clPicture(const clPicture&) = delete;
	clPicture& operator=(const clPicture&) = delete;

	// Over the caller's pixels (kept alive by the caller, never freed
	// here), or over own zeroed pixels when pixels is null. Row bytes 0
	// means 4 x width. Refuses a picture that is not empty, sizes not
	// positive or beyond the limits, and row bytes below 4 x width or not
	// a multiple of 4.
	int32_t Create(int32_t width, int32_t height, int32_t rowBytes, void* pixels);

	// PNG, JPEG, GIF, TIFF and the other formats gdk-pixbuf reads. Never
	// creates or changes a file. Broken, truncated and oversized images
	// give -1. The picture must be empty.
	int32_t ReadFromFile(const char* path);
	// Any of those formats from memory.
	int32_t ReadFromBuffer(const void* data, uint32_t length);

	// The format follows the extension, compared exactly: "jpg" JPEG,
	// "gif" GIF, anything else PNG. Written to a temporary file in the
	// same folder and renamed into place: a failed write leaves any old
	// file whole and no new one.
	int32_t WriteToFile(const char* path, uint32_t quality);
	// Format "jpg" JPEG, "gif" GIF, else PNG; the buffer is replaced on
	// success only.
	int32_t WriteToBuffer(zBuffer& buffer, const char* format, uint32_t quality);

	int32_t Width() const;
	int32_t Height() const;
	int32_t GetBounds(int32_t* width, int32_t* height) const;  // -1 when empty
	bool IsEmpty() const { return fSurface == nullptr; }

	// The picture as a Cairo image surface with one more reference, which
	// the caller drops (cairo_surface_destroy); null when empty.
	cairo_surface_t* GetImageRef() const;

	// Hands out the pixels (making the store if needed); changes made
	// through them are seen by drawing after UnlockPixels.
	int32_t LockPixels(uint32_t** pixels, uint32_t* rowBytes);
	int32_t UnlockPixels();

	// A context over the pixels with its state saved; give it back with
	// ReturnDrawContext, which restores the state and deletes it. Null
	// without a pixel store.
	clDrawContext* BorrowDrawContext();
	void ReturnDrawContext(clDrawContext* context);

	// Fills the rectangle over what is there; with shadow, the fill casts
	// a black shadow (alpha 180) 2 pixels right and down, blurred by 2.
	int32_t DrawColor(const zColor& color, const zRect& rect, bool shadow);
	// Draws length bytes of text (-1: all) with its top-left at the point,
	// or placed in the justification rectangle by the font's flags (right,
	// left, bottom, top, vertical centre, horizontal centre, a later one
	// overriding an earlier). Casts the font's shadow when it has one. An
	// empty or null text draws nothing and returns 0.
	int32_t DrawString(const char* text, int32_t length, const clFont& font, const zPoint& point,
		const zRect* justification);
	// The text's extent from the bounds' left and top (clATSU::StringBounds).
	int32_t CalculateStringSize(const char* text, const clFont& font, zRect& bounds);
	// Draws the source scaled into the rectangle, measured upward from
	// this picture's bottom edge: rect.top is the lowest row the source
	// covers, counted from the bottom. A rectangle covering the whole
	// picture lands where a top-down one would.
	int32_t DrawPicture(const clPicture* source, const zRect& rect);
	// Draws the picture scaled into the rectangle in the context's own
	// coordinates; nothing without a context or an image. Always 0.
	int32_t RenderToContext(cairo_t* context, const zRect& rect) const;

	// Makes this empty picture (w + d) x (h + d) with d = offset + blur
	// (truncated), filled with the background, with the source at its
	// top-left corner casting a shadow of black at alpha 1/3 right and down
	// by the offset.
	int32_t CreateFromPictureWithDropShadow(const clPicture& source, const zColor& background,
		float offset, float blur);

	// Makes this empty picture an own copy of the source's pixels (same
	// size and row bytes), giving the source its pixel store if needed.
	int32_t Copy(clPicture& source);
	// The pixels, row bytes x height, copied into the buffer (32-byte
	// aligned); -1 and row bytes 0 when there are none.
	int32_t ToPixelBuffer(zBuffer& buffer, uint32_t* rowBytes);

	void SetUniqueID(const char* id) { fUniqueID = id; }
	const char* UniqueID() const { return fUniqueID.String(); }  // "" when unset

	// The parts of a stretchable image drawn into dest: direction 'c' nine
	// parts, 'h' three side by side, 'v' three stacked; for 'h' and 'v',
	// mode 'c' stretches the centre column or row, 'e' the outer ones.
	// Source parts are image pixels from the top-left. Fills up to nine
	// parts of each and the count; false for a combination not handled or
	// an image whose size does not allow it. Empty parts are left out.
	bool buildRubberImageRects(const zRect& dest, char direction, char mode, zRect* sourceParts,
		zRect* destParts, int32_t& count) const;
	// Draws the parts into the context (y growing downward). When dest is
	// smaller than the picture in a direction that keeps edges, the whole
	// picture is drawn scaled instead. 0, or -1 when the cut is refused or
	// drawing fails.
	int32_t DrawRubberImage(cairo_t* context, const zRect& dest, char direction, char mode);

private:
	void make_empty();
	int32_t adopt(cairo_surface_t* image);
	int32_t make_picture_data();
	int32_t make_context();
	int32_t fill_with_shadow(const zRect& rect, const zColor& color, const clShadow* shadow);

	zString fUniqueID;
	cairo_surface_t* fSurface = nullptr;  // the image; null while empty
	uint8_t* fOwnPixels = nullptr;        // malloc'd; null when borrowed or decoded
	cairo_t* fContext = nullptr;          // made on first drawing
	bool fHasStore = false;               // drawing allowed
};
