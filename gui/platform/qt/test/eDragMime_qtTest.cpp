/*
 * Checks how a record is packed into a drag's mime data and how drag actions map to and from Qt's.
 * The record test writes with MakeRecordData and parses the bytes back as XML, so it pins what a
 * sink can read and not the exact text.
 */
#include "eDragMime_qt.h"

#include <QMimeData>
#include <gtest/gtest.h>
#include <memory>

#include "eDrag.h"
#include "eDragRecord.h"
#include "eRukVocabulary.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The record a sink reads back from what the source sent; empty text
// when the data is empty.
std::string sent_name(const zRecord* dragRecord)
{
	std::unique_ptr<QMimeData> data(eDragMime_qt::MakeRecordData(dragRecord));
	EXPECT_TRUE(data->hasFormat(eDragMime_qt::kRecordFormat));
	const QByteArray xml = data->data(eDragMime_qt::kRecordFormat);
	if (xml.isEmpty())
		return "";
	zRecord parsed;
	EXPECT_EQ(zXML::ParseBuffer(1, &parsed, xml.constData(), int32_t(xml.size())), 0);
	return parsed.AsCString(kRukName, "?");
}

TEST(eDragMime_qt, SourcesSendTheFirstRecordOrTheDragRecordItself)
{
	zRecord withRecords;
	zRecord first;
	first.SetCString(kRukName, "first");
	zRecord second;
	second.SetCString(kRukName, "second");
	eDragRecord::SetRecord(withRecords, first);
	// Were this call to replace the first record instead of adding one, "second" would be sent.
	eDragRecord::SetRecord(withRecords, second);
	EXPECT_EQ(sent_name(&withRecords), "first");

	zRecord plain;
	plain.SetCString(kRukName, "plain");
	EXPECT_EQ(sent_name(&plain), "plain");

	zRecord empty;
	EXPECT_EQ(sent_name(&empty), "");
	// Null must still give mime data with the format present, since sent_name dereferences it at
	// once.
	EXPECT_EQ(sent_name(nullptr), "");
}

TEST(eDragMime_qt, MapsCopyAndMoveBothWays)
{
	EXPECT_EQ(eDragMime_qt::ToQt(kDragCopy), Qt::CopyAction);
	EXPECT_EQ(eDragMime_qt::ToQt(kDragMove), Qt::MoveAction);
	EXPECT_EQ(eDragMime_qt::ToQt(7), Qt::IgnoreAction);
	EXPECT_EQ(eDragMime_qt::FromQt(Qt::CopyAction), kDragCopy);
	EXPECT_EQ(eDragMime_qt::FromQt(Qt::MoveAction), kDragMove);
	EXPECT_EQ(eDragMime_qt::FromQt(Qt::LinkAction), kDragNone);
}

}  // namespace
