// Scripts start and stop the first document's recording and broadcast
// through its main window's broadcast panel, as its toggles do; the
// broadcast connects to nginx-rtmp on loopback. Under the offscreen
// platform the live view draws nothing, so what the outputs wrote is not
// read back here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "eAEDesc.h"
#include "eAEManager.h"
#include "clTovar.h"
#include "eCommon_qt.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindow_qt.h"
#include "eWindowManager.h"
#include "eTestFolder.h"
#include "ffTestPeer.h"
#include "moOutputAccessor.h"
#include "qoAEClasses.h"
#include "qoActions.h"
#include "qoAppTestKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "qomWindowGlass.h"
#include "zErrors.h"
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
	return eProcessEventsUntil(condition, std::chrono::milliseconds(kDeadlineMillis));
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

// An enabled output of the job given (recording or broadcast) to the URL.
zRecord* output(int32_t job, const std::string& url)
{
	auto* record = new zRecord("output");
	moOutputAccessor accessor(*record);
	accessor.SetOutputType(qoActions::OutputTypeOfJob(job));
	accessor.SetOutputEnabled(true);
	accessor.SetURL(url.c_str());
	accessor.SetPresetName(kPreset);
	accessor.SetLocationOnServer("key");
	return record;
}

// The session's document given these outputs alone: each a job and its
// URL.
void set_outputs(qoDocumentSession& session, std::initializer_list<std::pair<int32_t, std::string>> outputs)
{
	zRecord list("outputs");
	for (const auto& [job, url] : outputs)
		list.AddChild(output(job, url));
	session.Document()->SetAdvancedOutput(list);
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
		set_outputs(*session, { { qoActions::kJobRecording, movie }, { qoActions::kJobBroadcast, nginx.URL() } });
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

// A window's view as a Qt button (a push button or a check box), or null.
QAbstractButton* button_of(eWindow* window, const char* name)
{
	eSash* sash = window->Sash();
	if (sash == nullptr)
		return nullptr;
	sash->LockRead();
	auto* control = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(name));
	QAbstractButton* button = control != nullptr && control->IsVisible(false)
		? qobject_cast<QAbstractButton*>(control->Control().GetMacControl())
		: nullptr;
	sash->UnlockRead();
	return button;
}

// The windows that show the view; alerts by their header's text.
std::vector<eWindow*> windows_with(qoApp& app, const char* view, const char* header = nullptr)
{
	std::vector<eWindow*> found;
	eWindowManager* manager = app.WindowManager();
	for (int32_t i = 0; manager != nullptr && i < manager->WindowCount(); i++) {
		eWindow* window = manager->WindowByIdx(i);
		eSash* sash = window != nullptr ? window->Sash() : nullptr;
		if (sash == nullptr || button_of(window, view) == nullptr)
			continue;
		sash->LockRead();
		eView* message = sash->ViewFindByName("dialog_msg");
		const bool headed = header == nullptr
			|| (message != nullptr && std::string(message->AsCString(kTovarTitle, "")) == header);
		sash->UnlockRead();
		if (headed)
			found.push_back(window);
	}
	return found;
}

// The messages of the alerts shown: each window with an OK button and a
// message, and that message.
std::vector<std::pair<eWindow*, std::string>> alerts_of(qoApp& app)
{
	std::vector<std::pair<eWindow*, std::string>> found;
	for (eWindow* window : windows_with(app, "btn_ok")) {
		eSash* sash = window->Sash();
		sash->LockRead();
		eView* message = sash->ViewFindByName("dialog_msg");
		if (message != nullptr)
			found.emplace_back(window, message->AsCString(kTovarTitle, ""));
		sash->UnlockRead();
	}
	return found;
}

// A start that fails is answered with the failure's code once it has
// failed, not before, and the window shows its alert as for a click: a
// broadcast to a port where nothing listens is refused.
TEST(AppScripting, AFailedStartIsAnsweredWithItsCode)
{
	const int32_t closed = ffFreePorts(1);
	ASSERT_GT(closed, 0);
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		set_outputs(*session, { { qoActions::kJobBroadcast, "rtmp://127.0.0.1:" + std::to_string(closed) + "/live" } });
		// The login the window asks for first would hold its alerts back.
		ASSERT_TRUE(process_until([&] { return windows_with(app, "glimova_later").size() == 1; }));
		button_of(windows_with(app, "glimova_later")[0], "glimova_later")->click();
		EXPECT_EQ(send_to_first_document(qoAESuite::kBroadcastStart), zerr_socket_refused);
		EXPECT_FALSE(session->Actions()->IsOutputTypeBusy(qoActions::kJobBroadcast));
		ASSERT_TRUE(process_until([&] { return !alerts_of(app).empty(); })) << "no alert came up";
		const auto [alert, message] = alerts_of(app).front();
		EXPECT_NE(message.find("[-21]"), std::string::npos) << message;
		button_of(alert, "btn_ok")->click();
		ASSERT_TRUE(process_until([&] { return alerts_of(app).empty(); }));
	};
	ASSERT_EQ(app.RunToLoop(), 0);
}

