/*
 * Turns Qt drag events on a widget into calls on the view's drag sink, with the dragged data
 * unpacked into a zRecord. HandleEvent picks the step. Enter, move and drop build or reuse the
 * record through create_record, call the sink under the view's write lock and hand its chosen
 * action back to Qt. The record, the last point and the last modifiers outlive the event, because
 * the leave step has just these to pass on. Leave and drop both forget the MIME data, which ends
 * the reuse of the record.
 */
#include "eDragSinkHelper_qt.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "eDrag.h"
#include "eDragMime_qt.h"
#include "eDragRecord.h"
#include "eKeyBoard.h"
#include "eView.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr uint32_t kSinkRecordXMLOptions = 1;

// Whether the text only lists the dragged URLs: X11 offers every URL
// list as plain text too, which is no text of the drag's own.
bool repeats_urls(const QByteArray& text, const QList<QUrl>& urls)
{
	if (urls.isEmpty())
		return false;
	bool any = false;
	for (const QByteArray& line : text.split('\n')) {
		// URL lists end their lines with CR LF, so splitting at the line feed leaves a carriage
		// return that would spoil the comparison.
		const QByteArray trimmed = line.trimmed();
		if (trimmed.isEmpty())
			continue;
		// One foreign line is enough: for URLs a and b, the lines a, b give true, but a, b, hello
		// give false and the whole text is kept.
		if (!urls.contains(QUrl(QString::fromUtf8(trimmed))))
			return false;
		any = true;
	}
	// Text made of blank lines alone names no URL and so is not a repeat.
	return any;
}

// The dropped text with every line feed made a carriage return; false
// when the drag carries no text of its own.
bool read_text(const QMimeData& data, QByteArray* out)
{
	const char* format = data.hasFormat(eDragMime_qt::kTextFormat) ? eDragMime_qt::kTextFormat
		: data.hasFormat(eDragMime_qt::kPlainTextFormat)           ? eDragMime_qt::kPlainTextFormat
																	 : nullptr;
	if (format == nullptr)
		return false;
	*out = data.data(format);
	if (repeats_urls(*out, data.urls()))
		return false;
	out->replace('\n', '\r');
	return true;
}

// Only file URLs become files: the list may carry any scheme.
void read_files(const QMimeData& data, zRecord& record)
{
	for (const QUrl& url : data.urls()) {
		if (url.isLocalFile())
			eDragRecord::AppendFile(record, url.toLocalFile().toUtf8().constData());
	}
}

void read_record(const QMimeData& data, zRecord& record)
{
	const QByteArray xml = data.data(eDragMime_qt::kRecordFormat);
	// Empty bytes mean no record. The size cap is tested before the parser runs and before the
	// size is narrowed to int32_t.
	if (xml.isEmpty() || xml.size() > eDragMime_qt::kMaxRecordBytes)
		return;
	zRecord parsed;
	// Parsing goes into a separate record, so a failed parse leaves the drag's record as it was.
	if (zXML::ParseBuffer(kSinkRecordXMLOptions, &parsed, xml.constData(), int32_t(xml.size())) == 0)
		eDragRecord::SetRecord(record, parsed);
}

zPoint event_point(const QDropEvent& event)
{
	const QPoint point = event.position().toPoint();
	return zPoint(point.x(), point.y());
}

uint32_t event_modifiers(const QDropEvent& event)
{
	return uint32_t(eKeyBoard::Convert_OsToRuk(int32_t(event.modifiers().toInt())));
}

bool from_this_process(const QDropEvent& event)
{
	// Qt gives a source object for a drag begun in this application and null for one from
	// elsewhere.
	return event.source() != nullptr;
}

// The view's GUI write lock for one scope.
class WriteLock {
public:
	// The view must not be null and must outlive the scope. Copying is barred because a copy would
	// unlock a second time.
	explicit WriteLock(eView* view) : fView(view) { fView->GUI_LockWrite(); }
	~WriteLock() { fView->GUI_UnlockWrite(); }
	WriteLock(const WriteLock&) = delete;
	WriteLock& operator=(const WriteLock&) = delete;

private:
	eView* fView;
};

}  // namespace

eDragSinkHelper_qt::eDragSinkHelper_qt() = default;
eDragSinkHelper_qt::~eDragSinkHelper_qt() = default;

// Fills fRecord to the wanted detail: empty at 0 or less, with flags and text at kDetailFlags, and
// with the file list as well above that. Without data it returns -1 and leaves the former record
// in place.
int32_t eDragSinkHelper_qt::create_record(const QMimeData* data, bool fromThisProcess, int32_t detail)
{
	if (data == nullptr)
		return -1;
	// A record built with more detail also serves a request for less, so the moves after an enter
	// unpack nothing again. The pointer alone identifies the drag, so fDrag must be cleared when a
	// drag ends, or a later one at the same address would get the old contents.
	if (data == fDrag && detail <= fDetail && fRecord != nullptr)
		return 0;
	fDrag = data;
	fDetail = detail;
	fRecord = std::make_unique<zRecord>();
	if (detail <= 0)
		return 0;
	uint32_t flags = 0;
	if (fromThisProcess && data->hasFormat(eDragMime_qt::kRecordFormat)) {
		flags |= eDragRecord::kRecords;
		read_record(*data, *fRecord);
	}
	if (data->hasFormat("text/uri-list")) {
		if (detail > kDetailFlags)
			read_files(*data, *fRecord);
		// At low detail the flag goes by the format alone; once the list is read, one without a
		// local file does not count as files.
		if (detail <= kDetailFlags || eDragRecord::GetFileCount(*fRecord) > 0)
			flags |= eDragRecord::kFiles;
	}
	QByteArray text;
	if (read_text(*data, &text)) {
		eDragRecord::SetText(*fRecord, text.constData());
		flags |= eDragRecord::kText;
	}
	eDragRecord::SetContents(*fRecord, flags);
	return 0;
}

