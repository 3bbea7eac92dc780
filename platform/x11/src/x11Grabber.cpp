#include "x11Grabber.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <mutex>

#include "x11Connection.h"
#include "zErrors.h"

struct x11Grabber::Segment {
	XShmSegmentInfo info{};
	size_t bytes = 0;
};

namespace {

constexpr int32_t kBytesPerPixel = 4;

// The root window carries no alpha (or an undefined one at depth 32).
void set_opaque(uint8_t* data, int32_t rowBytes, int32_t width, int32_t height)
{
	for (int32_t y = 0; y < height; y++) {
		uint8_t* pixel = data + size_t(y) * rowBytes;
		for (int32_t x = 0; x < width; x++)
			pixel[x * kBytesPerPixel + 3] = 0xFF;
	}
}

// libXext makes its record of the extension on the first XShm call of the
// process, unguarded: two threads making their first grabbers at once would
// each make one, and one record (with its display) would be lost. Every
// grabber asks here before any other XShm call, so the record is made once.
bool query_shared_memory(Display* display)
{
	static std::mutex firstUse;
	std::lock_guard<std::mutex> lock(firstUse);
	return XShmQueryExtension(display) != False;
}

}  // namespace

int32_t x11Grabber::Create(const char* displayName, std::unique_ptr<x11Grabber>* outGrabber)
{
	if (outGrabber == nullptr)
		return zerr_bad_argument;
	outGrabber->reset();

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	std::unique_ptr<x11Grabber> grabber(new x11Grabber(std::move(connection)));
	if (int32_t err = grabber->check_format(); err < 0)
		return err;
	*outGrabber = std::move(grabber);
	return 0;
}

x11Grabber::x11Grabber(std::unique_ptr<x11Connection> connection)
	: fConnection(std::move(connection))
{
	fUseSharedMemory = query_shared_memory(fConnection->XDisplay());
}

x11Grabber::~x11Grabber()
{
	drop_image();
	detach_segment();
}

// Every grab is handed out as B, G, R, X bytes without conversion, so only
// the layout that gives exactly that is taken.
int32_t x11Grabber::check_format()
{
	Display* display = fConnection->XDisplay();
	int screen = DefaultScreen(display);
	int depth = DefaultDepth(display, screen);
	const Visual* visual = DefaultVisual(display, screen);
	if ((depth != 24 && depth != 32) || visual->c_class != TrueColor || visual->red_mask != 0xFF0000
		|| visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF || ImageByteOrder(display) != LSBFirst)
		return zerr_unsupported_format;

	int count = 0;
	XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
	bool found = false;
	for (int i = 0; i < count; i++) {
		if (formats[i].depth == depth)
			found = formats[i].bits_per_pixel == 32 && formats[i].scanline_pad == 32;
	}
	if (formats != nullptr)
		XFree(formats);
	return found ? 0 : zerr_unsupported_format;
}

int32_t x11Grabber::Grab(const x11Rect& wanted, x11Pixels* outPixels)
{
	if (outPixels == nullptr)
		return zerr_bad_argument;
	*outPixels = x11Pixels();
	if (wanted.width < 0 || wanted.height < 0)
		return zerr_bad_argument;
	if (fConnection->IsLost())
		return zerr_connection_lost;

	x11Rect root;
	if (int32_t err = read_root_size(&root); err < 0)
		return err;
	x11Rect rect = x11Intersect(wanted, root);
	if (rect.IsEmpty())
		return 0;

	int32_t err = zerr_failed;
	if (fUseSharedMemory)
		err = grab_shared(rect);
	if (!fUseSharedMemory)
		err = grab_plain(rect);
	if (err < 0)
		return err;

	uint8_t* data = reinterpret_cast<uint8_t*>(fImage->data);
	set_opaque(data, fImage->bytes_per_line, rect.width, rect.height);
	outPixels->data = data;
	outPixels->rowBytes = fImage->bytes_per_line;
	outPixels->rect = rect;
	return 0;
}

