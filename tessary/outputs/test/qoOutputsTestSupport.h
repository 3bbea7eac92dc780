#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "qoClockController.h"
#include "qoDocumentSession.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

// The writing fakes' gate: an output whose URL holds "gate" waits in its
// preparation until the test opens the gate or its preparation is
// cancelled. Closed again by each test's fixture.
void qoCloseGate();
void qoOpenGate();
// Waits until an output waits at the gate: true, or false after the bound.
bool qoWaitAtGate(int millis);

// One note an observer heard: its 'what' and the output's unique id.
struct qoHeard {
	uint32_t what;
	uint32_t id;
	bool operator==(const qoHeard&) const = default;
};

// An observer on a handler thread of its own that keeps what it hears.
class qoNoteCatcher : public zObserver {
public:
	qoNoteCatcher();
	~qoNoteCatcher() override;

	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override;
	// Waits until count notes arrived: true, or false after the bound.
	bool WaitFor(size_t count, int millis);
	std::vector<qoHeard> Heard();
	// The last note of that 'what' (empty when none).
	zRecord Last(uint32_t what);

private:
	zObserverHandler fHandler{"notes"};
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<qoHeard> fHeard;            // guarded by fLock
	std::vector<std::unique_ptr<zRecord>> fRecords;  // guarded by fLock
};

// A document session whose output list the test sets, on the fake formats
// (the preset "Quill writer" of the application's table writes with Quill).
class qoOutputsFixture : public bFolderFixture<bDocumentFixture> {
protected:
	qoOutputsFixture() : bFolderFixture("qoutputs") {}
	void SetUp() override;
	void TearDown() override;

	// An enabled output of the type with the URL on the preset.
	static zRecord* Output(int32_t type, const char* url, const char* preset = "Quill writer");
	// Sets the document's output list; the outputs' unique ids, in order.
	std::vector<uint32_t> SetOutputs(const std::vector<zRecord*>& outputs);

	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};
