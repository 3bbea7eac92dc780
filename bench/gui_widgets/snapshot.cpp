// Window snapshots beside xwd and ImageMagick, on the same X display
// (run under Xvfb: xvfb-run -a -s '-screen 0 2048x1200x24' env
// QT_QPA_PLATFORM=xcb bench_snapshot).
//
// A shown window of 1280 x 720 or 1920 x 1080 showing a pattern.
// Capture: our side reads the window's screen pixels (QScreen::grabWindow),
// paints the corner masks and writes the PNG through clPicture;
// "xwd -id | convert xwd:- out.png" does the same reading and PNG writing.
// Post: our side scales the PNG to 400 wide with Cairo's best filter, adds
// the drop shadow (offset 5, blur 4) and writes the JPEG (eDocMakerHelper);
// the outside side is "xwd -id | convert xwd:- -resize 400x" with a shadow
// of the same offset and blur merged on the same background, to JPEG.
// Reported: ms per snapshot (wall time: the outside side runs in child
// processes) and the bytes of the written file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clPicture.h"
#include "eDocMakerHelper.h"
#include "eWindowSnapshot.h"
#include "eWindowSnapshot_qt.h"

namespace {

const std::string kFolder = "/tmp/bench_snapshot";

// Made once and left to the end of the process: tearing Qt down after main
// has returned, with its plug-ins already unloaded, crashes.
QApplication& app()
{
	static int argc = 1;
	static char name[] = "bench_snapshot";
	static char* argv[] = {name, nullptr};
	static QApplication* application = new QApplication(argc, argv);
	return *application;
}

// One shown window per size; the last one stays to the end, with Qt.
// Null while the window is not on the screen.
QWidget* window(int width, int height)
{
	app();
	static QWidget* shown = nullptr;
	if (shown == nullptr || shown->width() != width) {
		delete shown;
		shown = new QWidget();
		shown->setFixedSize(width, height);
		QImage image(width, height, QImage::Format_RGB32);
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
				image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 13) & 0xff, ((x + y) * 3) & 0xff));
		auto* label = new QLabel(shown);
		label->setPixmap(QPixmap::fromImage(image));
		label->setGeometry(0, 0, width, height);
		shown->show();
		if (!QTest::qWaitForWindowExposed(shown, 5000)) {
			delete shown;
			shown = nullptr;
			return nullptr;
		}
		QApplication::processEvents();
	}
	return shown;
}

// The window, or the benchmark ends with an error: a window that is not
// on the screen has no picture to take.
QWidget* shown_window(benchmark::State& state, int width, int height)
{
	QWidget* widget = window(width, height);
	if (widget == nullptr)
		state.SkipWithError("the window was never shown on the screen");
	return widget;
}

std::string xwd_of(QWidget* widget)
{
	return "xwd -silent -id " + std::to_string(widget->winId()) + " | convert xwd:- ";
}

void ours_capture(benchmark::State& state)
{
	const int w = int(state.range(0)), h = int(state.range(1));
	QWidget* widget = shown_window(state, w, h);
	if (widget == nullptr)
		return;
	std::filesystem::create_directories(kFolder);
	const std::string path = kFolder + "/ours.png";
	for (auto _ : state) {
		clPicture picture;
		eWindowSnapshot_qt::Capture(widget, zRect(0, 0, w - 1, h - 1), &picture);
		eWindowSnapshot::SplatCorners(picture);
		picture.WriteToFile(path.c_str(), 'qHgh');
	}
	state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void xwd_capture(benchmark::State& state)
{
	QWidget* widget = shown_window(state, int(state.range(0)), int(state.range(1)));
	if (widget == nullptr)
		return;
	const std::string path = kFolder + "/theirs.png";
	const std::string command = xwd_of(widget) + path;
	for (auto _ : state)
		benchmark::DoNotOptimize(std::system(command.c_str()));
	state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void ours_post(benchmark::State& state)
{
	const int w = int(state.range(0)), h = int(state.range(1));
	QWidget* widget = shown_window(state, w, h);
	if (widget == nullptr)
		return;
	const std::string source = kFolder + "/source.png";
	const std::string path = kFolder + "/post.png";
	clPicture picture;
	eWindowSnapshot_qt::Capture(widget, zRect(0, 0, w - 1, h - 1), &picture);
	picture.WriteToFile(source.c_str(), 'qHgh');
	for (auto _ : state) {
		state.PauseTiming();
		std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
		state.ResumeTiming();
		eDocMakerHelper::Convert(path.c_str(), zRect(0, 0, w - 1, h - 1), zColor(248, 248, 248, 255));
	}
	state.counters["bytes"] = double(std::filesystem::file_size(kFolder + "/post.jpg"));
}

void xwd_post(benchmark::State& state)
{
	QWidget* widget = shown_window(state, int(state.range(0)), int(state.range(1)));
	if (widget == nullptr)
		return;
	const std::string path = kFolder + "/theirs.jpg";
	const std::string command = xwd_of(widget) +
		"-resize 400x \\( +clone -background black -shadow 33x4+5+5 \\) +swap -background '#f8f8f8' "
		"-layers merge +repage -quality 75 " + path;
	for (auto _ : state)
		benchmark::DoNotOptimize(std::system(command.c_str()));
	state.counters["bytes"] = double(std::filesystem::file_size(path));
}

}  // namespace

BENCHMARK(ours_capture)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(xwd_capture)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(ours_post)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(xwd_post)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
