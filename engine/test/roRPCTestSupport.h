#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "roQueuedSourceRenderer.h"

// A program started with /bin/sh -c that prints a port on its first line;
// killed and reaped when the object goes.
class roTestPeerProcess {
public:
	explicit roTestPeerProcess(const std::string& command);
	~roTestPeerProcess();
	void Stop();
	// The number on its first line; -1 when none was printed within 20 s.
	int Port() const { return fPort; }

private:
	pid_t fPID = -1;
	int fPort = -1;
};

// Records a renderer's flow states so that a test can wait for one.
class roTestFlowWatch {
public:
	class Listener : public roDataFlowListener {
	public:
		explicit Listener(roTestFlowWatch* watch) : roDataFlowListener(1), fWatch(watch) {}
		void DataFlowChanged(int32_t, int32_t state) override;
		void AspectRatioChanged(float) override {}

	private:
		roTestFlowWatch* fWatch;
	};

	// True once the latest state is the one wanted; false after the deadline.
	bool WaitFor(int32_t state, std::chrono::milliseconds deadline);
	// True once the condition holds; checked at each change and every 20 ms.
	static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline);
	int32_t Latest();

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<int32_t> fStates;  // guarded by fLock
};
