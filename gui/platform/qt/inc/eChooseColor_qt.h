#pragma once
#include <cstdint>

struct zColor;

// The colour picker on Qt: a modal, non-native QColorDialog.
class eChooseColor_qt {
public:
	// From the initial colour (black without one): 0 with the chosen
	// 8-bit channels in colour, its alpha untouched; -1 when cancelled.
	// Main thread.
	static int32_t AskUser(zColor& colour, const zColor* initial);
};
