#pragma once
#include <cstdint>

// Where caches, timers and pools read the time: microseconds on the
// monotonic clock, zTime::MicroNow unless a test hands in its own.
using roMicroClock = int64_t (*)();
