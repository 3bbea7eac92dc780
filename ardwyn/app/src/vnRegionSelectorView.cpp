#include "vnRegionSelectorView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "vnRegionSelector.h"

namespace {

// Edges a knob moves.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kTop = 4;
constexpr int kBottom = 8;
constexpr int kKnobCount = 8;
constexpr int kKnobEdges[kKnobCount + 1] = {
	0, kLeft, kRight, kTop, kBottom, kLeft | kTop, kRight | kTop, kLeft | kBottom, kRight | kBottom,
};

constexpr int kInfoWidth = 330;
constexpr int kInfoHeight = 60;
constexpr double kInfoGap = 20;      // between the selection's top edge and the box
constexpr double kRedrawMargin = 16; // knobs and frame reach past the selection

const char* const kInfoText = "Select the region you'd like to capture.\nPress Return to save or Esc to cancel.";

// Half-open, in view coordinates, so neighbouring squares never share a point.
bool point_in(const QRectF& rect, const QPointF& point)
{
	return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
		&& point.y() < rect.y() + rect.height();
}

// The instruction box: black, with two centred lines of white text.
class vnInfoView : public QWidget {
public:
	explicit vnInfoView(QWidget* parent)
		: QWidget(parent)
	{
		resize(kInfoWidth, kInfoHeight);
		auto* label = new QLabel(QString::fromUtf8(kInfoText), this);
		label->setGeometry(10, 10, kInfoWidth - 20, kInfoHeight - 20);
		label->setTextFormat(Qt::PlainText);
		label->setAlignment(Qt::AlignCenter);
		QPalette palette = label->palette();
		palette.setColor(QPalette::WindowText, Qt::white);
		label->setPalette(palette);
		QFont font = label->font();
		font.setPixelSize(13);
		label->setFont(font);
	}

protected:
	void paintEvent(QPaintEvent* event) override
	{
		QPainter painter(this);
		painter.fillRect(event->rect(), Qt::black);
	}
};

}  // namespace

vnRegionSelectorView::vnRegionSelectorView(vnRegionSelector* parent)
	: fParent(parent)
	, fInfoBox(new vnInfoView(this))
{
	resize(100, 100);
	setFocusPolicy(Qt::StrongFocus);
	setMouseTracking(true);
	place_info_box();
}

vnRegionSelectorView::~vnRegionSelectorView() = default;

void vnRegionSelectorView::SetSelection(const QRectF& selection)
{
	if (selection == fSelection)
		return;
	update_view_rect(fSelection.adjusted(-kRedrawMargin, -kRedrawMargin, kRedrawMargin, kRedrawMargin)
						 .united(selection.adjusted(-kRedrawMargin, -kRedrawMargin, kRedrawMargin, kRedrawMargin)));
	fSelection = selection;
	// Centred over the selection; deliberately not kept inside the view.
	fInfoOrigin = QPointF(selection.x() + selection.width() / 2 - kInfoWidth / 2.0,
		selection.y() + selection.height() + kInfoGap);
	place_info_box();
}

void vnRegionSelectorView::SetBackdrop(const QPixmap& backdrop)
{
	fBackdrop = backdrop;
	update();
}

void vnRegionSelectorView::SetSelectedCorner(int corner)
{
	if (corner == fSelectedCorner)
		return;
	update_view_rect(RectForCorner(fSelectedCorner));
	fSelectedCorner = corner;
	update_view_rect(RectForCorner(fSelectedCorner));
}

QRectF vnRegionSelectorView::RectForCorner(int corner) const
{
	const double x = fSelection.x();
	const double y = fSelection.y();
	const double w = fSelection.width();
	const double h = fSelection.height();
	QPointF point;
	switch (corner) {
	case 1: point = QPointF(x, y + h / 2); break;
	case 2: point = QPointF(x + w, y + h / 2); break;
	case 3: point = QPointF(x + w / 2, y + h); break;
	case 4: point = QPointF(x + w / 2, y); break;
	case 5: point = QPointF(x, y + h); break;
	case 6: point = QPointF(x + w, y + h); break;
	case 7: point = QPointF(x, y); break;
	case 8: point = QPointF(x + w, y); break;
	default: break;
	}
	return QRectF(point.x() - kKnobSize / 2, point.y() - kKnobSize / 2, kKnobSize, kKnobSize);
}

