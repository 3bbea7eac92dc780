/*
 * Gives the output tests a gate that holds a fake writer's preparation, an observer that records
 * notes, and a fixture with a document session on fake formats. Preparing threads enter the gate
 * and count themselves in; the test waits for that count, acts, then opens the gate. The gate's
 * state is global, so the fixture closes it before each test and opens it again at the end.
 */
#include "qoOutputsTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#include "bExportPresets.h"
#include "bFormatTestSupport.h"
#include "bKeys.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "moTestProbe.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "zQuonStrings.h"

namespace {

std::mutex gGateLock;
std::condition_variable gGateChanged;
bool gGateOpen = false;   // guarded by gGateLock
int32_t gWaiting = 0;     // guarded by gGateLock

// Looks at the notes of all outputs, so one cancel note lets every waiter through for as long as
// it stays listed.
bool cancel_noted()
{
	for (const std::string& note : bFormatNotes()) {
		if (note.find(":cancel") != std::string::npos)
			return true;
	}
	return false;
}

}  // namespace

extern "C" void moTestProbe_Gate(const char*, const char*)
{
	std::unique_lock<std::mutex> hold(gGateLock);
	// With the gate already open the lock is held from here to the decrement, so qoWaitAtGate
	// never sees that passage.
	gWaiting++;
	gGateChanged.notify_all();
	// The cancel is noted by another thread: looked for at each wake.
	while (!gGateOpen && !cancel_noted())
		gGateChanged.wait_for(hold, std::chrono::milliseconds(5));
	gWaiting--;
}

void qoCloseGate()
{
	std::lock_guard<std::mutex> hold(gGateLock);
	gGateOpen = false;
}

void qoOpenGate()
{
	std::lock_guard<std::mutex> hold(gGateLock);
	gGateOpen = true;
	gGateChanged.notify_all();
}

bool qoWaitAtGate(int millis)
{
	std::unique_lock<std::mutex> hold(gGateLock);
	return gGateChanged.wait_for(hold, std::chrono::milliseconds(millis), [] { return gWaiting > 0; });
}

qoNoteCatcher::qoNoteCatcher()
{
	fHandler.AddObserver(this);
	fHandler.Run("notes");
}

qoNoteCatcher::~qoNoteCatcher()
{
	// The handler is stopped here because fHandler, declared first, is destroyed last, after the
	// lock and lists HandleMessage uses.
	fHandler.RemoveObserver(ObserverID());
	fHandler.Stop();
}

void qoNoteCatcher::HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	std::lock_guard<std::mutex> hold(fLock);
	fHeard.push_back(qoHeard{ what, message->AsUInt32(kKeyUniqueID, 0) });
	fRecords.push_back(std::make_unique<zRecord>(*message));
	fChanged.notify_all();
}

bool qoNoteCatcher::WaitFor(size_t count, int millis)
{
	std::unique_lock<std::mutex> hold(fLock);
	// Counts from construction, not from the last call: after two notes, waiting for one more
	// takes a count of 3.
	return fChanged.wait_for(hold, std::chrono::milliseconds(millis), [&] { return fHeard.size() >= count; });
}

std::vector<qoHeard> qoNoteCatcher::Heard()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fHeard;
}

zRecord qoNoteCatcher::Last(uint32_t what)
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto record = fRecords.rbegin(); record != fRecords.rend(); ++record) {
		if ((*record)->AsUInt32(kVarWhat, 0) == what)
			return zRecord(**record);
	}
	return zRecord();
}

void qoOutputsFixture::SetUp()
{
	bFolderFixture::SetUp();
	bLoadTestFormats();
	bClearFormatNotes();
	qoCloseGate();
	zRecord encoder("encoder");
	encoder.SetCString("format", "Quill");
	for (uint32_t type : { kMoTypeVideo, kMoTypeAudio }) {
		auto* track = new moMediaRecord(type);
		track->SetBool(kMoEnabled, true);
		encoder.AddChild(track);
	}
	// The preset table outlives a test, so an entry left by the previous one goes first.
	bExportPresets::Default().DeletePreset("Quill writer");
	ASSERT_EQ(bExportPresets::Default().AddPreset("Quill writer", &encoder, nullptr), 0);
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
	auto document = std::make_unique<qoDocument>();
	ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
}

void qoOutputsFixture::TearDown()
{
	// Opened before the session goes, so that no preparation is still held at the gate; the clocks
	// go after the session, which has a plain pointer to them.
	qoOpenGate();
	fSession.reset();
	fClocks.reset();
	bFolderFixture::TearDown();
}

zRecord* qoOutputsFixture::Output(int32_t type, const char* url, const char* preset)
{
	auto* record = new zRecord("output");
	moOutputAccessor output(*record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	output.SetURL(url);
	output.SetPresetName(preset);
	return record;
}

std::vector<uint32_t> qoOutputsFixture::SetOutputs(const std::vector<zRecord*>& outputs)
{
	zRecord list("outputs");
	for (zRecord* output : outputs)
		list.AddChild(output);
	fSession->Document()->SetAdvancedOutput(list);
	zRecord stored;
	// The ids come from the list the document gives back, since Output sets none on its records.
	fSession->Document()->GetAdvancedOutput(stored);
	std::vector<uint32_t> ids;
	for (const zRecord* child : stored.Children())
		ids.push_back(moOutputAccessor(*child).OutputUniqueID());
	return ids;
}
