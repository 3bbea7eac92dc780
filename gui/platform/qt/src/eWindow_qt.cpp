/*
 * Puts a framework window on screen as a Qt main window and translates between the two. Widget_qt
 * receives Qt's events and passes them to eWindow_qt inside the manager's Protect; eWindow_qt
 * drives the widget in return. The framework measures a window by its content, while Qt's geometry
 * also holds the menu bar and tool bars, so fBarMargins remembers how much the bars add and sizes
 * and limits are corrected by it. The widget can outlive its eWindow_qt for a while, which is why
 * it is detached first.
 */
#include "eWindow_qt.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "eSash.h"
#include "eView.h"
#include "eWindowBar.h"
#include "eWindowBar_qt.h"
#include "eRukVocabulary.h"
#include "eWindowLayout_qt.h"
#include "eWindowManager_qt.h"
#include "zRecord.h"
#include "xRef.h"

namespace {

QRect window_to_qt(const zRect& r)
{
	return QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

zRect from_qt(const QRect& r)
{
	// QRect's right and bottom are left + width - 1 and top + height - 1, so they are already the
	// inclusive edges a zRect holds and need no correction.
	return zRect(r.left(), r.top(), r.right(), r.bottom());
}

constexpr const char* kZoomCommand = "cmd_window_zoom";

// Without a parent both style bits are ignored and the window is a plain one. With a parent, 0x4
// is tested first and wins over 0x200.
Qt::WindowFlags flags_for(int32_t style, bool hasParent)
{
	if ((style & 0x4) != 0 && hasParent)
		return Qt::Tool;
	if ((style & 0x200) != 0 && hasParent)
		return Qt::Dialog;
	return Qt::Window;
}

// The title as Qt shows it: a "[*]" of the text itself is doubled, which
// Qt shows as it is, and the placeholder after it takes the unsaved
// changes' mark, which Qt shows only while the window is modified.
QString title_with_mark(const zString& title)
{
	QString text = QString::fromUtf8(title.String() != nullptr ? title.String() : "");
	// The title "a[*]b" becomes "a[*][*]b[*]": the doubled mark shows as a literal one and the
	// last is the placeholder.
	text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
	return text + QStringLiteral("[*]");
}

int clamp_side(int32_t side)
{
	return std::clamp<int32_t>(side, 0, eWindow_qt::kMaxSide);
}

}  // namespace

// The top-level widget: a main window whose central widget is the
// content the views fill, below the menu bar and the window bar. Its
// events enter the framework through the manager's protection.
class eWindow_qt::Widget_qt : public QMainWindow {
public:
	Widget_qt(eWindow_qt* window, QWidget* parent, Qt::WindowFlags flags)
		: QMainWindow(parent, flags), fWindow(window), fContent(new QWidget(this))
	{
		setCentralWidget(fContent);
		// The content's own resize is watched, not the main window's, because bars can change one
		// without the other.
		fContent->installEventFilter(this);
	}
	// The window is going: later events find no framework window.
	void Detach() { fWindow = nullptr; }
	eWindow_qt* Window() const { return fWindow; }
	QWidget* Content() const { return fContent; }

protected:
	void closeEvent(QCloseEvent* event) override
	{
		// Accepting the event would let Qt hide the window at once. The framework decides instead,
		// and the widget goes only when the eWindow_qt is destroyed.
		event->ignore();
		if (fWindow != nullptr)
			fWindow->fManagerQt->Protect([this] { fWindow->fManagerQt->AttemptCloseWindow(fWindow->WindowID()); });
	}
	void changeEvent(QEvent* event) override
	{
		if (fWindow != nullptr && event->type() == QEvent::ActivationChange)
			fWindow->fManagerQt->Protect([this] { fWindow->Activate(isActiveWindow()); });
		QMainWindow::changeEvent(event);
	}
	bool event(QEvent* event) override
	{
		if (event->type() == QEvent::LayoutRequest) {
			// Qt's own layout runs first, so that the bars are in their new state when they are
			// measured.
			const bool handled = QMainWindow::event(event);
			if (fWindow != nullptr) {
				fWindow->bars_changed();
				fWindow->write_layout();
			}
			return handled;
		}
		// The layout file holds screen coordinates, so a mere move makes it stale too.
		if ((event->type() == QEvent::Show || event->type() == QEvent::Move) && fWindow != nullptr) {
			const bool handled = QMainWindow::event(event);
			fWindow->write_layout();
			return handled;
		}
		if (event->type() != QEvent::ToolTip || fWindow == nullptr)
			return QMainWindow::event(event);
		auto* help = static_cast<QHelpEvent*>(event);
		// The event's position counts from the main window's corner, bars included, but the views
		// are asked in content coordinates.
		const QPoint inContent = fContent->mapFrom(this, help->pos());
		zPoint point(inContent.x(), inContent.y());
		zString text;
		zRect rect;
		bool shown = false;
		fWindow->fManagerQt->Protect([&] { shown = fWindow->TooltipForPoint(point, text, rect); });
		// Qt guesses whether a tip is rich text; converting it from plain text keeps characters
		// such as < as they are.
		if (shown && text.String() != nullptr)
			QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(QString::fromUtf8(text.String())), this);
		else
			QToolTip::hideText();
		return true;
	}
	// The framework's size is the content's.
	bool eventFilter(QObject* target, QEvent* event) override
	{
		if (target != fContent || event->type() != QEvent::Resize || fWindow == nullptr)
			return QMainWindow::eventFilter(target, event);
		const QSize size = static_cast<QResizeEvent*>(event)->size();
		fWindow->fManagerQt->Protect([this, size] {
			// Painting is held back while the views take their new places, so that no
			// half-arranged state is drawn.
			fContent->setUpdatesEnabled(false);
			fWindow->Notice_OSHasResized(size.width(), size.height());
			fContent->setUpdatesEnabled(true);
		});
		fWindow->write_layout();
		return false;
	}

private:
	eWindow_qt* fWindow;
	QWidget* fContent;  // a child
};

