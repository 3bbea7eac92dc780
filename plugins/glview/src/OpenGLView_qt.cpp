#include "OpenGLView_qt.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "OGLImplementation_egl.h"
#include "eKeyBoard_qt.h"
#include "eRukVocabulary.h"
#include "gvKeys.h"

namespace {

constexpr int kShadowOffset = 3;
constexpr int kShadowBlur = 5;
constexpr int kBackdropMargin = 7;

// The view's frame on its own window: from 0, 0.
zRect own_frame(const zRect& frame)
{
	return zRect(0, 0, frame.right - frame.left, frame.bottom - frame.top);
}

}  // namespace

// The native widget: an X11 window of its own for the window surface.
// Qt paints the backdrop and headless pictures; once OpenGL draws into the
// window, Qt's painting is left out there.
class OpenGLView_qt::Widget : public QWidget {
public:
	Widget(QWidget* parent, OGLImplementation_egl* implementation)
		: QWidget(parent), fImplementation(implementation)
	{
		setAttribute(Qt::WA_NativeWindow);
		setAttribute(Qt::WA_NoSystemBackground);
		setMouseTracking(false);
	}

	bool fBackdrop = true;
	bool fShadow = true;

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		const QRect all = rect();
		if (fBackdrop) {
			const QRect backdrop(0, 0, all.width() - kBackdropMargin, all.height() - kBackdropMargin);
			if (fShadow) {
				// A soft shadow below and to the right, in a few steps.
				for (int step = kShadowBlur; step > 0; step--) {
					painter.fillRect(backdrop.translated(kShadowOffset, kShadowOffset).adjusted(-step, -step, step, step),
						QColor(0, 0, 0, 255 / (kShadowBlur * 3)));
				}
			}
			painter.fillRect(backdrop, QColor(0, 0, 0, int(0.7 * 255)));
		}
		// A shared copy, kept until drawn: a commit may replace the
		// implementation's image meanwhile.
		QImage image;
		fImplementation->GetImage(&image);
		if (!image.isNull())
			painter.drawImage(all, image);
	}

private:
	OGLImplementation_egl* fImplementation;  // the view's, which outlives the widget
};

OpenGLView_qt::OpenGLView_qt(ePurse& purse, const zRecord& description)
	: eCommon_qt(purse, description), fImplementation(new OGLImplementation_egl)
{
	fImplementation->SetHeadlessStarter([this] { InstallHeadlessTimer(); });
}

// The engine may keep the implementation a little longer: it is told that
// the view has gone.
OpenGLView_qt::~OpenGLView_qt()
{
	fImplementation->SetHeadlessStarter(nullptr);
}

eView* OpenGLView_qt::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new OpenGLView_qt(purse, description);
}

int32_t OpenGLView_qt::QueryInterface(const char* name, void** out)
{
	if (fImplementation->QueryInterface(name, out) == 0)
		return 0;
	return eCommon_qt::QueryInterface(name, out);
}

QWidget* OpenGLView_qt::Qt_CreateWidget(QWidget* parent)
{
	auto* widget = new Widget(parent, fImplementation.Get());
	fWidget.store(widget);
	return widget;
}

void OpenGLView_qt::AttachToWindow()
{
	eCommon_qt::AttachToWindow();
	Widget* widget = fWidget.load();
	if (widget == nullptr)
		return;
	fImplementation->SetNativeWindow(widget->winId());
	if (!AsBool(kGvShadow, true)) {
		widget->fBackdrop = false;
		widget->fShadow = false;
		fImplementation->SetInset(false);
	}
	fImplementation->SetViewFrame(own_frame(Frame()));
	fImplementation->RequestResize();
}

void OpenGLView_qt::DetachFromWindow()
{
	if (fTimer != nullptr) {
		fTimer->stop();
		delete fTimer;
		fTimer = nullptr;
	}
	fImplementation->SetNativeWindow(0);
	fWidget.store(nullptr);
	eCommon_qt::DetachFromWindow();
}

void OpenGLView_qt::VisibilityChanged()
{
	fImplementation->SetVisible(IsVisible(true));
	eCommon_qt::VisibilityChanged();
}

