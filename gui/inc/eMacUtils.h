#pragma once
#include <cstdint>
#include <functional>

#include "zColor.h"
#include "zRect.h"
#include "zString.h"

class clPictureProvider;
class eTrackingState;
class zRecord;
struct ePurse;
class QCursor;
class QWidget;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// A colour of three 16-bit channels, as widget palettes and the list
// colours give them.
struct eRGBColor {
	uint16_t red = 0;
	uint16_t green = 0;
	uint16_t blue = 0;
	bool operator==(const eRGBColor&) const = default;
};

// The framework's meeting point with the platform that needs no window
// system: conversions between the foundation's values and the drawing
// and widget libraries', and the small drawing routines that native
// controls and grids share. Drawing goes into Cairo contexts whose y
// grows downward, in the context's user space; rectangles named "bounds"
// are the view's rectangle in that space. Conversions are safe from any
// thread; drawing runs on the thread that owns the context.
class eMacUtils {
public:
	// Alternating grid rows: A white, B a pale blue (#F0F4FF).
	static constexpr eRGBColor Color_List_A{0xffff, 0xffff, 0xffff};
	static constexpr eRGBColor Color_List_B{0xf0f0, 0xf4f4, 0xffff};
	// Selected rows in a window that is not active.
	static constexpr eRGBColor Color_List_InactiveSelection{0xd0d0, 0xd0d0, 0xd0d0};
	// Passes DrawTextCenteredInView may spend shortening a text.
	static constexpr int32_t kMaxShortenPasses = 100;
	// Room kept for the ellipsis once a text has been shortened.
	static constexpr int32_t kEllipsisRoom = 8;

	// zRect is inclusive, float rectangles are not: (0, 0, 9, 9) is the
	// float rectangle (0, 0, 10, 10). Floats are truncated coming back.
	static void ConvertRect(zFloatRect* out, const zRect& rect);
	static void ConvertRect(zRect* out, const zFloatRect& rect);
	// Each 8-bit channel repeated in both bytes (0xAB to 0xABAB); alpha
	// dropped.
	static void ConvertColor(eRGBColor& out, const zColor& color);
	// Four floats red, green, blue, alpha from 0 to 1; a 16-bit colour is
	// opaque.
	static void ConvertColor(float* out, const zColor& color);
	static void ConvertColor(float* out, const eRGBColor& color);
	// The high byte of each channel, opaque.
	static zColor ToColor(const eRGBColor& color);
	// A null text gives "". 0.
	static int32_t ConvertString(zString* out, const char* text);
	// UTF-16 to UTF-8; -1 with out emptied when the units are not valid
	// UTF-16 (an unpaired surrogate) or out is null.
	static int32_t ConvertString(zString* out, const char16_t* units, int32_t count);
	// A file reference is a checked absolute path: the path of an
	// existing file that is not a folder, with symbolic links and "."
	// and ".." steps resolved. -1 with out emptied for a null, relative
	// or missing path, or a folder.
	static int32_t ConvertPath(zString* out, const char* path);

	// Adds a closed path: the plain rectangle when either oval size is 0,
	// else the rectangle with elliptical corners of those radii.
	static void RoundRectPath(cairo_t* context, const zFloatRect& rect, float ovalWidth,
		float ovalHeight);
	// The image at its own size centred in the bounds; state 3 at alpha
	// 0.5, state 2 with a shadow of blur 5 around it, others plainly.
	// -1 without a context or image.
	static int32_t DrawImageInView(cairo_t* context, const zRect& bounds, cairo_surface_t* image,
		int32_t state);
	// Fits a text into available pixels as DrawTextCenteredInView does:
	// a text narrower than available is kept; otherwise the longest
	// prefix (whole UTF-8 characters, at least one) narrower than
	// available - kEllipsisRoom gets "…" appended. A single character, an
	// empty text, or one no prefix of which fits, is kept as it stands.
	// measure answers a text's width in pixels. The answer tells whether
	// the text was shortened; out gets the text to draw.
	static bool ShortenToFit(const char* text, int32_t available,
		const std::function<int32_t(const char*)>& measure, zString* out);
	// Draws one line of text in the family and size (pixels) and colour,
	// centred in the bounds, shortened to fit the width less 6 and the
	// right inset (the only inset used); a shortened text, or one wider
	// than the bounds, starts 3 pixels in. Alpha 0 draws opaque. 0, or -1
	// without a context or with an empty text.
	static int32_t DrawTextCenteredInView(cairo_t* context, const zRect& bounds, const char* text,
		const char* family, int32_t size, const zColor& color, const zRect& insets, float alpha);
	// A downward arrow in the 10-pixel strip at the bounds' right edge,
	// over the lower half of their height.
	static void DrawPopupArrow(cairo_t* context, const zRect& bounds, const zColor& color);
	// The rectangle clipped to the visible bounds, inset by 1, stroked
	// 2.5 wide in the colour.
	static void DrawDragHilite(cairo_t* context, const zRect& visible, const zRect& rect,
		const zColor& color);

