#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cHttpSession.h"
#include "cTestSupport.h"
#include "qoServiceSettings.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

// The fake of the streaming service and the maker's servers
// (testdata/service_fake.py) over https with a certificate made for the
// test, which the settings it hands out trust. Routes are scripted to
// fail by name; every request it saw can be read back.
class qoServiceFake {
public:
	qoServiceFake();

	bool IsRunning() const { return fPeer && fPeer->IsRunning(); }
	std::string URL() const { return "https://127.0.0.1:" + fPeer->FirstLine(); }
	// Every host the fake, its certificate trusted.
	qoServiceSettings Settings() const;
	cHttpSessionSettings HTTPSettings() const;
	// How a route behaves from the next request on ("" for normally).
	void Script(const std::string& route, const std::string& behaviour);
	// One line per request so far: the raw path, a tab, what it carried.
	std::vector<std::string> Requests() const;

private:
	std::string fDir;
	std::map<std::string, std::string> fScript;
	std::unique_ptr<cTestPeer> fPeer;
};

// Collects the records posted to its observer on a handler thread of its
// own; the test waits for them with a deadline.
class qoReplyCatcher : public zObserver {
public:
	qoReplyCatcher();
	~qoReplyCatcher() override;

	// Waits until count records have arrived; false at the deadline.
	bool WaitFor(size_t count, int32_t deadlineMillis = 15000);
	size_t Count();
	// A copy of the index-th record (what, reply as child 0).
	zRecord Reply(size_t index);

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

private:
	zObserverHandler fHandler{"replies"};
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<std::unique_ptr<zRecord>> fReplies;  // guarded by fLock
};
