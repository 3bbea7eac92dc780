/*
 * Serves Qt's events while a test waits, looks up view frames in the layout hook's text files, and
 * reads windows back from the X server. FrameOf yields screen coordinates, which WindowPixel turns
 * into window ones. Nothing is kept between calls, so each one sees the current layout file or
 * window contents.
 */
#include "qoAppXKit.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

#include "eQtTestKit.h"
#include "qoAppTestKit.h"
#include "x11TestServer.h"

namespace qoAppXKit {
namespace {

constexpr int kDeadlineMillis = 60000;

// An xwd dump of the window piped into ImageMagick's convert with these
// arguments; its first line of output, empty when either fails.
std::string convert_dump(QWidget* window, const std::string& arguments)
{
	const char* display = std::getenv("DISPLAY");
	const std::string command = "xwd -silent -id " + std::to_string(window->winId()) + " -display "
		+ (display != nullptr ? display : "") + " | convert xwd:- " + arguments;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return std::string();
	char text[64] = {};
	const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
	// pclose comes first so that the pipe is closed even when nothing was read; its status is that
	// of convert, the pipeline's last command.
	return pclose(pipe) == 0 && read ? std::string(text) : std::string();
}

}  // namespace

bool ProcessUntil(const std::function<bool()>& condition)
{
	return eProcessEventsUntil(condition, std::chrono::milliseconds(kDeadlineMillis));
}

bool FrameOf(int32_t windowID, const char* view, Frame* out)
{
	const char* folder = std::getenv("RUK_LAYOUT_DIR");
	if (folder == nullptr)
		return false;
	std::ifstream file(std::string(folder) + "/window-" + std::to_string(windowID) + ".txt");
	for (std::string line; std::getline(file, line);) {
		std::istringstream fields(line);
		std::string kind;
		std::string name;
		// Tabs end the kind and the name, so a name may hold spaces; the four numbers follow.
		if (std::getline(fields, kind, '\t') && kind == "view" && std::getline(fields, name, '\t') && name == view)
			return bool(fields >> out->left >> out->top >> out->width >> out->height);
	}
	return false;
}

bool WindowPixel(QWidget* window, int x, int y, uint32_t* out)
{
	// With the window's origin at (100, 50), screen point (130, 90) becomes (30, 40).
	const QPoint at = QPoint(x, y) - window->mapToGlobal(QPoint(0, 0));
	x11DumpImage dump;
	if (!window->rect().contains(at) || !x11DumpWindow(nullptr, window->winId(), &dump) || at.x() >= dump.width
		|| at.y() >= dump.height)
		return false;
	*out = dump.At(at.x(), at.y());
	return true;
}

int ColourCount(QWidget* window)
{
	x11DumpImage dump;
	if (!x11DumpWindow(nullptr, window->winId(), &dump))
		return 0;
	return int(std::unordered_set<uint32_t>(dump.pixels.begin(), dump.pixels.end()).size());
}

void Grab(QWidget* window, const char* name)
{
	const char* folder = std::getenv("VANTREL_GRAB_DIR");
	if (folder == nullptr)
		return;
	const std::string path = std::string(folder) + "/" + name + ".png";
	// Writing a PNG prints nothing, so the result is empty even on success; the file's size is
	// tested instead.
	convert_dump(window, "'" + path + "'");
	EXPECT_EQ(std::system(("test -s '" + path + "'").c_str()), 0) << path;
}

}  // namespace qoAppXKit
