#pragma once
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QTimer>
#include <memory>

class QWidget;
class vnRegionSelector;
class vnRegionSelectorView;

// Receives the result: the rectangle in the overlay's view coordinates
// (origin at the display's bottom-left corner, y upwards, in points);
// width or height 0 means cancelled.
class vnRegionSelectorDelegate {
public:
	virtual ~vnRegionSelectorDelegate() = default;
	virtual void RegionSelectionComplete(vnRegionSelector* selector, const QRectF& selection) = 0;
};

// The overlay on which the user draws a capture region over one display: a
// frameless, translucent window above everything else, covering the
// display's geometry wherever the display lies on the desktop. Made once and
// reused; each Show makes a new overlay window and fades it in, Hide fades
// it out. Main thread only.
class vnRegionSelector : public QObject {
	Q_OBJECT
public:
	vnRegionSelector();
	~vnRegionSelector() override;

	void SetScreen(QScreen* screen);  // not owned; forgotten when the display goes
	QScreen* Screen() const;
	void SetDelegate(vnRegionSelectorDelegate* d);  // not owned
	vnRegionSelectorDelegate* Delegate() const;
	void SetSelection(const QRectF& selection);  // view coordinates, as the delegate's
	QRectF Selection() const;

	// Without a screen nothing is shown. An overlay still on the screen,
	// fading out or not, goes at once: only the new one is faded.
	void Show();
	void Hide();
	// Hides the overlay and tells the delegate at once, while it fades out,
	// with the selection or, when cancelled, the empty rectangle.
	void EditingDone(bool cancelled);

	// For tests: the view lives as long as the selector; the window only
	// while shown or fading out, else null.
	vnRegionSelectorView* View() const { return fView.get(); }
	QWidget* OverlayWindow() const { return fOverlayWindow; }

private:
	void start_fade(float step);
	void fade_step();
	void drop_window();
	void release_view();

	QPointer<QScreen> fScreen;
	std::unique_ptr<vnRegionSelectorView> fView;  // lent to the overlay window while there is one
	QWidget* fOverlayWindow = nullptr;            // owned
	float fFadeAmount = 0;                        // the window's opacity, 0 to 1
	float fFadeStep = 0;                          // added at each tick: up fading in, down fading out
	QTimer fFadeTimer;                            // one for both ways, so a fade never outlives its window
	vnRegionSelectorDelegate* fDelegate = nullptr;
};
