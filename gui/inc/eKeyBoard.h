#pragma once
#include <cstdint>

// The framework's keyboard helper: its modifier bits and their conversion
// from the platform's, characters to virtual key codes, and the parser of
// hot-key texts, the short strings of keymaps and menu shortcuts that name
// a key with its modifiers. The static operations keep no state and are
// safe from any thread.
//
// Hot-key texts ("a-q", "as-s", "c-arl", "-F5", "o--", "esc"): lower-case
// modifier letters before the first '-' (a command, c control, o option,
// s shift), then the key after it. Keys come out as characters, or 3
// enter, 8 backspace, 13 return, 27 escape, 28 to 31 the left, right, up
// and down arrows, 193 to 201 F1 to F9. A hot-key text in a keymap is a
// localisation key: parse the text ePatois looks up for it.
//
// An object is a snapshot of the keys down: one bit per virtual key code
// 0 to 127, read through the platform's reader (without one, or where the
// platform cannot tell, no key is down). One object belongs to one thread.
class eKeyBoard {
public:
	static constexpr int32_t kMapBytes = 16;
	// Fills the map with the keys down now; the platform sets it once.
	using StateReader = void (*)(uint8_t map[kMapBytes]);
	// Whether this application is the active one.
	using ActiveQuery = bool (*)();
	static void SetPlatform(StateReader reader, ActiveQuery active);

	// With bit 0 of flags set, takes a snapshot at once.
	explicit eKeyBoard(uint32_t flags = 0);
	void GetState();
	bool is_key_down(int32_t code) const;
	// As is_key_down, but false while the application is not active.
	bool IsKeyDown(int32_t code) const;
	// The snapshot's framework bits: control (code 59) 1, shift (56) 2,
	// command (55) 4, option (58) 8.
	int32_t GetModifiers() const;

	// Framework modifier bits.
	static constexpr int32_t kControl = 1;
	static constexpr int32_t kShift = 2;
	static constexpr int32_t kCommand = 4;
	static constexpr int32_t kOption = 8;

	// The platform's modifier flags, as the widget layer hands them over
	// (the values of its toolkit's keyboard modifiers). On Linux Ctrl is
	// command, Meta control and Alt option.
	static constexpr int32_t kOsShift = 0x02000000;
	static constexpr int32_t kOsCtrl = 0x04000000;
	static constexpr int32_t kOsAlt = 0x08000000;
	static constexpr int32_t kOsMeta = 0x10000000;

	// Key values of the parser.
	static constexpr int32_t kKeyEnter = 3;
	static constexpr int32_t kKeyBackspace = 8;
	static constexpr int32_t kKeyReturn = 13;
	static constexpr int32_t kKeyEscape = 27;
	static constexpr int32_t kKeyLeftArrow = 28;
	static constexpr int32_t kKeyRightArrow = 29;
	static constexpr int32_t kKeyUpArrow = 30;
	static constexpr int32_t kKeyDownArrow = 31;
	static constexpr int32_t kKeyF1 = 193;  // F9 is 201

	// The platform's flags as framework bits; flags without a framework
	// bit are dropped.
	static int32_t Convert_OsToRuk(int32_t osFlags);
	// The first virtual key code of the US keyboard whose key gives the
	// character, plain or shifted; the arrow values give the arrow keys'
	// codes (28 123, 29 124, 30 126, 31 125). 0 when no key gives it.
	static int32_t CodeForAscii(int32_t character);
	// The key as a one-character text; the buffer holds 2 bytes.
	static void KeyToMenuItemStr64(char* buffer, char key);
	// 0 with the key and the framework modifiers, or -1 with both 0 when
	// the text is no hot key.
	static int32_t ParseHotkeyString(const char* text, int32_t* outKey, int32_t* outModifiers);

private:
	uint8_t fMap[kMapBytes] = {};
};
