#pragma once
#include <QScreen>
#include <functional>

// The test program's one QApplication, made before the first test on Qt's
// offscreen platform with two displays: "main" at (0, 0), 1024 x 768, and
// "side" at (1024, 200), 800 x 600, so code that assumes a display at the
// origin shows up.
QScreen* vnTestScreen(const char* name);

// Runs the event loop until the condition holds; false after the deadline.
bool vnWaitFor(const std::function<bool()>& condition, int timeoutMillis = 5000);