// Asked at every grab: the root window changes size with the monitors.
int32_t x11Grabber::read_root_size(x11Rect* outRoot)
{
	x11ErrorTrap trap(*fConnection);
	Window root = None;
	int x = 0, y = 0;
	unsigned width = 0, height = 0, border = 0, depth = 0;
	if (XGetGeometry(fConnection->XDisplay(), fConnection->Root(), &root, &x, &y, &width, &height, &border,
			&depth) == 0) {
		int32_t err = trap.Check();
		return err < 0 ? err : zerr_failed;
	}
	*outRoot = x11Rect{0, 0, int32_t(width), int32_t(height)};
	return 0;
}

// Leaves fUseSharedMemory false when the server cannot share memory with us
// (another host, another IPC namespace, no segments left): the caller then
// grabs plainly, now and from then on.
int32_t x11Grabber::grab_shared(const x11Rect& rect)
{
	Display* display = fConnection->XDisplay();
	size_t bytes = size_t(rect.width) * kBytesPerPixel * size_t(rect.height);
	if (fSegment == nullptr || fSegment->bytes < bytes) {
		drop_image();
		detach_segment();
		if (int32_t err = attach_segment(bytes); err < 0) {
			if (err != zerr_connection_lost)
				fUseSharedMemory = false;
			return err;
		}
	}
	if (fImage == nullptr || !fImageIsShared || fImage->width != rect.width || fImage->height != rect.height) {
		drop_image();
		// Only a header over the segment; no request goes to the server.
		fImage = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
			DefaultDepth(display, DefaultScreen(display)), ZPixmap, fSegment->info.shmaddr, &fSegment->info,
			rect.width, rect.height);
		if (fImage == nullptr)
			return zerr_failed;
		fImageIsShared = true;
	}

	x11ErrorTrap trap(*fConnection);
	if (XShmGetImage(display, fConnection->Root(), fImage, rect.x, rect.y, AllPlanes) == False) {
		int32_t err = trap.Check();
		return err < 0 ? err : zerr_failed;
	}
	return 0;
}

int32_t x11Grabber::grab_plain(const x11Rect& rect)
{
	drop_image();
	x11ErrorTrap trap(*fConnection);
	fImage = XGetImage(fConnection->XDisplay(), fConnection->Root(), rect.x, rect.y, unsigned(rect.width),
		unsigned(rect.height), AllPlanes, ZPixmap);
	if (fImage == nullptr) {
		int32_t err = trap.Check();
		return err < 0 ? err : zerr_failed;
	}
	fImageIsShared = false;
	return 0;
}

int32_t x11Grabber::attach_segment(size_t bytes)
{
	int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
	if (id < 0)
		return zerr_unavailable;
	void* address = shmat(id, nullptr, 0);
	if (address == reinterpret_cast<void*>(-1)) {
		shmctl(id, IPC_RMID, nullptr);
		return zerr_unavailable;
	}

	auto segment = std::make_unique<Segment>();
	segment->info.shmid = id;
	segment->info.shmaddr = static_cast<char*>(address);
	segment->info.readOnly = False;  // the server writes the grabs into it
	segment->bytes = bytes;
	x11ErrorTrap trap(*fConnection);
	XShmAttach(fConnection->XDisplay(), &segment->info);
	int32_t err = trap.Sync();
	// Marked for removal once the server holds it: the system frees it when
	// both sides have let go, even if this process dies.
	shmctl(id, IPC_RMID, nullptr);
	if (err < 0) {
		shmdt(address);
		return err == zerr_connection_lost ? err : zerr_unavailable;
	}
	fSegment = std::move(segment);
	return 0;
}

void x11Grabber::detach_segment()
{
	if (fSegment == nullptr)
		return;
	if (!fConnection->IsLost()) {
		x11ErrorTrap trap(*fConnection);
		XShmDetach(fConnection->XDisplay(), &fSegment->info);
		trap.Sync();
	}
	shmdt(fSegment->info.shmaddr);
	fSegment.reset();
}

void x11Grabber::drop_image()
{
	if (fImage == nullptr)
		return;
	if (fImageIsShared) {
		// The pixels belong to the segment and the segment record to us.
		fImage->data = nullptr;
		fImage->obdata = nullptr;
	}
	XDestroyImage(fImage);
	fImage = nullptr;
	fImageIsShared = false;
}
