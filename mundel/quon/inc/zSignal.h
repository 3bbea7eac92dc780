#pragma once
#include <cstdint>

// A counting wake-up signal. Each Signal releases exactly one Wait; a
// Signal given while nobody waits is remembered for the next Wait.
// Made by Factory (count 0), deleted by its owner; safe from any thread.
class zSignal {
public:
	static zSignal* Factory();
	virtual ~zSignal() = default;

	virtual void Wait() = 0;
	// Gives up after the given microseconds (monotonic clock): 0 when
	// signalled or a remembered signal was consumed, -1 on time-out. A
	// time-out of 0 or less only consumes a remembered signal.
	virtual int32_t Wait(int64_t timeoutMicros) = 0;
	virtual void Signal() = 0;
};
