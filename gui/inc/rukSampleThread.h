#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "zSignal.h"
#include "zThread.h"

// A sample worker: while started it posts {what 'PROG'} to an observer
// every 5 ms, coalesced so that at most one waits at a time. Control is
// safe from any thread; Main runs on the thread its owner makes and
// returns on 'quit'.
class rukSampleThread : public zThreadMain {
public:
	static constexpr uint32_t kStart = 'strt';
	static constexpr uint32_t kStop = 'stop';
	static constexpr uint32_t kQuit = 'quit';
	static constexpr uint32_t kProgress = 'PROG';
	static constexpr uint32_t kSleepMicros = 5000;

	// Takes the signal; null makes one with zSignal::Factory.
	explicit rukSampleThread(int32_t observerID, zSignal* signal = nullptr);

	// Stores the state; wakes the thread unless it was started already.
	void Control(uint32_t state);
	int32_t Main(int32_t argc, const char** argv) override;

private:
	std::atomic<uint32_t> fState{kStop};  // stopped until the first Control
	std::unique_ptr<zSignal> fSignal;
	const int32_t fObserverID;
};
