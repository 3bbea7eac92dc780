#pragma once
#include <cstdint>
#include <string>

#include "zColor.h"
#include "zRect.h"

class clPicture;

// Helpers of the drawing tests. The tests see only the fonts that
// testdata/fonts.conf lists, set before anything loads fontconfig.

// The premultiplied pixel at (x, y) of a picture with a pixel store.
zColor clTestPixel(clPicture& picture, int32_t x, int32_t y);

// The smallest rectangle holding every pixel whose alpha is above the
// threshold; invalid (right < left) when there is none.
zRect clTestInkBounds(clPicture& picture, uint8_t threshold = 0);

// Runs a command through the shell; its standard output, and the exit
// status in *status.
std::string clTestRun(const std::string& command, int* status);

// A fresh folder under the system's temporary folder, removed by the
// fixture that made it.
std::string clTestMakeFolder();
