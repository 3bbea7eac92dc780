// The keyboard snapshot under X: XQueryKeymap's bits through a fixed
// table of X keycodes (evdev codes plus 8) to the framework's key codes.
#include <QGuiApplication>
#include <X11/Xlib.h>
#include <array>
#include <cstring>

#include "eKeyBoard_qt.h"

namespace {

constexpr uint8_t kNone = 0xff;

// X keycode to framework key code, kNone for keys without one.
constexpr std::array<uint8_t, 256> make_table()
{
	std::array<uint8_t, 256> table{};
	for (auto& code : table)
		code = kNone;
	const uint8_t digits[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29};  // 1 to 9, then 0
	for (int i = 0; i < 10; i++)
		table[size_t(10 + i)] = digits[i];
	const uint8_t top[] = {12, 13, 14, 15, 17, 16, 32, 34, 31, 35, 33, 30};  // q to p, [ ]
	for (int i = 0; i < 12; i++)
		table[size_t(24 + i)] = top[i];
	const uint8_t home[] = {0, 1, 2, 3, 5, 4, 38, 40, 37, 41, 39, 50};  // a to l, ; ' `
	for (int i = 0; i < 12; i++)
		table[size_t(38 + i)] = home[i];
	const uint8_t bottom[] = {6, 7, 8, 9, 11, 45, 46, 43, 47, 44};  // z to m, , . /
	for (int i = 0; i < 10; i++)
		table[size_t(52 + i)] = bottom[i];
	const uint8_t functions[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109};  // F1 to F10
	for (int i = 0; i < 10; i++)
		table[size_t(67 + i)] = functions[i];
	table[9] = 53;     // Escape
	table[20] = 27;    // minus
	table[21] = 24;    // equal
	table[22] = 51;    // BackSpace
	table[23] = 48;    // Tab
	table[36] = 36;    // Return
	table[37] = 55;    // Control_L: command
	table[105] = 55;   // Control_R
	table[50] = 56;    // Shift_L
	table[62] = 56;    // Shift_R
	table[51] = 42;    // backslash
	table[64] = 58;    // Alt_L: option
	table[108] = 58;   // Alt_R
	table[133] = 59;   // Super_L: control
	table[134] = 59;   // Super_R
	table[65] = 49;    // space
	table[66] = 57;    // Caps_Lock
	table[95] = 103;   // F11
	table[96] = 111;   // F12
	table[104] = 76;   // KP_Enter
	table[111] = 126;  // Up
	table[113] = 123;  // Left
	table[114] = 124;  // Right
	table[116] = 125;  // Down
	return table;
}

constexpr std::array<uint8_t, 256> kTable = make_table();

}  // namespace

void eKeyBoard_qt::MapXKeymap(const char keys[32], uint8_t map[16])
{
	std::memset(map, 0, 16);
	for (int x = 0; x < 256; x++) {
		if ((uint8_t(keys[x / 8]) & (1u << (x % 8))) == 0 || kTable[size_t(x)] == kNone)
			continue;
		const uint8_t code = kTable[size_t(x)];
		map[code / 8] |= uint8_t(1u << (code % 8));
	}
}

void eKeyBoard_qt::ReadDisplay(void* display, uint8_t map[16])
{
	std::memset(map, 0, 16);
	if (display == nullptr)
		return;
	char keys[32] = {};
	XQueryKeymap(static_cast<Display*>(display), keys);
	MapXKeymap(keys, map);
}

void eKeyBoard_qt::ReadState(uint8_t map[16])
{
	std::memset(map, 0, 16);
	auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
	if (application == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
		return;
	if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>(); x11 != nullptr)
		ReadDisplay(x11->display(), map);
}

bool eKeyBoard_qt::ApplicationActive()
{
	return QGuiApplication::applicationState() == Qt::ApplicationActive;
}
