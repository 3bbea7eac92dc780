#pragma once
#include <QMargins>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

#include "eWindow.h"

class eWindowBar_qt;
class eWindowManager_qt;

// A framework window as a top-level QMainWindow: the menu bar and the
// window bar sit above the content widget, which the views fill and
// which is the window's content for the framework (its frames, sizes and
// limits; a bar that comes or goes keeps the content's size). The style
// word gives the
// kind: floating (0x4) with a parent is a Qt::Tool window; 0x200 with a
// parent is a window-modal Qt::Dialog; anything else is a document window.
// Its platform data's word 0 is the top-level widget, word 1 the content.
// Its close box starts a close session; activation, deactivation,
// content resizes and tool tips reach the window through the manager's
// protection. The modified mark is Qt's, outside the framework's title.
// Main thread.
class eWindow_qt : public eWindow {
public:
	// The largest size a window may be given.
	static constexpr int32_t kMaxSide = 2047;

	eWindow_qt(eWindowManager_qt* manager, const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent);
	~eWindow_qt() override;

	void OSData(eOSData* out) override;
	// Shows or hides the widget and the sash's views, and tells the glasses.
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
	// kPlaceOnParent with a parent centres the window on it, anything
	// else on its screen's available area. The window is centred again
	// when it next shows, at the size it shows at.
	void PositionWindow(uint32_t how, eWindow* against) override;
	// The keyboard focus goes to the first widget of the content, in the
	// window's focus chain, that takes focus by the Tab key.
	void Focus_GoToFirst() override;
	void SetWindowTitle(const zString& title) override;
	void SetWindowMinMax(const zRect& minMax) override;
	void DisableResizing(bool disabled) override;
	void SetAsDirty(bool dirty) override;
	// Keeps an O_PATH descriptor of the document, so a rename or delete
	// under the open window is seen: the location answers true only when
	// the path changed and the file still exists.
	void SetWindowDocumentInfo(const char* path) override;
	bool GetWindowCurrentDocumentLocation(zString& out) override;
	// Captures rect of the content (eWindowSnapshot_qt) and writes it with
	// eWindowSnapshot::Write; -1 when nothing could be captured or written.
	int32_t Snapshot(zRect& rect, const char* fileName, bool wholeWindow) override;
	// Window information: the frame saved is the content's (with a glass
	// that keeps only the position, the size is the one last restored);
	// restoring takes the frame, never below the minimum, as the content.
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	// "cmd_window_zoom" maximises the window, or puts it back.
	bool HandleCommand(const char* command) override;
	// A window whose top lies above the available area of the screen it is
	// on (below a top panel, say) moves down by the difference. available
	// holds each screen's available area; frame is the window's, frame
	// included. The frame to use.
	static QRect PinBelowAvailableTop(const QRect& frame, const QList<QRect>& available);

	// Builds the window bar from its description and hands its interface
	// to the sash. 0, or -1 when the window has no sash.
	int32_t AttachWindowBar(zRecord& description) override;

	QWidget* Widget() const { return fWidget; }  // the top-level widget
	QWidget* Content() const;                    // null once Qt deleted the window
	eWindowBar_qt* WindowBar() const { return fWindowBar.get(); }
	eWindowManager_qt* ManagerQt() const { return fManagerQt; }
	// The framework window whose top-level or content widget this is;
	// null for any other widget, and once the window is gone.
	static eWindow_qt* ForWidget(QWidget* widget);

private:
	class Widget_qt;

	QMargins frame_margins() const;
	QMargins bar_margins() const;
	void bars_changed();
	void apply_min_max(const zRect& minMax);
	QMargins decoration() const;
	void place();
	// With RUK_LAYOUT_DIR set, what a driving test aims at goes to a file
	// there (eWindowLayout_qt.h).
	void write_layout();

	eWindowManager_qt* const fManagerQt;
	QPointer<QWidget> fWidget;  // owned; Qt may delete it first at exit
	std::unique_ptr<eWindowBar_qt> fWindowBar;  // its toolbar lives in fWidget
	QMargins fBarMargins;       // what the bars took when last looked at
	zRect fInformationFrame;    // the frame last restored from window information
	int fDocument = -1;         // O_PATH descriptor, or -1
	zString fDocumentPath;      // the path last reported
	bool fPlacing = false;      // a PositionWindow request waits for the window to show
	uint32_t fPlacement = 0;    // what it asked
	int32_t fPlaceAgainstID = 0;  // the window it centres on, 0 for the screen
};
