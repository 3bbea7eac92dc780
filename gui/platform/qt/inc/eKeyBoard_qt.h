#pragma once
#include <Qt>
#include <cstdint>

// Qt's keys and modifiers in the framework's terms, one mapping for the
// whole layer: Ctrl is command (4), Meta control (1), Shift shift (2),
// Alt option (8). Alt with a digit arrives from Qt as the digit.
class eKeyBoard_qt {
public:
	static int32_t Convert_QtToRuk(Qt::KeyboardModifiers modifiers);
	// The framework's one-character key of a Qt key (key(), never text()):
	// letters lower-cased, other printable ASCII as it is, F1 to F9 193 to
	// 201, the arrows left, right, up, down 28 to 31, Enter 3, Return 13,
	// Escape 27, Backspace 8. 0 for any other key (F10 and above among
	// them).
	static int32_t KeyForQtKey(int qtKey);

	// The keys down as the framework's snapshot. Under xcb, read from the
	// X server through a fixed X-keycode table: Ctrl is command (55),
	// Super control (59), Shift shift (56), Alt option (58). On any other
	// platform (offscreen among them) no key is down.
	static void ReadState(uint8_t map[16]);
	// The same from an X display of the caller's (a Display*).
	static void ReadDisplay(void* display, uint8_t map[16]);
	// XQueryKeymap's 32 bytes as the framework's map.
	static void MapXKeymap(const char keys[32], uint8_t map[16]);
	static bool ApplicationActive();
};
