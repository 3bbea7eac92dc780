/*
 * Translates between characters, virtual key codes, modifier bits and hotkey texts such as "as-k".
 * ParseHotkeyString reads modifier letters up to the first '-', then asks named_key for a named
 * key and otherwise takes the single character after the dash. CodeForAscii searches the US table
 * from its start, so the order of the table decides which code a character found on two keys gets.
 */
#include "eKeyBoard.h"

#include <cctype>
#include <cstring>

namespace {

// The US keyboard by virtual key code: the character of the key alone and
// with shift. Codes missing here give no character.
struct KeyCharacters {
	int32_t code;
	char plain;
	char shifted;
};

// Main keys stand before the keypad so that they win the search: '1' gives 18 and not 83, '+'
// gives 24 and not 69.
const KeyCharacters kUSKeys[] = {
	{0, 'a', 'A'}, {1, 's', 'S'}, {2, 'd', 'D'}, {3, 'f', 'F'}, {4, 'h', 'H'},
	{5, 'g', 'G'}, {6, 'z', 'Z'}, {7, 'x', 'X'}, {8, 'c', 'C'}, {9, 'v', 'V'},
	{11, 'b', 'B'}, {12, 'q', 'Q'}, {13, 'w', 'W'}, {14, 'e', 'E'},
	{15, 'r', 'R'}, {16, 'y', 'Y'}, {17, 't', 'T'}, {18, '1', '!'}, {19, '2', '@'},
	{20, '3', '#'}, {21, '4', '$'}, {22, '6', '^'}, {23, '5', '%'}, {24, '=', '+'},
	{25, '9', '('}, {26, '7', '&'}, {27, '-', '_'}, {28, '8', '*'}, {29, '0', ')'},
	{30, ']', '}'}, {31, 'o', 'O'}, {32, 'u', 'U'}, {33, '[', '{'}, {34, 'i', 'I'},
	{35, 'p', 'P'}, {36, '\r', '\r'}, {37, 'l', 'L'}, {38, 'j', 'J'}, {39, '\'', '"'},
	{40, 'k', 'K'}, {41, ';', ':'}, {42, '\\', '|'}, {43, ',', '<'}, {44, '/', '?'},
	{45, 'n', 'N'}, {46, 'm', 'M'}, {47, '.', '>'}, {48, '\t', '\t'}, {49, ' ', ' '},
	{50, '`', '~'}, {51, '\b', '\b'}, {53, '\x1b', '\x1b'},
	{65, '.', '.'}, {67, '*', '*'}, {69, '+', '+'}, {71, '\x1b', '\x1b'}, {75, '/', '/'},
	{76, '\x03', '\x03'}, {78, '-', '-'}, {81, '=', '='}, {82, '0', '0'}, {83, '1', '1'},
	{84, '2', '2'}, {85, '3', '3'}, {86, '4', '4'}, {87, '5', '5'}, {88, '6', '6'},
	{89, '7', '7'}, {91, '8', '8'}, {92, '9', '9'},
};

constexpr int32_t kLeftArrowCode = 123;
constexpr int32_t kRightArrowCode = 124;
constexpr int32_t kDownArrowCode = 125;
constexpr int32_t kUpArrowCode = 126;

// Letters that stand for a modifier before the '-'; lower case only.
int32_t modifier_of(char letter)
{
	switch (letter) {
	case 'a': return eKeyBoard::kCommand;
	case 'c': return eKeyBoard::kControl;
	case 'o': return eKeyBoard::kOption;
	case 's': return eKeyBoard::kShift;
	default: return 0;
	}
}

bool is_digit_1_to_9(char c)
{
	return c >= '1' && c <= '9';
}

// The key named from the '-' on, for "F5", "arl" and "bks"; 0 when the
// text names none of them, -1 when it names a function key we have no
// value for ("F12": two digits).
int32_t named_key(const char* dash)
{
	// Only a capital F counts. "-F5" gives kKeyF1 + 4; "-F" alone is left to the caller as the
	// letter F.
	if (dash[1] == 'F' && is_digit_1_to_9(dash[2])) {
		if (std::isdigit(static_cast<unsigned char>(dash[3])))
			return -1;
		return eKeyBoard::kKeyF1 - 1 + (dash[2] - '0');
	}
	if (std::strlen(dash) < 4)
		return 0;
	if (strncasecmp(dash + 1, "ar", 2) == 0) {
		switch (std::tolower(static_cast<unsigned char>(dash[3]))) {
		case 'l': return eKeyBoard::kKeyLeftArrow;
		case 'r': return eKeyBoard::kKeyRightArrow;
		case 'u': return eKeyBoard::kKeyUpArrow;
		case 'd': return eKeyBoard::kKeyDownArrow;
		default: return 0;
		}
	}
	if (strncasecmp(dash + 1, "bks", 3) == 0)
		return eKeyBoard::kKeyBackspace;
	return 0;
}

}  // namespace

