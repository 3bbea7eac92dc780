/*
 * Turns cursor images and theme numbers into Qt cursors. Apply reads both from properties of the
 * widget, so whoever sets these must call it afterwards for the change to show.
 */
#include "eCursor_qt.h"

#include <QBitmap>
#include <QVariant>
#include <QWidget>

QCursor eCursor_qt::FromImage(const QByteArray& image)
{
	// The exact size is required because the reads below go up to byte 67 without further checks.
	if (image.size() != kImageBytes)
		return QCursor(Qt::ArrowCursor);
	const auto* bytes = reinterpret_cast<const uchar*>(image.constData());
	const QBitmap bits = QBitmap::fromData(QSize(16, 16), bytes, QImage::Format_Mono);
	// Sixteen rows of two bytes make 32 bytes of picture, followed by 32 of mask.
	const QBitmap mask = QBitmap::fromData(QSize(16, 16), bytes + 32, QImage::Format_Mono);
	// The hot spot is two signed big-endian words, vertical first: bytes 0, 3, 0, 5 put it at x 5,
	// y 3.
	const int hotY = int16_t(uint16_t(bytes[64] << 8 | bytes[65]));
	const int hotX = int16_t(uint16_t(bytes[66] << 8 | bytes[67]));
	return QCursor(bits, mask, hotX, hotY);
}

Qt::CursorShape eCursor_qt::FromTheme(int32_t number)
{
	// The theme number is the index, so an entry can't be moved or dropped without shifting those
	// after it. Numbers outside the table get the arrow.
	static const Qt::CursorShape kShapes[] = {
		Qt::ArrowCursor, Qt::DragCopyCursor, Qt::DragLinkCursor, Qt::ArrowCursor,   // 0 to 3
		Qt::IBeamCursor, Qt::CrossCursor, Qt::CrossCursor, Qt::WaitCursor,           // 4 to 7
		Qt::ClosedHandCursor, Qt::OpenHandCursor, Qt::PointingHandCursor,            // 8 to 10
		Qt::PointingHandCursor, Qt::PointingHandCursor, Qt::PointingHandCursor,      // 11 to 13, counting
		Qt::BusyCursor, Qt::SizeHorCursor, Qt::SizeHorCursor, Qt::SizeHorCursor,     // 14 to 17
		Qt::ForbiddenCursor, Qt::SizeVerCursor, Qt::SizeVerCursor, Qt::SizeVerCursor,  // 18 to 21
		Qt::ArrowCursor,                                                             // 22, poof
	};
	constexpr int32_t kCount = int32_t(sizeof kShapes / sizeof kShapes[0]);
	return number >= 0 && number < kCount ? kShapes[number] : Qt::ArrowCursor;
}

void eCursor_qt::Apply(QWidget* widget)
{
	if (widget == nullptr)
		return;
	const QVariant image = widget->property("CURS");
	const QVariant theme = widget->property("tCur");
	// A complete image wins over a theme number. One of the wrong size is passed over, so the
	// theme number still counts, and the arrow is used when neither serves.
	if (image.isValid() && image.toByteArray().size() == kImageBytes)
		widget->setCursor(FromImage(image.toByteArray()));
	else if (theme.isValid())
		widget->setCursor(FromTheme(theme.toInt()));
	else
		widget->setCursor(Qt::ArrowCursor);
}