	// The picture of the resource name as a Cairo image the caller
	// destroys; the picture goes back to the provider. Null when either
	// is missing.
	static cairo_surface_t* ImageFromRsrc(clPictureProvider* provider, const char* name);
	// The same for the picture of the icon group's state (the icon name
	// itself when the group names none) from the purse's pictures.
	static cairo_surface_t* CreateImageByIconAndState(ePurse& purse, const char* iconName,
		int32_t state);
	// A file of the resource folder read as a picture; null when missing
	// or unreadable.
	static cairo_surface_t* PNGFromBundle(ePurse& purse, const char* name);

	// Widget functions, defined by the Qt layer (libruk_qt); main thread.
	// A window's content widget is the origin of window coordinates.

	// From the window's content widget into the coordinates of the
	// control's parent; unchanged when either is missing.
	static void ConvertWindowRectToLocalRect(zFloatRect* rect, QWidget* control, QWidget* window);
	// The control's bounds in its window's coordinates, inclusive; with
	// clip, cut to every ancestor's bounds. -1 without a control.
	static int32_t GetViewBoundsInWindow(zRect* out, QWidget* control, bool clip);
	static int32_t GetViewBoundsInGlobal(zRect* out, QWidget* control);
	// The widget's text through its "text" property; "" when it has none.
	static int32_t GetStringForView(QWidget* control, zString* out);
	// A null text counts as empty; -1 when the widget has no text.
	static int32_t SetStringForView(QWidget* control, const char* text);
	// The event type the application answers by rebuilding every window's
	// menus; posted to the application at high priority.
	static int32_t MenuRebuildEventType();
	static void PostMenuRebuildEventToApp();
	// Pops up the menu described by the record (children are items with
	// `title`, `command`, and child items for a sub-menu; "-" a line) with
	// its top-left at the global point; markedItem (from 1) is checked.
	// The chosen item's number, plus the number of the top-level item
	// holding its sub-menu shifted by 16; 0 when nothing was chosen. No
	// lock may be held: the menu runs a nested event loop.
	static int32_t DoPopup1(const zPoint& global, const zRecord& menu, int32_t markedItem);
	static int32_t DoPopup1(QWidget* control, const zRecord& menu, int32_t markedItem);
	// The chosen item's command; false when nothing with a command was chosen.
	static bool DoPopupCmd(uint32_t* command, const zPoint& global, const zRecord& menu, int32_t markedItem);
	// Follows the mouse after a click at the control-local point until
	// something happens: 0 released, 1 dragged vertically past the
	// threshold, 2 not tracked (the click lies within rightEdge of the
	// right edge), 3 held for holdMilliseconds, 4 entered, 5 left the
	// control (with trackInside); 2 as well when the control is destroyed
	// meanwhile. Runs a nested event loop inside the tracking state (may be
	// null), so queued notifications still flow; no lock may be held.
	static int32_t DoTracking(QWidget* control, const zPoint& click, int32_t rightEdge,
		int32_t holdMilliseconds, int32_t dragThreshold, bool trackInside, eTrackingState* tracking);
	// The split cursors: two bars with arrows left and right, or up and
	// down, hot spot (8, 8).
	static const QCursor& Cursor_SplitHorizontal();
	static const QCursor& Cursor_SplitVertical();
};

// Pictures of the resource folder loaded once by name, kept for the life
// of the holder. Main thread.
class eMacUtils_ImageHolder {
public:
	// A name that cannot be loaded leaves a null entry.
	eMacUtils_ImageHolder(ePurse& purse, const char* const* names, int32_t count);
	~eMacUtils_ImageHolder();
	eMacUtils_ImageHolder(const eMacUtils_ImageHolder&) = delete;
	eMacUtils_ImageHolder& operator=(const eMacUtils_ImageHolder&) = delete;

	int32_t Count() const { return fCount; }
	// Borrowed; null for an index out of range.
	cairo_surface_t* ImageByIndex(int32_t index) const;

private:
	cairo_surface_t** fImages = nullptr;  // owned references
	int32_t fCount = 0;
};