int32_t eKeyBoard::Convert_OsToRuk(int32_t osFlags)
{
	int32_t bits = 0;
	// The names cross over: the OS Ctrl flag becomes kCommand and Meta becomes kControl.
	if (osFlags & kOsCtrl)
		bits |= kCommand;
	if (osFlags & kOsShift)
		bits |= kShift;
	if (osFlags & kOsAlt)
		bits |= kOption;
	if (osFlags & kOsMeta)
		bits |= kControl;
	return bits;
}

int32_t eKeyBoard::CodeForAscii(int32_t character)
{
	switch (character) {
	case kKeyLeftArrow: return kLeftArrowCode;
	case kKeyRightArrow: return kRightArrowCode;
	case kKeyUpArrow: return kUpArrowCode;
	case kKeyDownArrow: return kDownArrowCode;
	default: break;
	}
	for (const KeyCharacters& key : kUSKeys)
		if (character == (static_cast<unsigned char>(key.plain))
			|| character == (static_cast<unsigned char>(key.shifted)))
			return key.code;
	return 0;
}

void eKeyBoard::KeyToMenuItemStr64(char* buffer, char key)
{
	if (buffer == nullptr)
		return;
	// Writes two bytes, the key and the terminator, so buffer needs room for both.
	buffer[0] = key;
	buffer[1] = 0;
}

int32_t eKeyBoard::ParseHotkeyString(const char* text, int32_t* outKey, int32_t* outModifiers)
{
	if (outKey == nullptr || outModifiers == nullptr)
		return -1;
	*outKey = 0;
	*outModifiers = 0;
	if (text == nullptr || std::strlen(text) < 2)
		return -1;

	static const struct {
		const char* name;
		int32_t key;
	} kWholeKeys[] = {{"esc", kKeyEscape}, {"bks", kKeyBackspace}, {"rtn", kKeyReturn}, {"ent", kKeyEnter}};
	for (const auto& whole : kWholeKeys) {
		// Only the first three letters are compared, in either case, and this comes before the
		// dash is looked for, so "esc" needs no modifier.
		if (strncasecmp(text, whole.name, 3) == 0) {
			*outKey = whole.key;
			return 0;
		}
	}

	const char* dash = std::strchr(text, '-');
	int32_t modifiers = 0;
	// Letters that name no modifier add nothing: "as-k" gives kCommand | kShift, while "x-k" gives
	// 0 and fails below.
	for (const char* c = text; *c != 0 && c != dash; c++)
		modifiers |= modifier_of(*c);
	if (dash == nullptr)
		return -1;

	int32_t key = named_key(dash);
	if (key < 0)
		return -1;
	// Named keys are accepted without a modifier: "-F5" succeeds with modifiers 0.
	if (key > 0) {
		*outKey = key;
		*outModifiers = modifiers;
		return 0;
	}
	// "--x" names x; "-x" names nothing: a leading '-' only opens the text.
	if (dash == text)
		key = dash[1] == '-' ? static_cast<unsigned char>(dash[2]) : 0;
	else
		key = static_cast<unsigned char>(dash[1]);
	// A plain character needs a modifier or a leading '-': "a--" gives '-' with kCommand, "--x"
	// gives x alone, and "a-" fails because the text ends at the dash. On failure both outputs are
	// still 0.
	if (key == 0 || (modifiers == 0 && text[0] != '-'))
		return -1;
	*outKey = key;
	*outModifiers = modifiers;
	return 0;
}
