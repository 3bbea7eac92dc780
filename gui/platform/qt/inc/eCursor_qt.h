#pragma once
#include <QByteArray>
#include <QCursor>
#include <cstdint>

class QWidget;

// The cursor a view asks for through a property of its widget: "CURS", a
// 68-byte cursor image (16 rows of 16 bits of image, as many of mask, then
// the hot spot's vertical and horizontal offsets as big-endian 16-bit
// numbers), wins over "tCur", a theme cursor number; without either the
// arrow. The window manager applies it whenever one of them changes.
class eCursor_qt {
public:
	static constexpr int kImageBytes = 68;

	static QCursor FromImage(const QByteArray& image);
	// The theme cursor's nearest Qt shape; the arrow for unknown numbers.
	static Qt::CursorShape FromTheme(int32_t number);
	static void Apply(QWidget* widget);
};
