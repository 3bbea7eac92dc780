#pragma once
#include <cstdint>

// The refresh rate of an X screen's primary monitor, in refreshes per
// second, from the mode RandR shows on it: the primary monitor's first
// output, else the primary output, else the first output that shows a
// mode. Opens and closes a connection of its own; any thread.
//
// displayName: as for XOpenDisplay; nullptr means $DISPLAY.
// zerr_unavailable without a server to reach (no DISPLAY) or without
// RandR 1.3; zerr_not_found when no output shows a mode or its timings
// give no rate (a virtual screen's mode may have none).
int32_t x11PrimaryRefreshRate(const char* displayName, double* outHertz);