eWindow_qt* eWindow_qt::ForWidget(QWidget* widget)
{
	auto* own = dynamic_cast<Widget_qt*>(widget);
	if (own == nullptr && widget != nullptr)
		own = dynamic_cast<Widget_qt*>(widget->parentWidget());
	// Only the main window itself or its content widget counts; a tool bar, though also a direct
	// child, gives null. After Detach the result is null as well.
	if (own == nullptr || (widget != own && widget != own->Content()))
		return nullptr;
	return own->Window();
}

QWidget* eWindow_qt::Content() const
{
	return fWidget != nullptr ? static_cast<Widget_qt*>(fWidget.data())->Content() : nullptr;
}

eWindow_qt::eWindow_qt(eWindowManager_qt* manager, const zRecord& menuBar, zRect& frame, const zString& title,
	int32_t style, eWindow* parent)
	: eWindow(manager, menuBar, frame, title, style, parent), fManagerQt(manager)
{
	assert(QThread::currentThread() == QCoreApplication::instance()->thread());
	auto* parentQt = dynamic_cast<eWindow_qt*>(parent);
	QWidget* parentWidget = parentQt != nullptr ? parentQt->Widget() : nullptr;
	fWidget = new Widget_qt(this, parentWidget, flags_for(style, parentWidget != nullptr));
	// A window-modal dialog blocks its parent windows, not the whole application. Qt wants this
	// set before the window is shown.
	if ((style & 0x200) != 0 && parentWidget != nullptr)
		fWidget->setWindowModality(Qt::WindowModal);
	// No bars exist yet, so the content's frame is the widget's geometry as it stands.
	// bars_changed makes room for them later.
	fWidget->setGeometry(window_to_qt(frame));
	fWidget->setWindowTitle(title_with_mark(title));
}