void OpenGLView_qt::SetFrame(const zRect& frame)
{
	eCommon_qt::SetFrame(frame);
	fImplementation->SetViewFrame(own_frame(Frame()));
	fImplementation->RequestResize();
}

// Turning the shadow on later brings the shadow back, not the backdrop.
void OpenGLView_qt::variable_changing(zVarID id, bool before, bool changed)
{
	eCommon_qt::variable_changing(id, before, changed);
	Widget* widget = fWidget.load();
	if (before || id != kGvShadow || widget == nullptr)
		return;
	widget->fShadow = AsBool(kGvShadow, true);
	widget->update();
}

// Queued on the widget: dropped when the widget goes first.
void OpenGLView_qt::InstallHeadlessTimer()
{
	if (Widget* widget = fWidget.load())
		QMetaObject::invokeMethod(widget, [this] { install_timer(); }, Qt::AutoConnection);
}

void OpenGLView_qt::install_timer()
{
	GUI_LockRead();
	const bool preview = AsBool(kGvCpuPreview, false);
	GUI_UnlockRead();
	Widget* widget = fWidget.load();
	if (!preview || fTimer != nullptr || widget == nullptr)
		return;
	fTimer = new QTimer(widget);
	fTimer->setInterval(kRefreshMillis);
	QObject::connect(fTimer, &QTimer::timeout, widget, [this] { refresh(); });
	fTimer->start();
}

void OpenGLView_qt::refresh()
{
	const int32_t counter = fImplementation->ImageCounter();
	Widget* widget = fWidget.load();
	if (counter == fImageCounter || widget == nullptr)
		return;
	fImageCounter = counter;
	widget->update();
}

bool OpenGLView_qt::Qt_HandleEvent(QEvent* event)
{
	switch (event->type()) {
	case QEvent::Resize:
	case QEvent::Move:
		fImplementation->RequestResize();
		return false;
	case QEvent::MouseButtonPress: {
		auto* mouse = static_cast<QMouseEvent*>(event);
		track_begin(mouse->position().toPoint(), mouse->modifiers());
		return true;
	}
	case QEvent::MouseMove: {
		auto* mouse = static_cast<QMouseEvent*>(event);
		if (fTracking)
			track_point(mouse->position().toPoint(), mouse->modifiers());
		return fTracking;
	}
	case QEvent::MouseButtonRelease:
		if (!fTracking)
			return false;
		track_end();
		return true;
	case QEvent::MouseButtonDblClick:
		// Touched once; the click goes on to Qt's own handling.
		GUI_LockWrite();
		TouchVariable(kRukDoubleClick, true);
		GUI_UnlockWrite();
		return false;
	default:
		return false;
	}
}

void OpenGLView_qt::track_begin(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
	fPressPoint = point;
	fTracking = true;
	GUI_LockWrite();
	SetPoint(kRukTrackBegin, zPoint(point.x(), point.y()), kNotifyAlways);
	SetPoint(kRukTrackPoint, zPoint(point.x(), point.y()), kNotifyAlways);
	SetUInt32(kRukModifiers, uint32_t(eKeyBoard_qt::Convert_QtToRuk(modifiers)), kNotifyAlways);
	GUI_UnlockWrite();
}

// The point is set silently; the modifiers notify, and observers read
// the point then.
void OpenGLView_qt::track_point(const QPoint& point, Qt::KeyboardModifiers modifiers)
{
	GUI_LockWrite();
	SetPoint(kRukTrackPoint, zPoint(point.x(), point.y()), kNotifyNever);
	SetUInt32(kRukModifiers, uint32_t(eKeyBoard_qt::Convert_QtToRuk(modifiers)), kNotifyAlways);
	GUI_UnlockWrite();
}

void OpenGLView_qt::track_end()
{
	fTracking = false;
	GUI_LockWrite();
	SetPoint(kRukTrackEnd, zPoint(fPressPoint.x(), fPressPoint.y()), kNotifyAlways);
	GUI_UnlockWrite();
}
