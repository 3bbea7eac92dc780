/*
 * Drives a broadcast start through the document, session and actions, with a fake output module at
 * the far end. The module reports through two C functions defined here: one logs its events as
 * notes, the other answers some of them with notices. The start runs on another thread, so the
 * test waits on the notes and on two reply catchers. The run values must be set before the start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "moTestProbe.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoServiceAccount.h"
#include "qoServiceFake.h"
#include "qoServiceModule.h"
#include "qoServicePresets.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"

namespace {

constexpr int kWaitMillis = 10000;

std::mutex gLock;
std::condition_variable gNoted;
// Not cleared between waits, so a wait also sees earlier notes, and a second wait for the same
// prefix gets the same note.
std::vector<std::string> gNotes;  // guarded by gLock

// The first note that begins with the prefix, within the bound ("" when none).
std::string wait_for_note(const std::string& prefix)
{
	std::unique_lock<std::mutex> hold(gLock);
	std::string found;
	// The predicate is checked before the first sleep, so a note logged ahead of the wait is not
	// missed; on timeout found stays empty.
	gNoted.wait_for(hold, std::chrono::milliseconds(kWaitMillis), [&] {
		for (const std::string& note : gNotes) {
			if (note.rfind(prefix, 0) == 0) {
				found = note;
				return true;
			}
		}
		return false;
	});
	return found;
}

void load_module()
{
	// The static loads the plugin once per process, however many tests ask; the manager is not
	// deleted.
	static jigManager* manager = [] {
		auto* made = new jigManager;
		auto* plugin = new jigPlugin;
		EXPECT_EQ(plugin->Open(zTestPath("MO_TEST_SERVICE_FORMATS_DIR", "ServiceModuleFormat.so").c_str()), 0);
		made->Add(plugin);
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}

}  // namespace

extern "C" void moTestProbe_Note(const char* plugin, const char* event)
{
	std::lock_guard<std::mutex> hold(gLock);
	gNotes.push_back(std::string(plugin) + ":" + event);
	gNoted.notify_all();
}

// The module's script: viewers once it runs, a started recording once asked.
extern "C" const char* moTestProbe_Notices(const char*, const char* event)
{
	const std::string name = event;
	if (name == "start")
		return "moduleInfo viewers 5";
	if (name == "call record start")
		return "recordStarted";
	return nullptr;
}

namespace {

class qoServiceModuleFakeTest : public bFolderFixture<bDocumentFixture> {
protected:
	qoServiceModuleFakeTest() : bFolderFixture("qoservice") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		load_module();
		zRecord encoder("encoder");
		encoder.SetCString("format", "QuickTime");
		for (uint32_t type : { kMoTypeVideo, kMoTypeAudio }) {
			auto* track = new moMediaRecord(type);
			track->SetBool(kMoEnabled, true);
			encoder.AddChild(track);
		}
		bExportPresets::Default().DeletePreset(kBroadcastDefaultPreset);
		ASSERT_EQ(bExportPresets::Default().AddPreset(kBroadcastDefaultPreset, &encoder, nullptr), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fAccount.SetServerURL("rtmp://127.0.0.1:1935/broadcaster");
		zRecord reply;
		reply.SetCString("sessionId", "S3ss10nS3cr3t");
		fAccount.SetLoginReply(reply);
	}
	void TearDown() override
	{
		// The session was given a raw pointer to the clocks, so it goes first; both go before the
		// base fixture, whose group they were given.
		fSession.reset();
		fClocks.reset();
		bFolderFixture::TearDown();
	}

	qoServiceAccount fAccount;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};

// The window's road from a broadcast press to a server recording, with the
// module faked: the document keeps the outputs without the run's values,
// the module starts with them, takes the call and its notices come back.
TEST_F(qoServiceModuleFakeTest, TheModuleStartsWithTheRunValuesAndAnswersCalls)
{
	qoReplyCatcher window;
	zRecord outputs;
	zRecord run;
	ASSERT_EQ(build_broadcast_outputs(zRecord(), fAccount, window.ObserverID(), outputs, run), 0);
	qoDocument* document = fSession->Document();
	document->SetAdvancedOutput(outputs);
	document->GetAdvancedOutput(outputs);  // with the unique ids
	ASSERT_NE(moOutputAccessor(*outputs.Child(0)).OutputUniqueID(), 0u);

	qoActions* actions = fSession->Actions();
	// Has to come before the start: the values are put into each output as it is queued.
	actions->SetServiceRunValues(run);
	qoReplyCatcher job;  // hears the start's outcome
	// 0 tells only that the job is queued; the note and the job's reply below show that it
	// started.
	ASSERT_EQ(actions->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, job.ObserverID()), 0);
	const std::string started = wait_for_note("ServiceModuleFormat:service ");
	ASSERT_FALSE(started.empty());
	ASSERT_TRUE(job.WaitFor(1));
	ASSERT_EQ(job.Reply(0).AsUInt32(kVarWhat, 0), qoActions::kNoteStarted);
	// The rpin is read from run, as its value is not fixed here. The whatID is 'glCB' in decimal:
	// 0x676C4342 is 1735148354, the 'what' checked on the second notice below.
	for (const std::string& held : { std::string("rtmp_connection_param_sessionId=\"S3ss10nS3cr3t\""),
			 "fms_callback_observerID=\"" + std::to_string(window.ObserverID()) + "\"",
			 std::string("rtmp_connection_param_rpin=\"") + run.AsCString("rtmp_connection_param_rpin", "") + "\"",
			 std::string("fms_callback_whatID=\"1735148354\""), std::string("output_transport=\"7\"") })
		EXPECT_NE(started.find(held), std::string::npos) << held << " in " << started;

	// Viewers posted at the start reach the window.
	ASSERT_TRUE(window.WaitFor(1));
	qoOutputModuleCaller caller(*actions, outputs);
	qoServerRecording recording(caller);
	// The test hands each caught notice to the recording itself; the script's "viewers 5" becomes
	// the count below.
	EXPECT_EQ(recording.HandleNotice(window.Reply(0)).statusChanged, true);
	EXPECT_EQ(recording.Viewers(), 5);

	EXPECT_TRUE(recording.StartRecording(actions->IsOutputTypeBusy(qoActions::kJobBroadcast),
		actions->IsOutputTypeStarting(qoActions::kJobBroadcast)).alertTitle.Length() == 0);
	// The accepted request only reaches the starting state; handling the module's recordStarted
	// notice moves it to running.
	EXPECT_EQ(recording.State(), kRecordStarting);
	EXPECT_EQ(wait_for_note("ServiceModuleFormat:call "),
		"ServiceModuleFormat:call <xml_tag method=\"callModule\"><string value=\"record\" /><string value=\"start\" />"
		"</xml_tag>");
	ASSERT_TRUE(window.WaitFor(2));
	const zRecord notice = window.Reply(1);
	EXPECT_EQ(notice.AsUInt32(kVarWhat, 0), uint32_t('glCB'));
	recording.HandleNotice(notice);
	EXPECT_EQ(recording.State(), kRecordRunning);

	// The document saved meanwhile holds none of the run's values.
	const std::string path = Path("broadcast.hqtz");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	for (const char* held : { "S3ss10nS3cr3t", "rpin", "fms_callback_observerID" }) {
		// grep -c prints the number of matching lines, "0" and a newline when there are none. For
		// an unreadable file it prints no count, so the buffer stays empty and the comparison
		// fails instead of passing by mistake.
		FILE* grep = popen(("grep -c '" + std::string(held) + "' '" + path + "'").c_str(), "r");
		ASSERT_NE(grep, nullptr);
		char count[16] = {};
		(void)!std::fgets(count, sizeof count, grep);
		pclose(grep);
		EXPECT_STREQ(count, "0\n") << held;
	}
	// 0 means something was stopped or cancelled, so the broadcast was still active when the
	// document was saved.
	EXPECT_EQ(actions->StopOutputsOfType(qoActions::kJobBroadcast, nullptr), 0);
}

}  // namespace
