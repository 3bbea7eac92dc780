#pragma once
#include <atomic>
#include <cstdint>

// A clock the test moves by hand, for pools, caches and timers that take
// a roMicroClock.
inline std::atomic<int64_t> gTestNowMicros{1000000};

inline int64_t test_now()
{
	return gTestNowMicros.load();
}
