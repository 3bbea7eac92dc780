#pragma once
#include <functional>
#include <string>

// Helpers of the media tests. The foundation and the media module are
// booted before the first test, with the trace log in a folder of this
// process's own.

// What the calling thread traces while body runs.
std::string moTestCaptureTrace(const std::function<void()>& body);