// The widget may be inside one of its own event handlers (a close box
// whose session ended at once): it leaves through the event loop.
eWindow_qt::~eWindow_qt()
{
	// The bar was built on the main window, so it is released while that is still there.
	fWindowBar.reset();
	if (fDocument >= 0)
		close(fDocument);
	// Qt deletes a child widget along with its parent, so the widget may already be gone.
	if (fWidget == nullptr)
		return;
	// Hiding sends further events, which must no longer reach this object while it is being
	// destroyed.
	static_cast<Widget_qt*>(fWidget.data())->Detach();
	fWidget->hide();
	fWidget->deleteLater();
}

void eWindow_qt::OSData(eOSData* out)
{
	out->words[0] = reinterpret_cast<uintptr_t>(fWidget.data());
	out->words[1] = reinterpret_cast<uintptr_t>(Content());
}

// What the bars take above the content, from their own sizes: Qt lays
// out a hidden window only when it shows, so its geometry may be stale.
QMargins eWindow_qt::bar_margins() const
{
	auto* main = static_cast<QMainWindow*>(fWidget.data());
	int top = 0;
	// isHidden is asked rather than isVisible, since nothing is visible before the window itself
	// is shown. A menu bar 22 high and a top tool bar 30 high give a top margin of 52.
	if (QWidget* menus = main->menuWidget(); menus != nullptr && !menus->isHidden())
		top += menus->sizeHint().height();
	for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
		if (!bar->isHidden() && main->toolBarArea(bar) == Qt::TopToolBarArea)
			top += bar->sizeHint().height();
	return QMargins(0, top, 0, 0);
}

// A bar that comes or goes keeps the content's size: the window grows or
// shrinks by the difference and its limits follow.
void eWindow_qt::bars_changed()
{
	const QMargins margins = bar_margins();
	if (margins == fBarMargins)
		return;
	// fBarMargins is what the window's size already allows for, so only the difference is added.
	// When a bar 30 high appears, a window 400 high becomes 430 and the content keeps its height.
	const QMargins grown = margins - fBarMargins;
	fBarMargins = margins;
	zRect minMax;
	GetWindowMinMax(&minMax);
	// The limits go first because Qt holds a resize within them: the old maximum could stop the
	// window from growing.
	apply_min_max(minMax);
	fWidget->resize(fWidget->width() + grown.left() + grown.right(), fWidget->height() + grown.top() + grown.bottom());
}

// A window shown is at least as large as its views' minimum and starts
// below the top of its screen's available area.
void eWindow_qt::Show(bool shown)
{
	if (shown) {
		bars_changed();
		// In this rectangle left and top are the smallest width and height, right and bottom the
		// largest.
		zRect minMax;
		GetWindowMinMax(&minMax);
		const QSize size = fWidget->size();
		const QMargins bars = fBarMargins;
		fWidget->resize(std::max(size.width(), clamp_side(minMax.left) + bars.left() + bars.right()),
			std::max(size.height(), clamp_side(minMax.top) + bars.top() + bars.bottom()));
		QList<QRect> available;
		for (QScreen* screen : QGuiApplication::screens())
			available.append(screen->availableGeometry());
		const QRect frame = fWidget->frameGeometry();
		const QRect pinned = PinBelowAvailableTop(frame, available);
		if (pinned != frame)
			fWidget->move(fWidget->pos() + (pinned.topLeft() - frame.topLeft()));
		// A pending placement comes last and so overrides the pinned position; it is worked out
		// from the size just set.
		place();
	}
	fWidget->setVisible(shown);
	if (shown)
		fPlacing = false;
	if (fSash != nullptr) {
		fSash->SetVisibility(shown);
		fSash->WindowShown(shown);
	}
	if (shown)
		write_layout();
}

void eWindow_qt::write_layout()
{
	if (!eWindowLayoutWanted() || fSash == nullptr)
		return;
	// The view tree is read under the sash's read lock, which must be held until the writer
	// returns.
	fSash->LockRead();
	QToolBar* bar = fWindowBar != nullptr ? fWindowBar->ToolBar() : nullptr;
	eWriteWindowLayout(WindowID(), Content(), fSash->RootView(), bar);
	fSash->UnlockRead();
}

