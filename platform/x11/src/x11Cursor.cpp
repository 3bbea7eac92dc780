#include "x11Cursor.h"

#include <X11/extensions/Xfixes.h>

#include "x11Connection.h"
#include "zErrors.h"

int32_t x11Cursor::Create(const char* displayName, std::unique_ptr<x11Cursor>* outCursor)
{
	if (outCursor == nullptr)
		return zerr_bad_argument;
	outCursor->reset();

	std::unique_ptr<x11Connection> connection;
	if (int32_t err = x11Connection::Open(displayName, &connection); err < 0)
		return err;
	Display* display = connection->XDisplay();
	int opcode = 0, eventBase = 0, errorBase = 0, major = 0, minor = 0;
	// The core query first: libXfixes asked about a server without the
	// extension keeps a record that it never frees. The version query is the
	// handshake the extension requires before use.
	if (!XQueryExtension(display, "XFIXES", &opcode, &eventBase, &errorBase)
		|| !XFixesQueryExtension(display, &eventBase, &errorBase) || !XFixesQueryVersion(display, &major, &minor)
		|| major < 1)
		return zerr_unavailable;
	outCursor->reset(new x11Cursor(std::move(connection)));
	return 0;
}

x11Cursor::x11Cursor(std::unique_ptr<x11Connection> connection)
	: fConnection(std::move(connection))
{
}

x11Cursor::~x11Cursor() = default;

int32_t x11Cursor::Read(x11CursorImage* outImage)
{
	if (outImage == nullptr)
		return zerr_bad_argument;
	outImage->pixels.clear();
	outImage->rowBytes = 0;
	outImage->rect = x11Rect();
	outImage->hotX = outImage->hotY = 0;
	outImage->serial = 0;
	if (fConnection->IsLost())
		return zerr_connection_lost;

	x11ErrorTrap trap(*fConnection);
	XFixesCursorImage* cursor = XFixesGetCursorImage(fConnection->XDisplay());
	if (cursor == nullptr) {
		int32_t err = trap.Check();
		return err < 0 ? err : zerr_failed;
	}

	int32_t width = cursor->width;
	int32_t height = cursor->height;
	// Each pixel is one 32-bit ARGB value, handed over in a C long.
	outImage->pixels.resize(size_t(width) * height * 4);
	uint8_t* out = outImage->pixels.data();
	for (size_t i = 0; i < size_t(width) * height; i++) {
		uint32_t argb = uint32_t(cursor->pixels[i]);
		*out++ = uint8_t(argb);
		*out++ = uint8_t(argb >> 8);
		*out++ = uint8_t(argb >> 16);
		*out++ = uint8_t(argb >> 24);
	}
	outImage->rowBytes = width * 4;
	outImage->hotX = cursor->xhot;
	outImage->hotY = cursor->yhot;
	outImage->rect = x11Rect{cursor->x - cursor->xhot, cursor->y - cursor->yhot, width, height};
	outImage->serial = uint32_t(cursor->cursor_serial);
	XFree(cursor);
	return 0;
}
