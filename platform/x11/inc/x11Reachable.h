#pragma once
#include <string>

// Whether the X display that $DISPLAY names can be opened; when not,
// outProblem gets a sentence for the user saying why, naming the variable
// and what the program needs the display for (a phrase such as "to show
// its windows"). Asked before a toolkit aborts on a display it cannot open.
bool x11DisplayReachable(std::string& outProblem, const char* purpose);
