/*
 * Copies part of a widget's pixels into a clPicture and hands it to the snapshot writer.
 * eWindow_qt::Snapshot checks the file name, has Capture fill a picture from the content widget,
 * and writes it only if that worked. Failures on the way come back as -1.
 */
#include "eWindowSnapshot_qt.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstring>

#include "clPicture.h"
#include "eWindowSnapshot.h"
#include "eWindow_qt.h"

namespace {

// The image's rows copied into the picture's own pixels; both are
// premultiplied native-endian ARGB words.
int32_t copy_into(const QImage& source, clPicture* out)
{
	const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
	if (image.isNull() || out->Create(image.width(), image.height(), 0, nullptr) != 0)
		return -1;
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (out->LockPixels(&pixels, &rowBytes) != 0)
		return -1;
	// Rows are copied one at a time because the picture's row length may differ from the image's;
	// only width times 4 bytes of a row are pixels.
	for (int y = 0; y < image.height(); y++)
		std::memcpy(reinterpret_cast<uint8_t*>(pixels) + size_t(y) * rowBytes, image.constScanLine(y),
			size_t(image.width()) * 4);
	out->UnlockPixels();
	return 0;
}

}  // namespace

int32_t eWindowSnapshot_qt::Capture(QWidget* widget, const zRect& rect, clPicture* out)
{
	if (widget == nullptr || out == nullptr || !rect.Valid())
		return -1;
	// Parts of the rectangle outside the widget are cut off, and nothing left over counts as a
	// failure.
	const QRect area = QRect(rect.left, rect.top, rect.Width(), rect.Height()).intersected(widget->rect());
	if (area.isEmpty())
		return -1;
	QPixmap pixmap;
	QScreen* screen = widget->screen();
	if (QGuiApplication::platformName() != QLatin1String("offscreen") && screen != nullptr && widget->isVisible())
		pixmap = screen->grabWindow(widget->winId(), area.x(), area.y(), area.width(), area.height());
	else
		pixmap = widget->grab(area);
	if (pixmap.isNull())
		return -1;
	// A high-density screen gives device pixels; the snapshot is in the
	// content's own pixels.
	QImage image = pixmap.toImage();
	// At a pixel ratio of 2, a 100 by 50 area arrives as 200 by 100 and is scaled back.
	if (image.size() != area.size())
		image = image.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
	return copy_into(image, out);
}

int32_t eWindow_qt::Snapshot(zRect& rect, const char* fileName, bool wholeWindow)
{
	if (fileName == nullptr || *fileName == '\0')
		return -1;
	clPicture captured;
	if (eWindowSnapshot_qt::Capture(Content(), rect, &captured) != 0)
		return -1;
	return eWindowSnapshot::Write(captured, rect, fileName, wholeWindow);
}
