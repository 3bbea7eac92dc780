#pragma once
#include <Qt>
#include <cstdint>

class QMimeData;
class zRecord;

// The drag flavours on QMimeData and the drag actions in Qt's terms.
// A framework record travels as its XML under kRecordFormat; files as
// text/uri-list; text as UTF-8 plain text.
namespace eDragMime_qt {

inline constexpr char kRecordFormat[] = "application/x-ruk-record+xml";
inline constexpr char kTextFormat[] = "text/plain;charset=utf-8";
inline constexpr char kPlainTextFormat[] = "text/plain";
// A record larger than this is not read: the XML comes from a drag and
// sinks trust the records parsed from it.
inline constexpr int64_t kMaxRecordBytes = 1 << 20;

// kDragCopy and kDragMove to Qt's copy and move; anything else is none.
Qt::DropAction ToQt(int32_t action);
int32_t FromQt(Qt::DropAction action);

// The mime data a source sends for a drag record: the XML of its first
// dragged record, else of the drag record itself; empty data under
// kRecordFormat for a null or empty record. The caller owns the result.
QMimeData* MakeRecordData(const zRecord* dragRecord);

}  // namespace eDragMime_qt
