#include "eWindow_qt.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QThread>
#include <QToolTip>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "eWindowManager_qt.h"

namespace {

QRect to_qt(const zRect& r)
{
	return QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

zRect from_qt(const QRect& r)
{
	return zRect(r.left(), r.top(), r.right(), r.bottom());
}

Qt::WindowFlags flags_for(int32_t style, bool hasParent)
{
	if ((style & 0x4) != 0 && hasParent)
		return Qt::Tool;
	if ((style & 0x200) != 0 && hasParent)
		return Qt::Dialog;
	return Qt::Window;
}

int clamp_side(int32_t side)
{
	return std::clamp<int32_t>(side, 0, eWindow_qt::kMaxSide);
}

}  // namespace

// The top-level widget: its events enter the framework through the
// manager's protection.
class eWindow_qt::Widget_qt : public QWidget {
public:
	Widget_qt(eWindow_qt* window, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), fWindow(window) {}
	// The window is going: later events find no framework window.
	void Detach() { fWindow = nullptr; }
	eWindow_qt* Window() const { return fWindow; }

protected:
	void closeEvent(QCloseEvent* event) override
	{
		event->ignore();
		if (fWindow != nullptr)
			fWindow->fManagerQt->Protect([this] { fWindow->fManagerQt->AttemptCloseWindow(fWindow->WindowID()); });
	}
	void changeEvent(QEvent* event) override
	{
		if (fWindow != nullptr && event->type() == QEvent::ActivationChange)
			fWindow->fManagerQt->Protect([this] { fWindow->Activate(isActiveWindow()); });
		QWidget::changeEvent(event);
	}
	bool event(QEvent* event) override
	{
		if (event->type() != QEvent::ToolTip || fWindow == nullptr)
			return QWidget::event(event);
		auto* help = static_cast<QHelpEvent*>(event);
		zPoint point(help->pos().x(), help->pos().y());
		zString text;
		zRect rect;
		bool shown = false;
		fWindow->fManagerQt->Protect([&] { shown = fWindow->TooltipForPoint(point, text, rect); });
		if (shown && text.String() != nullptr)
			QToolTip::showText(help->globalPos(), QString::fromUtf8(text.String()), this);
		else
			QToolTip::hideText();
		return true;
	}
	void resizeEvent(QResizeEvent* event) override
	{
		const QSize size = event->size();
		if (fWindow == nullptr)
			return;
		fWindow->fManagerQt->Protect([this, size] {
			setUpdatesEnabled(false);
			fWindow->Notice_OSHasResized(size.width(), size.height());
			setUpdatesEnabled(true);
		});
	}

private:
	eWindow_qt* fWindow;
};

eWindow_qt* eWindow_qt::ForWidget(QWidget* widget)
{
	auto* own = dynamic_cast<Widget_qt*>(widget);
	return own != nullptr ? own->Window() : nullptr;
}

eWindow_qt::eWindow_qt(eWindowManager_qt* manager, const zRecord& menuBar, zRect& frame, const zString& title,
	int32_t style, eWindow* parent)
	: eWindow(manager, menuBar, frame, title, style, parent), fManagerQt(manager)
{
	assert(QThread::currentThread() == QCoreApplication::instance()->thread());
	auto* parentQt = dynamic_cast<eWindow_qt*>(parent);
	QWidget* parentWidget = parentQt != nullptr ? parentQt->Widget() : nullptr;
	fWidget = new Widget_qt(this, parentWidget, flags_for(style, parentWidget != nullptr));
	if ((style & 0x200) != 0 && parentWidget != nullptr)
		fWidget->setWindowModality(Qt::WindowModal);
	fWidget->setGeometry(to_qt(frame));
	fWidget->setWindowTitle(QString::fromUtf8(title.String() != nullptr ? title.String() : ""));
}

// The widget may be inside one of its own event handlers (a close box
// whose session ended at once): it leaves through the event loop.
eWindow_qt::~eWindow_qt()
{
	if (fDocument >= 0)
		close(fDocument);
	if (fWidget == nullptr)
		return;
	static_cast<Widget_qt*>(fWidget.data())->Detach();
	fWidget->hide();
	fWidget->deleteLater();
}

void eWindow_qt::OSData(eOSData* out)
{
	out->words[0] = reinterpret_cast<uintptr_t>(fWidget.data());
	out->words[1] = reinterpret_cast<uintptr_t>(fWidget.data());
}

// A window shown is at least as large as its views' minimum.
void eWindow_qt::Show(bool shown)
{
	if (shown) {
		zRect minMax;
		GetWindowMinMax(&minMax);
		const QSize size = fWidget->size();
		fWidget->resize(std::max(size.width(), clamp_side(minMax.left)), std::max(size.height(), clamp_side(minMax.top)));
	}
	fWidget->setVisible(shown);
}

zRect eWindow_qt::ContentRect()
{
	return from_qt(fWidget->geometry());
}

zRect eWindow_qt::WindowRect()
{
	return from_qt(fWidget->frameGeometry());
}

void eWindow_qt::ResizeWindow(const zRect& frame)
{
	fWidget->setGeometry(to_qt(frame));
}

void eWindow_qt::MakeWindowForemost()
{
	fWidget->raise();
	fWidget->activateWindow();
}

bool eWindow_qt::IsWindowForemost()
{
	return fWidget->isActiveWindow();
}

void eWindow_qt::RequestResizeBy(const zRect& by)
{
	const QSize size = fWidget->size();
	fWidget->resize(clamp_side(size.width() + by.right - by.left), clamp_side(size.height() + by.bottom - by.top));
}

QMargins eWindow_qt::frame_margins() const
{
	const QRect inner = fWidget->geometry();
	const QRect outer = fWidget->frameGeometry();
	return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
		outer.bottom() - inner.bottom());
}

