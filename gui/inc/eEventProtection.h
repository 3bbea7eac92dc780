#pragma once
#include <atomic>
#include <cstdint>

// The re-entry counter of the main-thread event handlers: how deep the
// handlers that must not deliver queued notifications are nested (modal
// loops, alerts). Made at 0 by the GUI module's start-up and freed by its
// shutdown, on the main thread; Default is null outside that span.
class eEventProtection {
public:
	static void Startup();   // makes the counter at 0 unless it exists
	static void Shutdown();  // frees it
	static eEventProtection* Default();

	// Every entry from the platform into framework code is bracketed by
	// Enter and Exit; only the outermost entry (Enter answers true) may
	// deliver queued notifications. Outside the module's span every entry
	// counts as the outermost.
	static bool Enter();
	static void Exit();

	int32_t Depth() const { return fDepth.load(std::memory_order_relaxed); }

private:
	eEventProtection() = default;
	~eEventProtection() = default;

	std::atomic<int32_t> fDepth{0};
};
