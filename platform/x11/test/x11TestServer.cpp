/*
 * Runs a private Xvfb for a test and supplies what tests need around it: root window drawing,
 * RandR monitors and modes, window properties, pointer moves and screen dumps read back as pixels.
 * Start spawns the server, reads its display number from a pipe and makes it the name that Xlib
 * connections and xwd use; Stop ends and reaps the process, also from the destructor. The drawing
 * and RandR helpers call XSync, so other connections see the result on return. The two property
 * helpers do not, so their callers sync before another connection reads the values.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Handed to each spawned child, so a program run without an explicit display finds the test's own
// DISPLAY.
extern char** environ;

// This glibc's <sys/pidfd.h> lacks C linkage for C++.
extern "C" int pidfd_open(pid_t pid, unsigned int flags);

namespace {

constexpr int kStartDeadlineMillis = 10000;
// Also the limit for x11RunProgram: a program that runs longer is killed and reported as failed.
constexpr int kExitDeadlineMillis = 10000;

// Waits until the child has ended, at most deadlineMillis; reaps it.
bool wait_child(pid_t pid, int deadlineMillis, int* outStatus)
{
	// A pidfd becomes readable when the process ends, which gives a wait with a time limit;
	// waitpid alone has none.
	int pidfd = pidfd_open(pid, 0);
	if (pidfd < 0)
		return false;
	pollfd fd{pidfd, POLLIN, 0};
	int ready;
	do {
		ready = poll(&fd, 1, deadlineMillis);
	} while (ready < 0 && errno == EINTR);
	close(pidfd);
	// On a time-out the child is still running and not reaped; both callers then send SIGKILL and
	// call waitpid themselves.
	if (ready <= 0)
		return false;
	return waitpid(pid, outStatus, 0) == pid;
}

// Builds the null-terminated array that posix_spawnp expects: {"xwd", "-root"} gives three
// entries, the last one null. The entries point into the given strings, so the vector must outlive
// the result and stay unchanged.
std::vector<char*> argument_vector(const std::vector<std::string>& arguments)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	return argv;
}

// Joins four bytes, highest first: 00 00 00 64 gives 100. The casts to uint8_t stop a byte such as
// 0x80 from being sign-extended over the others. Nothing is checked here, so the caller makes sure
// that at + 3 lies inside the string.
uint32_t read_big_endian(const std::string& bytes, size_t at)
{
	return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16
		| uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

}  // namespace

x11TestServer::~x11TestServer()
{
	Stop();
}

bool x11TestServer::IsInstalled()
{
	const char* path = std::getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/bin:/bin";
	size_t start = 0;
	// For "/usr/bin:/bin" (13 characters) the first colon is at 8, so the next start is 9; the
	// last entry ends at 13 and start becomes 14, which ends the loop.
	while (start <= folders.size()) {
		size_t end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		std::string candidate = folders.substr(start, end - start) + "/Xvfb";
		if (access(candidate.c_str(), X_OK) == 0)
			return true;
		start = end + 1;
	}
	return false;
}

::testing::AssertionResult x11TestServer::Start(int width, int height, const std::vector<std::string>& extraArguments)
{
	// The server reports its display number through this pipe. Close-on-exec on both ends keeps
	// them out of the child, except for the copy made as descriptor 3.
	int pipeFds[2];
	if (pipe2(pipeFds, O_CLOEXEC) != 0)
		return ::testing::AssertionFailure() << "pipe2: " << std::strerror(errno);
	// Kept away from 3, so that the duplication below always clears close-on-exec.
	int writeFd = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
	close(pipeFds[1]);

	// -noreset: the server keeps its drawing and monitors when the last
	// client leaves, between the steps of a test.
	std::vector<std::string> arguments = {"Xvfb", "-displayfd", "3", "-screen", "0",
		std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
	arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
	// Taken only after the last insert, because growing the vector could move the strings these
	// pointers refer to.
	std::vector<char*> argv = argument_vector(arguments);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, writeFd, 3);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	// Not the test's own output: a server left behind by a test that died
	// must not keep the test runner waiting for the end of that output.
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	int err = posix_spawnp(&fPid, "Xvfb", &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// With the parent's write end closed, a server that dies early makes read return 0, and the
	// loop below ends at once instead of waiting out the deadline.
	close(writeFd);
	if (err != 0) {
		close(pipeFds[0]);
		// Stop must find no process here, whatever the failed spawn left in fPid.
		fPid = -1;
		return ::testing::AssertionFailure() << "cannot start Xvfb: " << std::strerror(err);
	}

	// The server writes its display number once it accepts connections.
	std::string number;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartDeadlineMillis);
	while (number.find('\n') == std::string::npos) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		pollfd fd{pipeFds[0], POLLIN, 0};
		// The check for time left comes first, since a negative time-out would make poll wait
		// without end.
		if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0)
			break;
		char chunk[16];
		ssize_t got = read(pipeFds[0], chunk, sizeof(chunk));
		if (got <= 0)
			break;
		// The number may arrive in pieces, so chunks are collected until the line feed shows that
		// it is complete.
		number.append(chunk, size_t(got));
	}
	close(pipeFds[0]);
	if (number.find('\n') == std::string::npos) {
		Stop();
		return ::testing::AssertionFailure() << "Xvfb did not start in time";
	}
	// Text such as "12" and a line feed becomes the display name ":12".
	number.resize(number.find('\n'));
	fName = std::string(":").append(number);
	return ::testing::AssertionSuccess();
}

void x11TestServer::Stop()
{
	// Makes a second Stop, or one without a started server, do nothing. It also keeps -1 away from
	// kill, which would signal every process the user may signal.
	if (fPid <= 0)
		return;
	// SIGTERM lets the server remove its lock file and socket.
	kill(fPid, SIGTERM);
	int status = 0;
	if (!wait_child(fPid, kExitDeadlineMillis, &status)) {
		ADD_FAILURE() << "Xvfb " << fPid << " did not end";
		// SIGKILL cannot be caught or ignored, so the wait without a time limit that follows is
		// for a process that is bound to end.
		kill(fPid, SIGKILL);
		waitpid(fPid, &status, 0);
	}
	fPid = -1;
}

// The unique_ptr calls this only for a non-null display. Closing the connection also removes the
// windows its client created.
void x11TestDisplayCloser::operator()(_XDisplay* display) const
{
	XCloseDisplay(display);
}

x11TestDisplay x11OpenTestDisplay(const x11TestServer& server)
{
	// The result is empty when no connection can be made, so tests assert it before use.
	return x11TestDisplay(XOpenDisplay(server.Name()));
}

// Each channel keeps the low byte of its own mix of x and y. Pixel (1, 0) has red 3, green 17 and
// blue 1, so 0x031101; pixel (0, 1) has 1, 22 and 7, so 0x011607.
uint32_t x11PatternPixel(int32_t x, int32_t y)
{
	uint32_t red = uint32_t(x * 3 + y) & 0xFF;
	uint32_t green = uint32_t(y * 5 + 17) & 0xFF;
	uint32_t blue = uint32_t(x ^ (y * 7)) & 0xFF;
	return red << 16 | green << 8 | blue;
}

void x11PaintPattern(Display* display)
{
	int screen = DefaultScreen(display);
	int width = DisplayWidth(display, screen);
	int height = DisplayHeight(display, screen);
	// The pixel buffer comes later: with 0 as the last argument Xlib works out bytes_per_line,
	// padded to 32 bits, and the allocation needs that value.
	XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
		nullptr, unsigned(width), unsigned(height), 32, 0);
	ASSERT_NE(image, nullptr);
	// Allocated with malloc because XDestroyImage frees the data together with the image.
	image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++)
			XPutPixel(image, x, y, x11PatternPixel(x, y));
	}
	GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
	XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
	XFreeGC(display, gc);
	XDestroyImage(image);
	XSync(display, False);
}

void x11FillRoot(Display* display, const x11Rect& rect, uint32_t rgb)
{
	// A new GC clips drawing by child windows, so mapped windows on the root are not painted over.
	GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
	XSetForeground(display, gc, rgb);
	XFillRectangle(display, DefaultRootWindow(display), gc, rect.x, rect.y, unsigned(rect.width),
		unsigned(rect.height));
	XFreeGC(display, gc);
	XSync(display, False);
}

::testing::AssertionResult x11RunProgram(const std::vector<std::string>& arguments)
{
	// The first argument is the program, looked up on PATH, so the vector must not be empty. The
	// child shares the test's own output.
	std::vector<char*> argv = argument_vector(arguments);
	pid_t pid = -1;
	if (int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); err != 0)
		return ::testing::AssertionFailure() << "cannot start " << arguments[0] << ": " << std::strerror(err);
	int status = 0;
	if (!wait_child(pid, kExitDeadlineMillis, &status)) {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		return ::testing::AssertionFailure() << arguments[0] << " did not end in time";
	}
	// The status shown is the raw wait value, not the exit code: a program that exits with 1 is
	// reported as 256. A program ended by a signal fails here too.
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return ::testing::AssertionFailure() << arguments[0] << " failed with status " << status;
	return ::testing::AssertionSuccess();
}

std::vector<std::string> x11PointerMoveWords(int x, int y, const char* name)
{
	const std::vector<std::string> move = {"mousemove", "--sync", std::to_string(x), std::to_string(y)};
	// When the display cannot be opened the move is still returned, so the trouble shows up in
	// xdotool instead of being skipped here.
	Display* display = XOpenDisplay(name);
	if (display == nullptr)
		return move;
	Window root = 0;
	Window child = 0;
	int rootX = -1;
	int rootY = -1;
	int windowX = 0;
	int windowY = 0;
	unsigned int buttons = 0;
	// XQueryPointer returns False when the pointer is on another screen; the position then does
	// not count as reached.
	const bool there = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
						   &windowY, &buttons)
		&& rootX == x && rootY == y;
	XCloseDisplay(display);
	return there ? std::vector<std::string>() : move;
}

std::string x11PointerMoveCommand(int x, int y, const char* display)
{
	// Stays empty when the pointer is already there; otherwise (5, 7) gives "mousemove --sync 5 7
	// ".
	std::string command;
	for (const std::string& word : x11PointerMoveWords(x, y, display))
		command += word + " ";
	return command;
}

namespace {

// The dump: a header of 25 big-endian 32-bit fields (header size, version,
// format, depth, width, height, x offset, byte order, bitmap unit, bit order,
// pad, bits per pixel, bytes per line, visual class, red, green and blue
// masks, bits per rgb, colour map entries, colour count, window width,
// height, x, y and border), the window name up to the header size, the
// colours (12 bytes each), then the rows in the image's byte order. Runs
// xwd with the arguments (an "-out" to a file of its own added) and reads
// its dump.
::testing::AssertionResult dump_with(std::vector<std::string> arguments, x11DumpImage* outImage)
{
	// mkostemp replaces the six X characters in place and creates the file, so tests running side
	// by side get different dumps. xwd opens it again by name.
	char path[] = "/tmp/x11_tests_dump_XXXXXX";
	int fd = mkostemp(path, O_CLOEXEC);
	if (fd < 0)
		return ::testing::AssertionFailure() << "mkostemp: " << std::strerror(errno);
	close(fd);
	arguments.insert(arguments.end(), {"-out", path});
	::testing::AssertionResult ran = x11RunProgram(arguments);
	std::ifstream file(path, std::ios::binary);
	std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// Removed before the result of xwd is looked at, so the file goes on the failing paths as
	// well.
	unlink(path);
	if (!ran)
		return ran;
	// 25 fields of 4 bytes; below this size the field reads would run past the end.
	if (bytes.size() < 100)
		return ::testing::AssertionFailure() << "dump too short";

	auto field = [&](int index) { return read_big_endian(bytes, size_t(index) * 4); };
	uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
	uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
	uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16);
	// A screen with a direct-colour root visual dumps packed 24-bit pixels.
	if (field(1) != 7 || (bitsPerPixel != 32 && bitsPerPixel != 24) || redMask != 0xFF0000 || greenMask != 0xFF00
		|| blueMask != 0xFF)
		return ::testing::AssertionFailure() << "unexpected dump layout";
	// The pixels follow the header with its name and the colours: a header of 104 bytes and 256
	// colours put the first row at 104 + 3072 = 3176.
	size_t start = size_t(headerSize) + size_t(colours) * 12;
	if (bytes.size() < start + size_t(bytesPerLine) * height)
		return ::testing::AssertionFailure() << "dump truncated";

	outImage->width = int32_t(width);
	outImage->height = int32_t(height);
	outImage->pixels.resize(size_t(width) * height);
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = 0; x < width; x++) {
			// Rows are found by bytesPerLine, not by width, since a row may end in padding.
			size_t at = start + size_t(y) * bytesPerLine + size_t(x) * (bitsPerPixel / 8);
			uint32_t value = 0;
			// A packed pixel is read byte by byte: a four-byte read would take in the next pixel
			// and, at the last one, could pass the end of the dump.
			if (bitsPerPixel == 24)
				value = uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8
					| uint8_t(bytes[at + 2]);
			else
				value = read_big_endian(bytes, at);
			// For 0x112233 stored low byte first, the 32-bit value 0x33221100 swaps to 0x00112233.
			// The 24-bit value 0x332211 swaps to 0x11223300, and the shift by 8 brings it back
			// into place.
			if (byteOrder == LSBFirst)
				value = bitsPerPixel == 24 ? __builtin_bswap32(value) >> 8 : __builtin_bswap32(value);
			outImage->pixels[size_t(y) * width + x] = value & 0xFFFFFF;
		}
	}
	return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult x11DumpRoot(const x11TestServer& server, x11DumpImage* outImage)
{
	return dump_with({"xwd", "-root", "-silent", "-display", server.Name()}, outImage);
}

::testing::AssertionResult x11DumpWindow(const char* display, unsigned long window, x11DumpImage* outImage)
{
	// With -id, xwd takes the window from the number and does not wait for a mouse click to choose
	// one.
	std::vector<std::string> arguments = {"xwd", "-id", std::to_string(window), "-silent"};
	if (display != nullptr)
		arguments.insert(arguments.end(), {"-display", display});
	return dump_with(arguments, outImage);
}

void x11SetTestMonitor(Display* display, const char* name, const x11Rect& bounds, bool primary, bool takeOutput)
{
	Window root = DefaultRootWindow(display);
	XRRScreenResources* resources = XRRGetScreenResources(display, root);
	ASSERT_NE(resources, nullptr);
	ASSERT_GE(resources->noutput, 1);
	// The outputs array has room for one entry only with takeOutput, so outputs[0] is written
	// under the same condition below.
	XRRMonitorInfo* monitor = XRRAllocateMonitor(display, takeOutput ? 1 : 0);
	monitor->name = XInternAtom(display, name, False);
	monitor->primary = primary;
	monitor->x = bounds.x;
	monitor->y = bounds.y;
	monitor->width = bounds.width;
	monitor->height = bounds.height;
	monitor->mwidth = bounds.width / 4;
	monitor->mheight = bounds.height / 4;
	if (takeOutput)
		monitor->outputs[0] = resources->outputs[0];
	XRRSetMonitor(display, root, monitor);
	XSync(display, False);
	XFree(monitor);
	XRRFreeScreenResources(resources);
}

void x11ShowTestMode(Display* display, const char* name, unsigned long dotClock, unsigned int hTotal,
	unsigned int vTotal, unsigned long flags)
{
	Window root = DefaultRootWindow(display);
	XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
	ASSERT_NE(resources, nullptr);
	ASSERT_GE(resources->noutput, 1);
	ASSERT_GE(resources->ncrtc, 1);
	XRRModeInfo mode{};
	// The mode has the size of the screen, so the CRTC placed at 0, 0 covers it exactly. Only the
	// timings vary: 60000000 Hz over 1000 by 800 gives 75 frames per second.
	mode.width = unsigned(DisplayWidth(display, DefaultScreen(display)));
	mode.height = unsigned(DisplayHeight(display, DefaultScreen(display)));
	mode.dotClock = dotClock;
	mode.hTotal = hTotal;
	mode.vTotal = vTotal;
	mode.modeFlags = flags;
	mode.name = const_cast<char*>(name);
	mode.nameLength = unsigned(std::strlen(name));
	// RandR refuses a mode name that already exists, so calls on one server need different names.
	// The mode must be added to the output before the CRTC can show it there.
	RRMode id = XRRCreateMode(display, root, &mode);
	XRRAddOutputMode(display, resources->outputs[0], id);
	EXPECT_EQ(XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, id, RR_Rotate_0,
		&resources->outputs[0], 1), RRSetConfigSuccess);
	XRRSetOutputPrimary(display, root, resources->outputs[0]);
	XSync(display, False);
	XRRFreeScreenResources(resources);
}

void x11SetTestProperty(Display* display, Window window, const char* property, Atom type,
	const std::vector<long>& values)
{
	// Format 32 makes Xlib read an array of long, even where long has 64 bits; hence the element
	// type of values.
	XChangeProperty(display, window, XInternAtom(display, property, False), type, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
}

void x11SetTestText(Display* display, Window window, Atom property, const std::string& bytes)
{
	// The length is passed along, so NUL bytes inside the text reach the property.
	XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
}
