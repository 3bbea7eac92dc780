#pragma once
// What the observer benchmarks share: booting once per process, and an
// observer that only counts what it is handed.
#include <atomic>
#include <cstdint>

#include "zBoot.h"
#include "zObserver.h"

inline void zBenchBoot()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

class zBenchCountingObserver : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		fCount.fetch_add(1, std::memory_order_release);
	}
	std::atomic<int64_t> fCount{0};
};
