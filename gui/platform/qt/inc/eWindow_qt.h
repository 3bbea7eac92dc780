#pragma once
#include <QPointer>
#include <QWidget>

#include "eWindow.h"

class eWindowManager_qt;

// A framework window as a top-level QWidget. The style word gives the
// kind: floating (0x4) with a parent is a Qt::Tool window; 0x200 with a
// parent is a window-modal Qt::Dialog; anything else is a document window.
// Its close box starts a close session; activation, deactivation and
// content resizes reach the window through the manager's protection.
// Main thread.
class eWindow_qt : public eWindow {
public:
	// The largest size a window may be given.
	static constexpr int32_t kMaxSide = 2047;

	eWindow_qt(eWindowManager_qt* manager, const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent);
	~eWindow_qt() override;

	void OSData(eOSData* out) override;
	void Show(bool shown) override;
	zRect ContentRect() override;
	zRect WindowRect() override;
	void ResizeWindow(const zRect& frame) override;
	void MakeWindowForemost() override;
	bool IsWindowForemost() override;
	void RequestResizeBy(const zRect& by) override;
	void ContentFrameToWindowFrame(zRect* out, const zRect& content) override;
	void WindowFrameToContentFrame(zRect* out, const zRect& window) override;
	const char* platform_id() override { return "linux"; }
	void MoveWindowTo(int32_t left, int32_t top) override;
	void SetWindowTitle(const zString& title) override;
	void SetWindowMinMax(const zRect& minMax) override;
	void DisableResizing(bool disabled) override;
	// Captures rect of the content (eWindowSnapshot_qt) and writes it with
	// eWindowSnapshot::Write; -1 when nothing could be captured or written.
	int32_t Snapshot(zRect& rect, const char* fileName, bool wholeWindow) override;

	QWidget* Widget() const { return fWidget; }

private:
	class Widget_qt;

	QMargins frame_margins() const;

	eWindowManager_qt* const fManagerQt;
	QPointer<QWidget> fWidget;  // owned; Qt may delete it first at exit
};
