/*
 * Translates drag actions between the framework and Qt, with anything but copy and move becoming
 * no action, and packs a drag's record as XML into MIME data.
 */
#include "eDragMime_qt.h"

#include <QMimeData>

#include "eDrag.h"
#include "eDragRecord.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr uint32_t kRecordXMLOptions = 1;

}  // namespace

Qt::DropAction eDragMime_qt::ToQt(int32_t action)
{
	switch (action) {
	case kDragCopy:
		return Qt::CopyAction;
	case kDragMove:
		return Qt::MoveAction;
	default:
		return Qt::IgnoreAction;
	}
}

int32_t eDragMime_qt::FromQt(Qt::DropAction action)
{
	switch (action) {
	case Qt::CopyAction:
		return kDragCopy;
	case Qt::MoveAction:
		return kDragMove;
	default:
		return kDragNone;
	}
}

QMimeData* eDragMime_qt::MakeRecordData(const zRecord* dragRecord)
{
	auto* data = new QMimeData();
	QByteArray xml;
	if (dragRecord != nullptr && (dragRecord->VariableCount() > 0 || dragRecord->HasChildren())) {
		const zRecord* record = eDragRecord::GetRecord(*dragRecord, dragRecord);
		zBuffer buffer;
		if (zXML::RecordToBuffer(&buffer, record, kRecordXMLOptions, false, false) == 0)
			xml = QByteArray(reinterpret_cast<const char*>(buffer.Data()), qsizetype(buffer.Length()));
	}
	// The format is set even when there is no record or its XML fails; the empty bytes then stand
	// for no record.
	data->setData(kRecordFormat, xml);
	return data;
}
