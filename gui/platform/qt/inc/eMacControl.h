#pragma once
#include <cstdint>

#include "zPoint.h"
#include "zRect.h"

class QWidget;
class eQtMailbox;
struct eOSData;

// One native widget of a view, placed in window-content coordinates: the
// frame given is mapped into the widget's parent, shifted by the float
// offset and applied with setGeometry only when it differs from the last
// one applied (hiding forgets it, so showing again re-applies it).
//
// The object lives on the main thread. Views may change attributes on
// other threads under the GUI lock: the setters then queue their work to
// the widget's thread and return at once (never a blocking call: the
// writer holds the lock the main thread may wait for). Queued work is
// dropped when the widget is gone by then.
class eMacControl {
public:
	eMacControl();
	~eMacControl();  // destroys the widget
	eMacControl(const eMacControl&) = delete;
	eMacControl& operator=(const eMacControl&) = delete;

	// The widget whose origin is window-content coordinates for a
	// window's top-level widget (word 0 of its platform data): a main
	// window's central widget, else the window itself.
	static QWidget* WindowContent(QWidget* window);
	// Where a view's native widget embeds: word 1 of the platform data,
	// else the window's content. Null outside a window.
	static QWidget* NativeParent(const eOSData& data);

	// Takes the widget. Its parent becomes the given one, or the
	// window's content without one; window is the top-level widget.
	// 0, or -1 without a widget.
	int32_t SetMacControl(QWidget* control, QWidget* parent, QWidget* window);
	void Destroy();

	QWidget* GetMacControl() const { return fControl; }
	QWidget* GetHIView() const { return fControl; }
	int32_t GetValue() const;  // the widget's "value" property, 0 without one
	bool IsVisible() const;
	void SetVisible(bool visible);
	bool IsGhosted() const;
	void SetGhosted(bool ghosted);
	void SetTitle(const char* text);  // the widget's "text" property
	void SetFrame(const zRect& frame);
	// The next SetFrame applies the new offset, whatever the frame.
	void SetFloatOffset(const zFloatPoint& offset);
	// The frame last applied, inclusive; all zero before the first and
	// after hiding.
	void GetLastFrame(zRect* out) const;
	int32_t HIView_GetBounds(zRect* out) const;
	void HIView_SetNeedsDisplay();

	// A pointer kept on the widget under a tag (a dynamic property, so it
	// is a whole pointer). 0, or -1 without a widget or, for Get, the tag.
	int32_t SetPointer(const char* tag, void* pointer);
	int32_t GetPointer(const char* tag, void** pointer) const;

private:
	bool on_widget_thread() const;
	void set_visible_here(bool visible);
	void set_frame_here(const zRect& frame);

	QWidget* fControl = nullptr;  // owned
	QWidget* fWindow = nullptr;   // the window's content widget, not owned
	eQtMailbox* fMailbox = nullptr;  // a child of the widget: work from other threads
	zFloatRect fLastFrame;        // in the parent's coordinates, offset included
	zFloatPoint fOffset;
};
