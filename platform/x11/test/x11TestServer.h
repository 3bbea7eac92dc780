#pragma once
// No Xlib here: its macros (Bool, None, Status) break GoogleTest's headers.
// Files that draw include <X11/Xlib.h> after this one.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "x11Rect.h"

// An Xvfb of the test's own, on a display number the server picks free
// (-displayfd), with a 24-bit screen. Stopped and reaped with the object.
class x11TestServer {
public:
	x11TestServer() = default;
	~x11TestServer();

	static bool IsInstalled();

	// Waits for the server to accept connections, at most a few seconds.
	::testing::AssertionResult Start(int width, int height, const std::vector<std::string>& extraArguments = {});
	// Ends the server now: every client loses its connection.
	void Stop();

	const char* Name() const { return fName.c_str(); }

private:
	pid_t fPid = -1;
	std::string fName;
};

#define X11_REQUIRE_XVFB() \
	do { \
		if (!x11TestServer::IsInstalled()) \
			FAIL() << "Xvfb is not installed (scripts/deps installs it)"; \
	} while (0)

// A plain Xlib connection for the test's own drawing. Its errors are bugs of
// the test.
struct _XDisplay;
struct x11TestDisplayCloser {
	void operator()(_XDisplay* display) const;
};
using x11TestDisplay = std::unique_ptr<_XDisplay, x11TestDisplayCloser>;
x11TestDisplay x11OpenTestDisplay(const x11TestServer& server);

// The colour the test pattern gives the root pixel (x, y), as 0x00RRGGBB;
// neighbouring pixels, rows and channels all differ.
uint32_t x11PatternPixel(int32_t x, int32_t y);
// Covers the root window with the pattern and waits until it is drawn.
void x11PaintPattern(_XDisplay* display);
// Fills a rectangle of the root window with one colour and waits until it is drawn.
void x11FillRoot(_XDisplay* display, const x11Rect& rect, uint32_t rgb);

// Defines a RandR monitor. Monitors a client defines live as long as its
// connection, so the caller keeps it open. With takeOutput the monitor takes
// the screen's first output, and the server's own monitor for it goes.
void x11SetTestMonitor(_XDisplay* display, const char* name, const x11Rect& bounds, bool primary, bool takeOutput);

// Makes a mode of the screen's size with these timings (pixel clock in Hz,
// total pixels per line and lines per frame, RandR mode flags), shows it
// on the screen's first output and makes that output the primary one.
void x11ShowTestMode(_XDisplay* display, const char* name, unsigned long dotClock, unsigned int hTotal,
	unsigned int vTotal, unsigned long flags);

// A screen dump written by `xwd -root`, as 0x00RRGGBB pixels, top row first.
struct x11DumpImage {
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint32_t> pixels;
	uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};
::testing::AssertionResult x11DumpRoot(const x11TestServer& server, x11DumpImage* outImage);
// A window's own dump (`xwd -id`), on the server named (the one DISPLAY
// names when null).
::testing::AssertionResult x11DumpWindow(const char* display, unsigned long window, x11DumpImage* outImage);

// Runs a program with arguments, waits at most a few seconds; true when it
// exits with 0.
::testing::AssertionResult x11RunProgram(const std::vector<std::string>& arguments);

// The xdotool words that put the pointer at (x, y) on the server named
// (the one DISPLAY names when null) and wait until it is there
// ("mousemove --sync x y"); none when it is there already, since xdotool
// then waits out its whole time-out of fifteen seconds for a move that
// never comes, whenever a window lies under the pointer.
std::vector<std::string> x11PointerMoveWords(int x, int y, const char* display = nullptr);
// The same words joined for a shell command line, with a blank after them.
std::string x11PointerMoveCommand(int x, int y, const char* display = nullptr);

// Sets a window property as a window manager or a client would: 32-bit
// values (cardinals, window IDs) under a property named by text, or 8-bit
// text under an atom. Windows and atoms are Xlib's XIDs.
void x11SetTestProperty(_XDisplay* display, unsigned long window, const char* property, unsigned long type,
	const std::vector<long>& values);
void x11SetTestText(_XDisplay* display, unsigned long window, unsigned long property, const std::string& bytes);
