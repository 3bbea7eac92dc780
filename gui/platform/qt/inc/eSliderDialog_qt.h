#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One setting of a slider dialog: its label, its range and its value.
struct eSliderSetting {
	std::string name;
	int32_t minimum = 0;
	int32_t maximum = 0;
	int32_t value = 0;
};

// A modal dialog with one slider per setting and OK and Cancel. It runs
// its own event loop and answers when closed: true for OK, with every
// value the slider's; false for Cancel, the values left as they were. A
// value out of its range starts at the nearest end. Main thread.
bool eRunSliderDialog_qt(const char* title, std::vector<eSliderSetting>* settings);