int32_t eDragSinkHelper_qt::Enter(const QMimeData* data, bool fromThisProcess, int32_t detail)
{
	fInside = true;
	return create_record(data, fromThisProcess, detail);
}

int32_t eDragSinkHelper_qt::Within(const QMimeData* data, bool fromThisProcess, int32_t detail)
{
	return create_record(data, fromThisProcess, detail);
}

int32_t eDragSinkHelper_qt::Receive(const QMimeData* data, bool fromThisProcess, int32_t detail)
{
	fInside = false;
	const int32_t result = create_record(data, fromThisProcess, detail);
	// This ends the reuse but keeps fRecord, which drop still has to hand to the sink.
	fDrag = nullptr;
	return result;
}

void eDragSinkHelper_qt::Leave()
{
	fDrag = nullptr;
	fInside = false;
}

bool eDragSinkHelper_qt::HandleEvent(eView* view, QWidget* widget, QEvent* event)
{
	if (view == nullptr || widget == nullptr || event == nullptr || view->DragSink() == nullptr)
		return false;
	switch (event->type()) {
	case QEvent::DragEnter:
		return enter(view, widget, event);
	case QEvent::DragMove:
		within(view, widget, event);
		return false;
	case QEvent::DragLeave:
		leave(view, widget);
		return false;
	case QEvent::Drop:
		return drop(view, widget, event);
	default:
		return false;
	}
}

// A refused enter leaves the event to the widget and forgets the drag.
bool eDragSinkHelper_qt::enter(eView* view, QWidget* widget, QEvent* event)
{
	auto* drag = static_cast<QDragEnterEvent*>(event);
	if (Enter(drag->mimeData(), from_this_process(*drag), kDetailFiles) < 0 || fRecord == nullptr)
		return false;
	fLastPoint = event_point(*drag);
	fLastModifiers = event_modifiers(*drag);
	int32_t action = kDragCopy;
	bool showInsert = false;
	int32_t accepted = -1;
	{
		// The lock covers the sink call alone and is released before the widget is repainted.
		WriteLock lock(view);
		accepted = view->DragSink()->Drag_Enter(view->RecordID(), fRecord.get(), &action, fLastPoint,
			fLastModifiers, &showInsert);
	}
	if (accepted != 0) {
		Leave();
		drag->ignore();
		return false;
	}
	widget->update();
	drag->setDropAction(eDragMime_qt::ToQt(action));
	drag->accept();
	return true;
}

void eDragSinkHelper_qt::within(eView* view, QWidget* widget, QEvent* event)
{
	auto* drag = static_cast<QDragMoveEvent*>(event);
	if (Within(drag->mimeData(), from_this_process(*drag), kDetailFlags) < 0 || fRecord == nullptr)
		return;
	fLastPoint = event_point(*drag);
	fLastModifiers = event_modifiers(*drag);
	int32_t action = kDragCopy;
	bool showInsert = false;
	int32_t position = -1;
	{
		WriteLock lock(view);
		view->DragSink()->Drag_Over(view->RecordID(), fRecord.get(), &action, fLastPoint, fLastModifiers,
			&showInsert);
		if (showInsert)
			view->Drag_InsertInfoByPoint(fLastPoint, position);
	}
	// A drag sends many moves, so the widget is repainted only when the insert position has
	// changed.
	if (showInsert && position != fLastInsert) {
		fLastInsert = position;
		widget->update();
	}
	drag->setDropAction(eDragMime_qt::ToQt(action));
	drag->accept();
}

void eDragSinkHelper_qt::leave(eView* view, QWidget* widget)
{
	Leave();
	// Leave has kept the record, so the sink can still be told which drag is going away.
	if (fRecord == nullptr)
		return;
	{
		WriteLock lock(view);
		view->DragSink()->Drag_Leave(view->RecordID(), fRecord.get(), fLastPoint, fLastModifiers);
	}
	widget->update();
}

bool eDragSinkHelper_qt::drop(eView* view, QWidget* widget, QEvent* event)
{
	auto* drag = static_cast<QDropEvent*>(event);
	if (Receive(drag->mimeData(), from_this_process(*drag), kDetailFiles) < 0 || fRecord == nullptr)
		return false;
	const zPoint point = event_point(*drag);
	int32_t action = kDragCopy;
	int32_t position = -1;
	{
		WriteLock lock(view);
		// The position is worked out from the drop point under the same lock as the drop, so it
		// still fits when the sink uses it.
		view->Drag_InsertInfoByPoint(point, position);
		view->DragSink()->Drag_Drop(view->RecordID(), fRecord.get(), &action, point, event_modifiers(*drag),
			position);
	}
	const Qt::DropAction qtAction = eDragMime_qt::ToQt(action);
	drag->setDropAction(qtAction);
	// A sink that answers with neither copy nor move yields IgnoreAction, and the drop is then
	// reported as not accepted.
	drag->setAccepted(qtAction != Qt::IgnoreAction);
	widget->update();
	return true;
}