void eWindow_qt::PositionWindow(uint32_t how, eWindow* against)
{
	fPlacing = true;
	fPlacement = how;
	// The other window is kept by id and looked up again in place, since it may close before this
	// one is shown.
	fPlaceAgainstID = against != nullptr ? against->WindowID() : 0;
	place();
	// For a hidden window the request stays open, and Show places it again with its final size. A
	// visible window is done at once.
	fPlacing = !fWidget->isVisible();
}

// What the window manager's frame adds around a client: this window's once
// it is framed, else that of another framed window of ours (one manager
// frames them alike), else nothing.
QMargins eWindow_qt::decoration() const
{
	const auto framing = [](const QWidget* widget) {
		const QRect inner = widget->geometry();
		const QRect outer = widget->frameGeometry();
		return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
			outer.bottom() - inner.bottom());
	};
	// Equal frame and geometry mean that the window manager has not framed the widget yet, so its
	// margins would be zero.
	if (fWidget->isVisible() && fWidget->frameGeometry() != fWidget->geometry())
		return framing(fWidget);
	for (QWidget* other : QApplication::topLevelWidgets())
		if (other != fWidget && other->isVisible() && other->frameGeometry() != other->geometry())
			return framing(other);
	return QMargins();
}

// The frame is centred on the parent's frame or on the screen's available
// area. The client's position is set, which the window manager keeps
// exactly, so a window placed before it shows lands where it was put.
void eWindow_qt::place()
{
	if (!fPlacing)
		return;
	auto* parent = dynamic_cast<eWindow_qt*>(fPlaceAgainstID != 0 ? fManager->WindowByID(fPlaceAgainstID) : nullptr);
	QRect area;
	if (fPlacement == kPlaceOnParent && parent != nullptr && parent->fWidget != nullptr) {
		area = parent->fWidget->frameGeometry();
	} else {
		QScreen* screen = fWidget->screen() != nullptr ? fWidget->screen() : QGuiApplication::primaryScreen();
		if (screen == nullptr)
			return;
		area = screen->availableGeometry();
	}
	const QMargins margins = decoration();
	// The outer frame is centred and the client is what remains inside it. In an area of 1000 by
	// 800 at 0, 0, a client of 400 by 300 with a title bar of 30 gives a frame of 400 by 330 at
	// 300, 235, so the client lands at 300, 265.
	QRect frame = fWidget->geometry().marginsAdded(margins);
	frame.moveCenter(area.center());
	fWidget->setGeometry(frame.marginsRemoved(margins));
}

void eWindow_qt::Focus_GoToFirst()
{
	QWidget* content = Content();
	if (content == nullptr)
		return;
	// The focus chain is a ring through the whole window, so the walk ends on returning to the
	// content, and widgets outside it, such as those of the bars, are passed over. isVisibleTo
	// also accepts widgets of a window not yet shown.
	for (QWidget* next = content->nextInFocusChain(); next != nullptr && next != content;
		 next = next->nextInFocusChain()) {
		if (content->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(fWidget)
			&& (next->focusPolicy() & Qt::TabFocus) != 0) {
			next->setFocus(Qt::TabFocusReason);
			return;
		}
	}
}

// The screen is the one holding the frame's top-left corner, else the one
// the frame overlaps most; none leaves the frame alone.
QRect eWindow_qt::PinBelowAvailableTop(const QRect& frame, const QList<QRect>& available)
{
	const QRect* screen = nullptr;
	int64_t best = 0;
	for (const QRect& area : available) {
		if (area.contains(frame.topLeft())) {
			screen = &area;
			break;
		}
		// Areas that do not meet give an empty rectangle and an overlap of 0, which never beats
		// best. On a tie the earlier screen stays.
		const QRect common = area.intersected(frame);
		const int64_t overlap = int64_t(common.width()) * common.height();
		if (overlap > best) {
			best = overlap;
			screen = &area;
		}
	}
	if (screen == nullptr || frame.top() >= screen->top())
		return frame;
	// Only the height on the screen changes: a frame at top 0 on an area starting at 27 moves down
	// by 27.
	return frame.translated(0, screen->top() - frame.top());
}

