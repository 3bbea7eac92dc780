#pragma once
#include <cstdint>
#include <functional>

#include "wiUdevMonitor.h"

// Sound cards arriving and leaving. After each change udev's "sound"
// subsystem reports, the cards are counted again and the count compared
// with the one kept: more calls back with 'devA', fewer with 'devR', the
// same with nothing; the new count is kept. Starting counts the cards
// first, so the cards present then are not announced. The monitor's
// descriptor is watched on the run loop of the thread that starts it; the
// owner thread only.
class wiSoundCardWatch {
public:
	static constexpr uint32_t kArrived = 'devA';
	static constexpr uint32_t kRemoved = 'devR';
	using Callback = std::function<void(uint32_t what)>;
	using Counter = std::function<int32_t()>;

	// counter: how many sound cards there are now; ALSA's cards when null.
	explicit wiSoundCardWatch(Callback callback, Counter counter = nullptr);
	~wiSoundCardWatch();
	wiSoundCardWatch(const wiSoundCardWatch&) = delete;
	wiSoundCardWatch& operator=(const wiSoundCardWatch&) = delete;

	// 0, or -1 when udev's monitor cannot be made (nothing is watched then).
	int32_t Start();
	void Stop();
	// The cards changed: counts them and calls back as above.
	void Changed();

private:
	void read_monitor();

	Callback fCallback;
	Counter fCounter;
	int32_t fCount = 0;
	wiUdevMonitor fMonitor;
};