void eWindow_qt::ContentFrameToWindowFrame(zRect* out, const zRect& content)
{
	*out = from_qt(to_qt(content).marginsAdded(frame_margins()));
}

void eWindow_qt::WindowFrameToContentFrame(zRect* out, const zRect& window)
{
	*out = from_qt(to_qt(window).marginsRemoved(frame_margins()));
}

void eWindow_qt::MoveWindowTo(int32_t left, int32_t top)
{
	fWidget->move(left, top);
}

void eWindow_qt::SetWindowTitle(const zString& title)
{
	eWindow::SetWindowTitle(title);
	fWidget->setWindowTitle(QString::fromUtf8(title.String() != nullptr ? title.String() : ""));
}

void eWindow_qt::SetWindowMinMax(const zRect& minMax)
{
	eWindow::SetWindowMinMax(minMax);
	if (IsResizingDisabled())
		return;
	fWidget->setMinimumSize(clamp_side(minMax.left), clamp_side(minMax.top));
	fWidget->setMaximumSize(clamp_side(minMax.right), clamp_side(minMax.bottom));
}

void eWindow_qt::DisableResizing(bool disabled)
{
	eWindow::DisableResizing(disabled);
	if (disabled) {
		fWidget->setFixedSize(fWidget->size());
		return;
	}
	zRect minMax;
	GetWindowMinMax(&minMax);
	SetWindowMinMax(minMax);
}

void eWindow_qt::SetAsDirty(bool dirty)
{
	fWidget->setWindowModified(dirty);
}

void eWindow_qt::SetWindowDocumentInfo(const char* path)
{
	if (fDocument >= 0)
		close(fDocument);
	fDocument = path != nullptr ? open(path, O_PATH | O_CLOEXEC) : -1;
	fDocumentPath = fDocument >= 0 ? path : "";
}

bool eWindow_qt::GetWindowCurrentDocumentLocation(zString& out)
{
	static constexpr char kDeleted[] = " (deleted)";
	if (fDocument < 0)
		return false;
	char link[64];
	std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fDocument);
	char path[4096];
	const ssize_t length = readlink(link, path, sizeof(path) - 1);
	if (length <= 0 || size_t(length) >= sizeof(path) - 1)
		return false;
	path[length] = '\0';
	const size_t suffix = sizeof(kDeleted) - 1;
	if (size_t(length) >= suffix && std::strcmp(path + length - suffix, kDeleted) == 0)
		return false;
	if (fDocumentPath.String() != nullptr && std::strcmp(fDocumentPath.String(), path) == 0)
		return false;
	fDocumentPath = path;
	out = path;
	return true;
}
