#pragma once
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;
class vnRegionSelector;

// The overlay's content: darkens everything outside the selection, shows
// eight knobs and an instruction box, and lets the user move the selection
// or drag its edges. Everything public is in view coordinates: origin at
// the bottom-left corner, y upwards, in points; Qt's y-down widget
// coordinates stay inside. Main thread only.
//
// Knobs are numbered 1 to 8: the middles of the left, right, top and bottom
// edges, then the top-left, top-right, bottom-left and bottom-right corners.
class vnRegionSelectorView : public QWidget {
	Q_OBJECT
public:
	static constexpr double kKnobSize = 14;
	static constexpr double kMinimumSize = 24;

	explicit vnRegionSelectorView(vnRegionSelector* parent);  // parent not owned
	~vnRegionSelectorView() override;

	void SetSelection(const QRectF& selection);
	QRectF Selection() const { return fSelection; }
	// What the overlay lies over, painted beneath the shading where the
	// window cannot be translucent; a null pixmap for none.
	void SetBackdrop(const QPixmap& backdrop);
	bool HasBackdrop() const { return !fBackdrop.isNull(); }
	void SetSelectedCorner(int corner);  // the marked knob, 0 for none
	int SelectedCorner() const { return fSelectedCorner; }
	// The knob's square; any other number gives one around the origin.
	QRectF RectForCorner(int corner) const;
	// The first knob, in the order 1 to 8, whose square holds the point; 0
	// for none.
	int EdgeForPoint(const QPointF& point) const;

protected:
	void keyPressEvent(QKeyEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void paintEvent(QPaintEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void hideEvent(QHideEvent* event) override;

private:
	enum class DragMode { kNone, kMove, kKnob };

	QPointF to_view(const QPointF& widgetPoint) const;
	QRectF to_widget(const QRectF& viewRect) const;
	void update_view_rect(const QRectF& viewRect);
	void place_info_box();
	void choose_cursor(const QPointF& point);
	void drag_to(const QPointF& point);
	void paint_knob(QPainter& painter, int corner) const;

	vnRegionSelector* fParent;
	QRectF fSelection;
	QPixmap fBackdrop;
	int fSelectedCorner = 0;
	QWidget* fInfoBox;       // a child: Qt deletes it with the view
	QPointF fInfoOrigin;     // the box's bottom-left corner, kept across resizes
	DragMode fDragMode = DragMode::kNone;
	QPointF fDragStart;      // the click, in view coordinates
	QRectF fDragStartSelection;
	int fDragKnob = 0;
};
