// A window on a real X display, snapshot by the framework and by xwd, for
// the platform tests: writes into the folder given
//   whole.png  the whole content (320 x 240) with the window's corners,
//   part.png   the content rectangle (10, 20)-(109, 99) without them,
//   xwd.png    the same window taken by "xwd -id" and ImageMagick,
// and exits 0, or says what failed and exits 1.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clPicture.h"
#include "eWindowSnapshot.h"
#include "eWindowSnapshot_qt.h"

namespace {

QImage pattern(int width, int height)
{
	QImage image(width, height, QImage::Format_RGB32);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 13) & 0xff, ((x + y) * 3) & 0xff));
	return image;
}

bool write(QWidget* widget, const zRect& rect, bool whole, const std::string& path)
{
	clPicture picture;
	if (eWindowSnapshot_qt::Capture(widget, rect, &picture) != 0)
		return false;
	if (whole)
		eWindowSnapshot::SplatCorners(picture);
	return picture.WriteToFile(path.c_str(), 'qHgh') == 0;
}

int fail(const char* what)
{
	std::fprintf(stderr, "snapshot probe: %s\n", what);
	return 1;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return fail("usage: eSnapshotProbe <folder>");
	const std::string folder = argv[1];
	QApplication app(argc, argv);
	QWidget window;
	window.setFixedSize(320, 240);
	auto* label = new QLabel(&window);
	label->setPixmap(QPixmap::fromImage(pattern(320, 240)));
	label->setGeometry(0, 0, 320, 240);
	window.show();
	// Mapping comes late on a loaded machine: a generous bound.
	if (!QTest::qWaitForWindowExposed(&window, 60000))
		return fail("the window was never shown");
	QApplication::processEvents();
	QApplication::sync();
	if (!write(&window, zRect(0, 0, 319, 239), true, folder + "/whole.png") ||
		!write(&window, zRect(10, 20, 109, 99), false, folder + "/part.png"))
		return fail("the snapshot could not be taken or written");
	const std::string xwd = "xwd -silent -id " + std::to_string(window.winId()) + " | convert xwd:- '" + folder +
		"/xwd.png'";
	if (std::system(xwd.c_str()) != 0)
		return fail("xwd could not take the window");
	return 0;
}
