#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "vnRPC_SnapshotMouse.h"
#include "xRef.h"
#include "zCritical.h"

// The presenter without its windows: the focus, the configurable source
// over display 0 of an X server, the three executors in their handler and
// an HTTP server on a free loopback port. Focus changes hold Lock().
class vnTestPresenter {
public:
	static constexpr uint32_t kInstance = 31337;

	explicit vnTestPresenter(const char* xDisplayName);
	~vnTestPresenter();

	int32_t InitCheck() const { return fServer->InitCheck(); }
	int32_t Port() const { return fServer->Port(); }
	zCritical* Lock() { return fLock.get(); }
	vnFocusManager& Focus() { return fFocus; }

private:
	std::unique_ptr<zCritical> fLock;
	vnFocusManager fFocus;
	vnConfigurableSnapshot fSource;
	xRef<vnRPC_SnapshotMouse> fMouse;
	xRef<vnRPC_Snapshot> fSnapshot;
	xRef<vnRPC_SnapshotByDiffs> fDiffs;
	xRef<cHttpHandlerRPC> fHandler;
	std::unique_ptr<cHttpServer> fServer;
};

// The outcome of one method call made straight to an executor.
struct vnTestReply {
	int32_t result = 0;
	zRecord record;
	zRecord attachments;
	std::vector<std::string> images;  // the parts' bytes, in section order
};
// Calls the method with parameters as its one struct parameter.
std::unique_ptr<vnTestReply> vnTestCall(cRPCExecutor& executor, const char* method, const zRecord& parameters);

// A decoded picture, 0x00RRGGBB at (x, y), the JPEG's top row first.
struct vnTestPicture {
	int width = 0;
	int height = 0;
	std::vector<uint8_t> rgb;
	uint32_t At(int x, int y) const
	{
		const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
		return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
	}
};

// Decodes JPEG bytes with the system's djpeg.
::testing::AssertionResult vnTestDecodeJPEG(const std::string& jpeg, vnTestPicture* out);
std::string vnTestReadFile(const std::string& path);
// Each channel within 12 of the other's.
bool vnTestCloseColour(uint32_t a, uint32_t b);

// Encoders that stop at the start of EncodeJPEG while the gate is held, so
// that a test can act while an encode is known to run. Open by default;
// the gate must outlive every encoder its factory made.
class vnEncodeGate {
public:
	vnEncoderFactory Factory();
	void Hold();
	void Open();
	// True once an encode waits at the held gate; false after the deadline.
	bool WaitUntilHeld(std::chrono::seconds deadline);

private:
	friend class vnHeldEncoder;
	void pass();

	std::mutex fLock;
	std::condition_variable fChanged;
	bool fHeld = false;  // guarded by fLock
	int fWaiting = 0;    // guarded by fLock
};

// Runs body on a thread of its own and waits for it at most deadline: false
// when it has not finished by then (it is still joined, once unblocked, by
// the object's destructor through Join).
class vnTestThread {
public:
	explicit vnTestThread(std::function<void()> body);
	~vnTestThread() { Join(); }
	bool FinishesWithin(std::chrono::seconds deadline);
	void Join();

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fDone = false;  // guarded by fLock
	std::thread fThread;
};