int vnRegionSelectorView::EdgeForPoint(const QPointF& point) const
{
	for (int corner = 1; corner <= kKnobCount; ++corner) {
		if (point_in(RectForCorner(corner), point))
			return corner;
	}
	return 0;
}

void vnRegionSelectorView::keyPressEvent(QKeyEvent* event)
{
	switch (event->key()) {
	case Qt::Key_Return:
	case Qt::Key_Enter:
		fParent->EditingDone(false);
		break;
	case Qt::Key_Escape:
		fParent->EditingDone(true);
		break;
	default:
		QWidget::keyPressEvent(event);
		break;
	}
}

void vnRegionSelectorView::mouseMoveEvent(QMouseEvent* event)
{
	const QPointF point = to_view(event->position());
	if (fDragMode != DragMode::kNone)
		drag_to(point);
	else
		choose_cursor(point);
}

void vnRegionSelectorView::mousePressEvent(QMouseEvent* event)
{
	if (event->button() != Qt::LeftButton || fDragMode != DragMode::kNone) {
		QWidget::mousePressEvent(event);
		return;
	}
	fDragStart = to_view(event->position());
	fDragStartSelection = fSelection;
	fDragKnob = EdgeForPoint(fDragStart);
	if (fDragKnob != 0) {
		fDragMode = DragMode::kKnob;
	} else if (point_in(fSelection, fDragStart)) {
		fDragMode = DragMode::kMove;
		setCursor(Qt::ClosedHandCursor);
	}
}

void vnRegionSelectorView::mouseReleaseEvent(QMouseEvent* event)
{
	if (event->button() != Qt::LeftButton || fDragMode == DragMode::kNone) {
		QWidget::mouseReleaseEvent(event);
		return;
	}
	drag_to(to_view(event->position()));
	if (fDragMode == DragMode::kMove)
		setCursor(Qt::OpenHandCursor);
	fDragMode = DragMode::kNone;
}

void vnRegionSelectorView::paintEvent(QPaintEvent*)
{
	const double x = fSelection.x();
	const double y = fSelection.y();
	const double w = fSelection.width();
	const double h = fSelection.height();
	const double boundsWidth = width();
	const double boundsHeight = height();

	QPainter painter(this);
	if (!fBackdrop.isNull())
		painter.drawPixmap(rect(), fBackdrop);
	// A selection set from outside may reach past the view; an empty or
	// inverted band is skipped rather than drawn turned over.
	const auto fill = [&](const QRectF& viewRect, const QColor& colour) {
		if (viewRect.isValid())
			painter.fillRect(to_widget(viewRect), colour);
	};
	fill(fSelection, QColor::fromRgbF(1, 1, 1, 0.1f));
	const QColor shade = QColor::fromRgbF(0, 0, 0, 0.7f);
	fill(QRectF(0, 0, boundsWidth, y), shade);
	fill(QRectF(0, y + h, boundsWidth, boundsHeight - (y + h)), shade);
	fill(QRectF(0, y, x, h), shade);
	fill(QRectF(x + w, y, boundsWidth - (x + w), h), shade);

	painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
	painter.setBrush(Qt::NoBrush);
	painter.drawRect(to_widget(fSelection).adjusted(0.5, 0.5, -0.5, -0.5));

	painter.setRenderHint(QPainter::Antialiasing);
	for (int corner = 1; corner <= kKnobCount; ++corner)
		paint_knob(painter, corner);
}

void vnRegionSelectorView::resizeEvent(QResizeEvent* event)
{
	QWidget::resizeEvent(event);
	place_info_box();
}