void eWindow_qt::GetWindowInformation(zRecord& info)
{
	eWindow::GetWindowInformation(info);
	zRect content = ContentRect();
	// When the preferences hold only a position, the window keeps its own size. The size last read
	// through SetWindowInformation is then given back with the current corner, so the stored one
	// is not overwritten.
	if (fSash != nullptr && fSash->WindowPositionIsPointInPrefs()) {
		content.right = content.left + (fInformationFrame.right - fInformationFrame.left);
		content.bottom = content.top + (fInformationFrame.bottom - fInformationFrame.top);
	}
	info.SetRect(kRukFrame, content);
}

void eWindow_qt::SetWindowInformation(const zRecord& info)
{
	eWindow::SetWindowInformation(info);
	if (!info.ExistsID(kRukFrame))
		return;
	zRect frame = info.AsRect(kRukFrame, fFrame);
	fInformationFrame = frame;
	// Only the corner is taken from the record here; width and height come from the current frame.
	if (fSash != nullptr && fSash->WindowPositionIsPointInPrefs()) {
		frame.right = frame.left + (fFrame.right - fFrame.left);
		frame.bottom = frame.top + (fFrame.bottom - fFrame.top);
	}
	zRect minMax;
	GetWindowMinMax(&minMax);
	// Inclusive edges again: with left 10 and a minimum width of 200, right becomes 209. The
	// top-left corner stays where it is.
	if (frame.right - frame.left + 1 < minMax.left)
		frame.right = frame.left + minMax.left - 1;
	if (frame.bottom - frame.top + 1 < minMax.top)
		frame.bottom = frame.top + minMax.top - 1;
	ResizeWindow(frame);
}

bool eWindow_qt::HandleCommand(const char* command)
{
	if (command == nullptr || std::strcmp(command, kZoomCommand) != 0)
		return eWindow::HandleCommand(command);
	if (fWidget->isMaximized())
		fWidget->showNormal();
	else
		fWidget->showMaximized();
	return true;
}

zRect eWindow_qt::ContentRect()
{
	// Qt's geometry leaves out the window manager's frame but includes the bars, so only the bars
	// are taken off.
	return from_qt(fWidget->geometry().marginsRemoved(bar_margins()));
}

zRect eWindow_qt::WindowRect()
{
	return from_qt(fWidget->frameGeometry());
}

void eWindow_qt::ResizeWindow(const zRect& frame)
{
	// The margins are recorded along with the geometry that includes them. Otherwise the next
	// bars_changed would find a difference and add the bars a second time.
	fBarMargins = bar_margins();
	fWidget->setGeometry(window_to_qt(frame).marginsAdded(fBarMargins));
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
	// The size changes by right minus left and bottom minus top, and the corner stays: 0, 0, 20,
	// -10 turns 400 by 300 into 420 by 290.
	fWidget->resize(clamp_side(size.width() + by.right - by.left), clamp_side(size.height() + by.bottom - by.top));
}

QMargins eWindow_qt::frame_margins() const
{
	// The window manager's frame and the bars together. Until the window is framed, the first part
	// is zero and only the bars count.
	const QRect inner = fWidget->geometry();
	const QRect outer = fWidget->frameGeometry();
	return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
			   outer.bottom() - inner.bottom())
		+ bar_margins();
}

// With a frame of 30 above and bars of 52, a content top of 200 becomes a window top of 118.
// WindowFrameToContentFrame undoes this with the same margins.
void eWindow_qt::ContentFrameToWindowFrame(zRect* out, const zRect& content)
{
	*out = from_qt(window_to_qt(content).marginsAdded(frame_margins()));
}