// Without a sound device, under an ALSA configuration where not even
// ALSA's "null" device opens, the program's sound runs into a silent
// device of its own: the session's tickers still have the sound target a
// recording's or broadcast's sound track is fed from (without it the track
// is dropped). The start is not held up by an alert: the first main window
// says so in a notice that blocks nothing (it shows beside the login the
// window asks for), a window opened after it does not, and once its "do
// not tell me again" box is ticked no later start says so. The login put
// off in the first window is not asked again by the second.
TEST(AppScripting, WithoutASoundDeviceTheSoundStillRunsAndTheFirstWindowSaysSoOnce)
{
	eTestFolder folder;
	const std::string alsa = folder / "alsa.conf";
	std::ofstream(alsa) << "pcm.!default { type hw card 99 }\n";
	// Put back as it was however the test ends: unset when it was unset.
	eScopedVariable noCard("ALSA_CONFIG_PATH", alsa);
	qoAppTestKit::TakeAlerts();
	FolderTree tree;
	constexpr const char* kHeader = "no_audio_initialize_header";
	{
		TestApp app(tree);
		app.fScenario = [&](TestApp&) {
			EXPECT_FALSE(app.HasSoundDevice());
			EXPECT_NE(app.AudioBufferGroup(), nullptr);
			qoDocumentSession* session = nullptr;
			ASSERT_EQ(app.SessionAt(0, &session), 0);
			ASSERT_NE(session->TickerSet(), nullptr);
			EXPECT_NE(session->TickerSet()->GetAudioTarget(), nullptr);
			EXPECT_TRUE(qoAppTestKit::TakeAlerts().empty()) << "the start was held up by an alert";

			ASSERT_TRUE(process_until([&] { return windows_with(app, "glimova_later").size() == 1; }))
				<< "the first window asks for no login";
			ASSERT_TRUE(process_until([&] { return windows_with(app, "cb_show_again", kHeader).size() == 1; }))
				<< "the first window says nothing of the missing sound device beside its login";
			auto* shown = dynamic_cast<eWindow_qt*>(windows_with(app, "cb_show_again", kHeader)[0]);
			ASSERT_NE(shown, nullptr);
			EXPECT_EQ(shown->Widget()->windowModality(), Qt::NonModal) << "the notice blocks its window";
			button_of(windows_with(app, "glimova_later")[0], "glimova_later")->click();
			ASSERT_TRUE(process_until([&] { return windows_with(app, "glimova_later").empty(); }));
			EXPECT_EQ(windows_with(app, "cb_show_again", kHeader).size(), 1u);

			ASSERT_TRUE(app.HandleCommand("cmd_new"));
			const auto second_shown = [&] {
				qoDocumentSession* second = nullptr;
				return app.SessionAt(1, &second) == 0 && second->MainWindowID() != 0
					&& app.WindowManager()->WindowByID(second->MainWindowID()) != nullptr;
			};
			ASSERT_TRUE(process_until(second_shown));
			// The second window's start runs as it is shown: its dialogs would
			// be up after a few turns of the loop.
			for (int turn = 0; turn < 20; turn++)
				QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
			EXPECT_EQ(windows_with(app, "cb_show_again", kHeader).size(), 1u) << "the second window said it again";
			EXPECT_TRUE(windows_with(app, "glimova_later").empty()) << "the login put off was asked again";

			eWindow* notice = windows_with(app, "cb_show_again", kHeader)[0];
			button_of(notice, "cb_show_again")->click();
			button_of(notice, "btn_ok")->click();
			ASSERT_TRUE(process_until([&] { return windows_with(app, "cb_show_again", kHeader).empty(); }));
			EXPECT_TRUE(app.GetDialogCheckbox(qomWindowGlass::kNoSoundCheckbox));
		};
		ASSERT_EQ(app.RunToLoop(), 0);
	}
	{
		TestApp again(tree);
		again.fScenario = [&](TestApp&) {
			ASSERT_TRUE(process_until([&] { return windows_with(again, "glimova_later").size() == 1; }))
				<< "a new run asks for the login again";
			button_of(windows_with(again, "glimova_later")[0], "glimova_later")->click();
			ASSERT_TRUE(process_until([&] { return windows_with(again, "glimova_later").empty(); }));
			for (int turn = 0; turn < 20; turn++)
				QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
			EXPECT_TRUE(windows_with(again, "cb_show_again", kHeader).empty()) << "a ticked box told again";
		};
		ASSERT_EQ(again.RunToLoop(), 0);
	}
	EXPECT_TRUE(qoAppTestKit::TakeAlerts().empty());
}

}  // namespace