// A key may end the selection in the middle of a drag; the button's
// release then never arrives here, and the next overlay must not go on
// dragging.
void vnRegionSelectorView::hideEvent(QHideEvent* event)
{
	QWidget::hideEvent(event);
	fDragMode = DragMode::kNone;
}

QPointF vnRegionSelectorView::to_view(const QPointF& widgetPoint) const
{
	return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

QRectF vnRegionSelectorView::to_widget(const QRectF& viewRect) const
{
	return QRectF(viewRect.x(), height() - viewRect.y() - viewRect.height(), viewRect.width(), viewRect.height());
}

void vnRegionSelectorView::update_view_rect(const QRectF& viewRect)
{
	update(to_widget(viewRect).toAlignedRect());
}

void vnRegionSelectorView::place_info_box()
{
	const QRectF box = to_widget(QRectF(fInfoOrigin, QSizeF(kInfoWidth, kInfoHeight)));
	fInfoBox->move(box.topLeft().toPoint());
}

void vnRegionSelectorView::choose_cursor(const QPointF& point)
{
	const int corner = EdgeForPoint(point);
	Qt::CursorShape shape = Qt::ArrowCursor;
	switch (corner) {
	case 1: case 2: shape = Qt::SizeHorCursor; break;
	case 3: case 4: shape = Qt::SizeVerCursor; break;
	case 5: case 8: shape = Qt::SizeFDiagCursor; break;  // top-left to bottom-right
	case 6: case 7: shape = Qt::SizeBDiagCursor; break;
	default:
		if (point_in(fSelection, point))
			shape = Qt::OpenHandCursor;
		break;
	}
	SetSelectedCorner(corner);
	setCursor(shape);
}

// Every step is measured from the click, so rounding never accumulates and
// a rectangle held at its minimum or at a border resumes where the mouse is.
void vnRegionSelectorView::drag_to(const QPointF& point)
{
	const QRectF& s0 = fDragStartSelection;
	const double dx = point.x() - fDragStart.x();
	const double dy = point.y() - fDragStart.y();
	const double boundsWidth = width();
	const double boundsHeight = height();
	double x = s0.x();
	double y = s0.y();
	double w = s0.width();
	double h = s0.height();
	if (fDragMode == DragMode::kMove) {
		x += dx;
		y += dy;
	} else {
		// A dragged edge stops at the border, where the mouse may cross onto
		// a neighbouring display: pushing the whole rectangle back instead
		// would move the edges the user is not dragging.
		const int edges = kKnobEdges[fDragKnob];
		if (edges & kRight)
			w = std::min(s0.width() + dx, boundsWidth - x);
		if (edges & kLeft) {
			x = std::max(s0.x() + dx, 0.0);
			w = s0.x() + s0.width() - x;
		}
		if (edges & kTop)
			h = std::min(s0.height() + dy, boundsHeight - y);
		if (edges & kBottom) {
			y = std::max(s0.y() + dy, 0.0);
			h = s0.y() + s0.height() - y;
		}
	}
	// A left or bottom edge pushed past the minimum carries the rectangle
	// along with the mouse.
	w = std::max(w, kMinimumSize);
	h = std::max(h, kMinimumSize);

	// In this order, without shrinking: a selection wider than the view ends
	// up flush with its right or top edge.
	if (x < 0)
		x = 0;
	if (y < 0)
		y = 0;
	if (x + w > boundsWidth)
		x = boundsWidth - w;
	if (y + h > boundsHeight)
		y = boundsHeight - h;
	SetSelection(QRectF(x, y, w, h));
}

void vnRegionSelectorView::paint_knob(QPainter& painter, int corner) const
{
	const QRectF square = to_widget(RectForCorner(corner)).adjusted(1, 1, -1, -1);
	const bool marked = corner == fSelectedCorner;
	painter.setPen(QPen(QColor(40, 40, 40), 1.5));
	painter.setBrush(marked ? QColor(90, 150, 230) : QColor(Qt::white));
	painter.drawEllipse(square);
}
