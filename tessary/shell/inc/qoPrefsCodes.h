#pragma once
#include <cstdint>
#include <vector>

#include "zString.h"

// The preferences window's popups: each item carries a command, and the
// preference stores a code. Both ways, any text without its own code gives
// the popup's default code, and any code without its own command shows
// the default choice.
enum class qoPrefsPopup { kDisplayRate, kDeviceSize, kDeinterlace, kPresenterQuality, kPresenterFPS };

// The display rate stored when the popup gives no text.
constexpr int32_t kPrefsDefaultDisplayRate = 30;

int32_t qoPrefsCodeForCommand(qoPrefsPopup popup, const char* command);
zString qoPrefsCommandForCode(qoPrefsPopup popup, int32_t code);

// The popup's items in menu order: the command each carries and the key of
// its title.
struct qoPrefsChoice {
	const char* command;
	const char* titleKey;
};
const std::vector<qoPrefsChoice>& qoPrefsChoices(qoPrefsPopup popup);
