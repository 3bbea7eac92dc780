/*
 * Checks how the key state of an X server becomes the 128-bit key map behind eKeyBoard. The
 * conversion is tried first on hand-made X keymaps, then through a snapshot without X, then
 * against an Xvfb server where xdotool holds shift. That last test replaces the platform's reader
 * with one that uses gDisplay, so the display is opened before the swap and closed after the usual
 * reader is back.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdint>
#include <string>

#include "eKeyBoard.h"
#include "eKeyBoard_qt.h"
#include "eQtTestKit.h"

// Last: Xlib defines names Qt and the test headers use.
#include <X11/Xlib.h>

namespace {

void press(char keys[32], int xKeycode)
{
	// Keycode 50 is bit 2 of byte 6. The cast keeps a char with its top bit set from being
	// sign-extended.
	keys[xKeycode / 8] = char(uint8_t(keys[xKeycode / 8]) | (1u << (xKeycode % 8)));
}

bool down(const uint8_t map[16], int code)
{
	return (map[code / 8] & (1u << (code % 8))) != 0;
}

// read_test_display has no parameter for the display, so it travels through this variable.
Display* gDisplay = nullptr;  // the test's X server while it runs

void read_test_display(uint8_t map[eKeyBoard::kMapBytes])
{
	eKeyBoard_qt::ReadDisplay(gDisplay, map);
}

}  // namespace

TEST(eKeyBoardState_qt, XKeycodesBecomeTheFrameworksCodes)
{
	const struct {
		int xKeycode;
		int code;
	} cases[] = {
		{50, 56}, {62, 56}, {37, 55}, {105, 55}, {64, 58}, {133, 59},  // modifiers
		{38, 0}, {24, 12}, {52, 6}, {10, 18}, {19, 29},                // letters and digits
		{67, 122}, {76, 109}, {111, 126}, {113, 123}, {36, 36}, {9, 53},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.xKeycode);
		char keys[32] = {};
		press(keys, c.xKeycode);
		uint8_t map[16] = {};
		eKeyBoard_qt::MapXKeymap(keys, map);
		EXPECT_TRUE(down(map, c.code));
		// Counting over the whole map catches a stray bit next to the expected one.
		int count = 0;
		for (int code = 0; code < 128; code++)
			count += down(map, code) ? 1 : 0;
		EXPECT_EQ(count, 1);
	}
	char unmapped[32] = {};
	press(unmapped, 255);
	// Bit 0 starts set, so the check passes only if MapXKeymap clears old contents; code 0 is a
	// real key, X keycode 38 above.
	uint8_t map[16] = {1};
	eKeyBoard_qt::MapXKeymap(unmapped, map);
	EXPECT_FALSE(down(map, 0));
}

TEST(eKeyBoardState_qt, UnderOffscreenNoKeyIsDown)
{
	eKeyBoard snapshot(1);
	EXPECT_EQ(snapshot.GetModifiers(), 0);
	for (int code = 0; code < 128; code++)
		EXPECT_FALSE(snapshot.is_key_down(code));
}

// A shift held on an X server shows in the snapshot as the shift bit.
TEST(eKeyBoardState_qt, AShiftHeldOnTheXServerGivesTheShiftBit)
{
	QProcess server;
	// With -displayfd 1 the server picks a free display number and writes it to its standard
	// output. If it exits instead, the wait ends too and the empty line fails the assertion below.
	server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x200x24"});
	ASSERT_TRUE(eProcessEventsUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }));
	const std::string number = server.readLine().trimmed().toStdString();
	ASSERT_FALSE(number.empty());
	const std::string name = ":" + number;
	gDisplay = XOpenDisplay(name.c_str());
	ASSERT_NE(gDisplay, nullptr);
	auto xdotool = [&name](const QStringList& args) {
		QProcess tool;
		QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
		environment.insert("DISPLAY", QString::fromStdString(name));
		tool.setProcessEnvironment(environment);
		tool.start("xdotool", args);
		return eProcessEventsUntil([&] { return tool.state() == QProcess::NotRunning; }) && tool.exitCode() == 0;
	};
	eKeyBoard::SetPlatform(read_test_display, eKeyBoard_qt::ApplicationActive);
	EXPECT_TRUE(xdotool({"keydown", "shift"}));
	eKeyBoard held(1);
	EXPECT_EQ(held.GetModifiers(), eKeyBoard::kShift);
	EXPECT_TRUE(xdotool({"keyup", "shift"}));
	// The snapshot keeps what it read until GetState reads the keys again.
	held.GetState();
	EXPECT_EQ(held.GetModifiers(), 0);
	eKeyBoard::SetPlatform(eKeyBoard_qt::ReadState, eKeyBoard_qt::ApplicationActive);
	XCloseDisplay(gDisplay);
	gDisplay = nullptr;
	server.terminate();
	EXPECT_TRUE(eProcessEventsUntil([&] { return server.state() == QProcess::NotRunning; }));
}
