/*
 * Wraps one QWidget so that its visibility, enabling, title and frame can be set from another
 * thread. These setters hand their work to on_widget, which runs it at once or posts it to the
 * mailbox, while the getters read the widget directly. SetMacControl takes over the widget and
 * creates the mailbox as its child, so the delete in Destroy ends both. fLastFrame remembers the
 * frame last applied, so that an unchanged one can be skipped; hiding the control or setting an
 * offset clears it.
 */
#include "eMacControl.h"

#include <QMainWindow>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <cmath>

#include "eMacUtils.h"
#include "eOSData.h"
#include "eQtMailbox.h"

namespace {

QByteArray pointer_property(const char* tag)
{
	// The prefix keeps tags apart from the widget's real properties: the tag text becomes
	// Qelt:text and leaves the title alone.
	return QByteArray("Qelt:") + tag;
}

// Runs work on the widget's thread: at once there, else through the
// widget's mailbox (its child, so the work is dropped when the widget goes
// first). While work written earlier still waits there, the new work
// queues behind it, or a light turned off here would come on again after.
template <typename Work>
void on_widget(eQtMailbox* mailbox, bool here, Work&& work)
{
	if (here && (mailbox == nullptr || mailbox->IsEmpty()))
		work();
	else if (mailbox != nullptr)
		mailbox->Post(work);
}

}  // namespace

eMacControl::eMacControl() = default;

eMacControl::~eMacControl()
{
	Destroy();
}

bool eMacControl::on_widget_thread() const
{
	return fControl != nullptr && QThread::currentThread() == fControl->thread();
}

QWidget* eMacControl::WindowContent(QWidget* window)
{
	// Controls belong in a main window's central widget; a main window without one, or another
	// kind of widget, is used itself.
	auto* main = qobject_cast<QMainWindow*>(window);
	if (main != nullptr && main->centralWidget() != nullptr)
		return main->centralWidget();
	return window;
}

QWidget* eMacControl::NativeParent(const eOSData& data)
{
	// A parent in the second word wins over the window in the first.
	if (data.words[1] != 0)
		return reinterpret_cast<QWidget*>(data.words[1]);
	return WindowContent(reinterpret_cast<QWidget*>(data.words[0]));
}

int32_t eMacControl::SetMacControl(QWidget* control, QWidget* parent, QWidget* window)
{
	// Tested before Destroy, so a null control leaves the present one in place.
	if (control == nullptr)
		return -1;
	Destroy();
	fControl = control;
	fWindow = WindowContent(window);
	fMailbox = new eQtMailbox(control);
	QWidget* host = parent != nullptr ? parent : fWindow;
	// setParent hides a widget even when the parent stays the same, so it is called just for a
	// real change.
	if (host != nullptr && fControl->parentWidget() != host)
		fControl->setParent(host);
	return 0;
}

void eMacControl::Destroy()
{
	// The members are cleared before the delete, so code run by the widget's destruction finds no
	// control here.
	QWidget* control = fControl;
	fControl = nullptr;
	fMailbox = nullptr;
	fLastFrame = zFloatRect();
	if (control == nullptr)
		return;
	if (control->isVisible() && control->parentWidget() != nullptr)
		control->parentWidget()->update();
	delete control;
}

int32_t eMacControl::GetValue() const
{
	return fControl != nullptr ? fControl->property("value").toInt() : 0;
}

bool eMacControl::IsVisible() const
{
	// This asks for the control's own flag: a control not hidden itself counts as visible even
	// while its window is not shown.
	return fControl != nullptr && !fControl->isHidden();
}

void eMacControl::SetVisible(bool visible)
{
	if (fControl == nullptr)
		return;
	on_widget(fMailbox, on_widget_thread(), [this, visible] { set_visible_here(visible); });
}

void eMacControl::set_visible_here(bool visible)
{
	if (!visible)
		fLastFrame = zFloatRect();
	fControl->setVisible(visible);
}

bool eMacControl::IsGhosted() const
{
	// Qt passes disabling down to children, so a disabled parent makes the control ghosted too.
	return fControl != nullptr && !fControl->isEnabled();
}

void eMacControl::SetGhosted(bool ghosted)
{
	if (fControl == nullptr)
		return;
	QWidget* control = fControl;
	on_widget(fMailbox, on_widget_thread(), [control, ghosted] { control->setEnabled(!ghosted); });
}

void eMacControl::SetTitle(const char* text)
{
	if (fControl == nullptr)
		return;
	QWidget* control = fControl;
	// The text is copied now, because posted work may run after the caller's string is gone.
	const QString title = QString::fromUtf8(text != nullptr ? text : "");
	on_widget(fMailbox, on_widget_thread(), [control, title] { control->setProperty("text", title); });
}

void eMacControl::SetFrame(const zRect& frame)
{
	if (fControl == nullptr)
		return;
	on_widget(fMailbox, on_widget_thread(), [this, frame] { set_frame_here(frame); });
}

void eMacControl::set_frame_here(const zRect& frame)
{
	zFloatRect place;
	eMacUtils::ConvertRect(&place, frame);
	eMacUtils::ConvertWindowRectToLocalRect(&place, fControl, fWindow);
	// The remembered frame holds the offset and the new one not yet: with
	// an offset every frame is applied again.
	if (place.x == fLastFrame.x && place.y == fLastFrame.y && place.width == fLastFrame.width
		&& place.height == fLastFrame.height)
		return;
	place.x += fOffset.x;
	place.y += fOffset.y;
	// An empty frame still gets one pixel each way: a width of 0 becomes max(1, 0) = 1.
	fControl->setGeometry(int(std::lround(place.x)), int(std::lround(place.y)), std::max(1, int(place.width)),
		std::max(1, int(place.height)));
	fLastFrame = place;
}

void eMacControl::SetFloatOffset(const zFloatPoint& offset)
{
	fOffset = offset;
	// The control does not move here. Forgetting the frame makes the next SetFrame apply the new
	// offset even if the frame is unchanged.
	fLastFrame = zFloatRect();
}

// The right and bottom edges are inclusive: x 10 with width 100 gives a right edge of 10 + 100 - 1
// = 109.
void eMacControl::GetLastFrame(zRect* out) const
{
	*out = zRect(int32_t(fLastFrame.x), int32_t(fLastFrame.y), int32_t(fLastFrame.x + fLastFrame.width) - 1,
		int32_t(fLastFrame.y + fLastFrame.height) - 1);
}

int32_t eMacControl::HIView_GetBounds(zRect* out) const
{
	if (fControl == nullptr || out == nullptr)
		return -1;
	*out = zRect(0, 0, fControl->width() - 1, fControl->height() - 1);
	return 0;
}

void eMacControl::HIView_SetNeedsDisplay()
{
	if (fControl == nullptr)
		return;
	QWidget* control = fControl;
	on_widget(fMailbox, on_widget_thread(), [control] { control->update(); });
}

int32_t eMacControl::SetPointer(const char* tag, void* pointer)
{
	if (fControl == nullptr || tag == nullptr)
		return -1;
	fControl->setProperty(pointer_property(tag), QVariant::fromValue(pointer));
	return 0;
}

int32_t eMacControl::GetPointer(const char* tag, void** pointer) const
{
	if (pointer == nullptr)
		return -1;
	*pointer = nullptr;
	if (fControl == nullptr || tag == nullptr)
		return -1;
	const QVariant value = fControl->property(pointer_property(tag));
	// A stored null pointer is still a valid variant and is returned with 0; a tag that was never
	// set fails here.
	if (!value.isValid())
		return -1;
	*pointer = value.value<void*>();
	return 0;
}
