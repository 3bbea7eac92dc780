/*
 * Checks hot key parsing, modifier conversion, key code lookup and the keyboard snapshot of
 * eKeyBoard. The first tests run tables and single calls against static functions. The last one
 * installs two fake platform hooks, takes snapshots through them and sets the hooks back to null
 * before it ends.
 */
#include <gtest/gtest.h>

#include "eKeyBoard.h"

namespace {

constexpr int32_t kCmd = eKeyBoard::kCommand;
constexpr int32_t kCtl = eKeyBoard::kControl;
constexpr int32_t kOpt = eKeyBoard::kOption;
constexpr int32_t kShf = eKeyBoard::kShift;

struct HotKeyCase {
	const char* text;
	int32_t result;
	int32_t key;
	int32_t modifiers;
};

// Letters before the hyphen are modifiers: a command, c control, o option, s shift. A function key
// gives 192 plus its number, so F5 is 197, and F10 and F12 are refused. A plain character without
// modifiers needs two hyphens: "--x" parses, "-x" does not.
const HotKeyCase kHotKeys[] = {
	{"a-q", 0, 'q', kCmd},
	{"as-s", 0, 's', kCmd | kShf},
	{"c-arl", 0, 28, kCtl},
	{"o-arr", 0, 29, kOpt},
	{"-aru", 0, 30, 0},
	{"cs-ARD", 0, 31, kCtl | kShf},
	{"-F5", 0, 197, 0},
	{"-F1", 0, 193, 0},
	{"a-F9", 0, 201, kCmd},
	{"o--", 0, '-', kOpt},
	{"esc", 0, 27, 0},
	{"Escape", 0, 27, 0},
	{"bks", 0, 8, 0},
	{"rtn", 0, 13, 0},
	{"ent", 0, 3, 0},
	{"a-bks", 0, 8, kCmd},
	{"--x", 0, 'x', 0},
	{"a--", 0, '-', kCmd},
	{"acos-z", 0, 'z', kCmd | kCtl | kOpt | kShf},
	{"a", -1, 0, 0},
	{"ax", -1, 0, 0},
	{"a-", -1, 0, 0},
	{"-x", -1, 0, 0},
	{"S-x", -1, 0, 0},
	{"-f5", -1, 0, 0},
	{"-F12", -1, 0, 0},
	{"a-F10", -1, 0, 0},
	{"", -1, 0, 0},
};

}  // namespace

TEST(eKeyBoard, ParsesHotKeyTexts)
{
	for (const HotKeyCase& c : kHotKeys) {
		SCOPED_TRACE(c.text);
		// Starting at -7 proves that a failed parse writes 0 to both outputs instead of leaving
		// them alone.
		int32_t key = -7;
		int32_t modifiers = -7;
		EXPECT_EQ(eKeyBoard::ParseHotkeyString(c.text, &key, &modifiers), c.result);
		EXPECT_EQ(key, c.key);
		EXPECT_EQ(modifiers, c.modifiers);
	}
	int32_t key = 0;
	int32_t modifiers = 0;
	EXPECT_EQ(eKeyBoard::ParseHotkeyString(nullptr, &key, &modifiers), -1);
	EXPECT_EQ(eKeyBoard::ParseHotkeyString("a-q", nullptr, &modifiers), -1);
}

TEST(eKeyBoard, ConvertsLinuxModifiers)
{
	EXPECT_EQ(eKeyBoard::Convert_OsToRuk(eKeyBoard::kOsCtrl | eKeyBoard::kOsAlt), 12);
	EXPECT_EQ(eKeyBoard::Convert_OsToRuk(eKeyBoard::kOsMeta), kCtl);
	EXPECT_EQ(eKeyBoard::Convert_OsToRuk(eKeyBoard::kOsShift | 0x20000000 | 0x1), kShf);
	EXPECT_EQ(eKeyBoard::Convert_OsToRuk(0), 0);
}

TEST(eKeyBoard, FindsKeyCodesOnTheUSKeyboard)
{
	// Both characters of a key share its code, as '1' and '!' share 18. A character without a key
	// gives 0, which is also the code of 'a', so the result alone cannot tell them apart.
	const struct {
		int32_t character;
		int32_t code;
	} kCases[] = {
		{28, 123}, {29, 124}, {30, 126}, {31, 125},
		{'a', 0}, {'A', 0}, {'s', 1}, {'q', 12}, {'1', 18}, {'!', 18}, {'-', 27}, {'_', 27},
		{'\r', 36}, {' ', 49}, {27, 53}, {3, 76}, {'0', 29}, {'\x7f', 0}, {0x400, 0},
	};
	for (const auto& c : kCases)
		EXPECT_EQ(eKeyBoard::CodeForAscii(c.character), c.code) << c.character;

	char text[2] = {'x', 'x'};
	eKeyBoard::KeyToMenuItemStr64(text, 'K');
	EXPECT_STREQ(text, "K");
}

namespace {

bool gActiveForTest = false;

// Control, shift and the letter a (code 0) down.
void read_three_keys(uint8_t map[eKeyBoard::kMapBytes])
{
	// The map holds one bit for each key code: 59 is bit 3 of byte 7, 56 is bit 0 of the same
	// byte. Bits are only added, so the map must arrive cleared.
	map[59 / 8] |= uint8_t(1u << (59 % 8));
	map[56 / 8] |= uint8_t(1u << (56 % 8));
	map[0] |= 1;
}

bool active_for_test()
{
	return gActiveForTest;
}

}  // namespace

TEST(eKeyBoardState, TheSnapshotGivesModifiersAndKeysOnlyWhileActive)
{
	eKeyBoard::SetPlatform(read_three_keys, active_for_test);
	eKeyBoard later;
	EXPECT_EQ(later.GetModifiers(), 0);  // no snapshot taken yet
	// The active hook still answers false here, yet GetModifiers and is_key_down work from the
	// snapshot. IsKeyDown below follows the hook.
	eKeyBoard now(1);
	EXPECT_EQ(now.GetModifiers(), eKeyBoard::kControl | eKeyBoard::kShift);
	EXPECT_TRUE(now.is_key_down(0));
	EXPECT_FALSE(now.is_key_down(1));
	EXPECT_FALSE(now.is_key_down(128));
	EXPECT_FALSE(now.is_key_down(-1));
	gActiveForTest = false;
	EXPECT_FALSE(now.IsKeyDown(0));
	gActiveForTest = true;
	EXPECT_TRUE(now.IsKeyDown(0));
	// Without hooks a new GetState must wipe the old snapshot, not keep control and shift down.
	eKeyBoard::SetPlatform(nullptr, nullptr);
	now.GetState();
	EXPECT_EQ(now.GetModifiers(), 0);
	EXPECT_FALSE(now.IsKeyDown(0));
}
