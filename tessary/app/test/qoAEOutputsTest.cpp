// Scripts start and stop the first document's recording and broadcast
// through its main window's broadcast panel, as its toggles do; the
// broadcast connects to nginx-rtmp on loopback. Under the offscreen
// platform the live view draws nothing, so what the outputs wrote is not
// read back here.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "eAEDesc.h"
#include "eAEManager.h"
#include "eTestFolder.h"
#include "ffTestPeer.h"
#include "moOutputAccessor.h"
#include "qoAEClasses.h"
#include "qoActions.h"
#include "qoAppTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "zRecord.h"

namespace {

namespace fs = std::filesystem;
using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

constexpr int kDeadlineMillis = 30000;
constexpr const char* kPreset = "H.264 and AAC, 640 x 360";

template <typename Condition>
bool process_until(Condition condition)
{
	QDeadlineTimer deadline(kDeadlineMillis);
	while (!condition() && !deadline.hasExpired())
		QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
	return condition();
}

// The suite's event on the first document.
int32_t send_to_first_document(uint32_t event)
{
	eAEDesc index;
	index.SetInt32(1);
	eAEDesc parameters;
	parameters.CreateRecord();
	parameters.PutKeyDesc(qoAESuite::kKeyDirectObject, eAEDesc::ObjectSpecifier('docu', 'indx', index, eAEDesc()));
	eAEDesc reply;
	return eAEManager::Dispatch(qoAESuite::kClass, event, parameters, reply);
}

zRecord* output(int32_t type, const std::string& url)
{
	auto* record = new zRecord("output");
	moOutputAccessor accessor(*record);
	accessor.SetOutputType(type);
	accessor.SetOutputEnabled(true);
	accessor.SetURL(url.c_str());
	accessor.SetPresetName(kPreset);
	accessor.SetLocationOnServer("key");
	return record;
}

struct OutputCase {
	const char* name;
	int32_t job;
	uint32_t start;
	uint32_t stop;
};

const OutputCase kCases[] = {
	{ "recording", qoActions::kJobRecording, qoAESuite::kRecordStart, qoAESuite::kRecordStop },
	{ "broadcast", qoActions::kJobBroadcast, qoAESuite::kBroadcastStart, qoAESuite::kBroadcastStop },
};

TEST(AppScripting, ScriptsStartAndStopRecordingsAndBroadcasts)
{
	eTestFolder folder;
	const std::string movie = folder / "recording.mov";
	fs::create_directories(folder / "nginx");
	ffRTMPServer nginx(folder / "nginx");
	ASSERT_GT(nginx.Port(), 0) << "nginx-rtmp did not start";
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		zRecord list("outputs");
		list.AddChild(output(qoActions::OutputTypeOfJob(qoActions::kJobRecording), movie));
		list.AddChild(output(qoActions::OutputTypeOfJob(qoActions::kJobBroadcast), nginx.URL()));
		session->Document()->SetAdvancedOutput(list);
		qoActions* actions = session->Actions();
		for (const OutputCase& c : kCases) {
			SCOPED_TRACE(c.name);
			EXPECT_EQ(send_to_first_document(c.stop), 0);
			EXPECT_FALSE(actions->IsOutputTypeBusy(c.job)) << "a stop with nothing running starts nothing";
			ASSERT_EQ(send_to_first_document(c.start), 0);
			ASSERT_TRUE(process_until([&] { return actions->IsOutputTypeBusy(c.job); }));
			EXPECT_EQ(send_to_first_document(c.start), 0);
			// Two seconds of program; a second start while it runs changes nothing.
			QDeadlineTimer twoSeconds(2000);
			process_until([&] { return twoSeconds.hasExpired(); });
			EXPECT_TRUE(actions->IsOutputTypeBusy(c.job));
			ASSERT_EQ(send_to_first_document(c.stop), 0);
			ASSERT_TRUE(process_until([&] { return !actions->IsOutputTypeBusy(c.job); }));
		}
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	EXPECT_TRUE(fs::exists(movie)) << "the recording's writer made no file";
	EXPECT_EQ(nginx.Stop(10000), 0);
}

// Without a sound device the program's sound runs into ALSA's silent
// device: the session's tickers still have the sound target a recording's
// or broadcast's sound track is fed from (without it the track is dropped).
TEST(AppScripting, WithoutASoundDeviceTheProgramsSoundStillRuns)
{
	eTestFolder folder;
	const std::string alsa = folder / "alsa.conf";
	std::ofstream(alsa) << "pcm.!default { type hw card 99 }\npcm.null { type null }\n";
	const char* given = std::getenv("ALSA_CONFIG_PATH");
	const std::string previousAlsa = given != nullptr ? given : "";
	setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
	qoAppTestKit::TakeAlerts();
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		EXPECT_NE(app.AudioBufferGroup(), nullptr);
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		ASSERT_NE(session->TickerSet(), nullptr);
		EXPECT_NE(session->TickerSet()->GetAudioTarget(), nullptr);
	};
	const int32_t run = app.RunToLoop();
	setenv("ALSA_CONFIG_PATH", previousAlsa.c_str(), 1);
	ASSERT_EQ(run, 0);
	std::string headers;
	for (const qoAppTestKit::Alert& alert : qoAppTestKit::TakeAlerts())
		headers += alert.header + "\n";
	EXPECT_NE(headers.find("no_audio_initialize_header"), std::string::npos) << headers;
}

}  // namespace
