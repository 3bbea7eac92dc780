#pragma once
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QScreen>

class vnRegionSelector;

// Receives the result: the rectangle in the overlay's view coordinates
// (origin at the display's bottom-left corner, y upwards, in points);
// width or height 0 means cancelled.
class vnRegionSelectorDelegate {
public:
	virtual ~vnRegionSelectorDelegate() = default;
	virtual void RegionSelectionComplete(vnRegionSelector* selector, const QRectF& selection) = 0;
};

// The overlay on which the user draws a capture region over one display.
// Made once and reused for every selection; each Show makes a new overlay
// window. Main thread only.
class vnRegionSelector : public QObject {
	Q_OBJECT
public:
	vnRegionSelector();
	~vnRegionSelector() override;

	void SetScreen(QScreen* screen);  // not owned; forgotten when the display goes
	QScreen* Screen() const;
	void SetDelegate(vnRegionSelectorDelegate* d);  // not owned
	vnRegionSelectorDelegate* Delegate() const;
	void SetSelection(const QRectF& selection);
	QRectF Selection() const;

	void Show();
	void Hide();
	// Hides the overlay and tells the delegate at once, with the selection
	// or, when cancelled, the empty rectangle.
	void EditingDone(bool cancelled);

private:
	QPointer<QScreen> fScreen;
	vnRegionSelectorDelegate* fDelegate = nullptr;
	QRectF fSelection;
};