void eWindow_qt::WindowFrameToContentFrame(zRect* out, const zRect& window)
{
	*out = from_qt(window_to_qt(window).marginsRemoved(frame_margins()));
}

void eWindow_qt::MoveWindowTo(int32_t left, int32_t top)
{
	// move places the corner of the outer frame, unlike setGeometry, which places the client
	// inside it.
	fWidget->move(left, top);
}

void eWindow_qt::SetWindowTitle(const zString& title)
{
	eWindow::SetWindowTitle(title);
	fWidget->setWindowTitle(title_with_mark(title));
}

void eWindow_qt::SetWindowMinMax(const zRect& minMax)
{
	eWindow::SetWindowMinMax(minMax);
	apply_min_max(minMax);
}

// The content's limits plus the bars.
void eWindow_qt::apply_min_max(const zRect& minMax)
{
	// A fixed size is a minimum and maximum that are equal, and setting limits here would undo it.
	if (IsResizingDisabled())
		return;
	const int width = fBarMargins.left() + fBarMargins.right();
	const int height = fBarMargins.top() + fBarMargins.bottom();
	fWidget->setMinimumSize(clamp_side(minMax.left) + width, clamp_side(minMax.top) + height);
	fWidget->setMaximumSize(clamp_side(minMax.right) + width, clamp_side(minMax.bottom) + height);
}

void eWindow_qt::DisableResizing(bool disabled)
{
	eWindow::DisableResizing(disabled);
	if (disabled) {
		fWidget->setFixedSize(fWidget->size());
		return;
	}
	// The fixed size has overwritten the widget's limits, so they are set again from those the
	// framework keeps.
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
	// O_PATH opens the file only as a reference, without access to its contents; the descriptor
	// follows the file when it is renamed or moved. O_CLOEXEC keeps it from programs started
	// later. A null path or a failed open leaves -1 and an empty path.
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
	// The link gives the file's present path. readlink adds no terminating zero, so a byte is kept
	// for it, and a result that fills the rest may be cut short and is refused.
	const ssize_t length = readlink(link, path, sizeof(path) - 1);
	if (length <= 0 || size_t(length) >= sizeof(path) - 1)
		return false;
	path[length] = '\0';
	const size_t suffix = sizeof(kDeleted) - 1;
	// Linux adds this ending once the file has been removed; there is no location to report then.
	if (size_t(length) >= suffix && std::strcmp(path + length - suffix, kDeleted) == 0)
		return false;
	// True means that the path differs from the last one known. The new path is remembered below,
	// so a move is reported once.
	if (fDocumentPath.String() != nullptr && std::strcmp(fDocumentPath.String(), path) == 0)
		return false;
	fDocumentPath = path;
	out = path;
	return true;
}

int32_t eWindow_qt::AttachWindowBar(zRecord& description)
{
	eSash* sash = Sash();
	if (sash == nullptr || fWidget == nullptr)
		return -1;
	auto* window = static_cast<QMainWindow*>(fWidget.data());
	const int32_t windowID = WindowID();
	eWindowManager_qt* manager = fManagerQt;
	// The callback holds the manager and the window's id, not this object: a command that comes
	// after the window has closed finds no target and does nothing.
	fWindowBar = std::make_unique<eWindowBar_qt>(window, &sash->Purse(), [manager, windowID](const char* command) {
		manager->Protect([manager, windowID, command] {
			if (eWindow* target = manager->WindowByID(windowID))
				target->Cmd_Execute(command);
		});
	});
	fWindowBar->AttachToWindow(description);
	xRef<eWindowBar_XI> bar;
	if (fWindowBar->QueryInterface(eWindowBar_XI::kName, reinterpret_cast<void**>(bar.Out())) < 0)
		return -1;
	sash->WindowBar_Set(bar.Get());
	// The new bar takes its height from the window, so the window grows here and the content keeps
	// its size.
	bars_changed();
	return 0;
}
