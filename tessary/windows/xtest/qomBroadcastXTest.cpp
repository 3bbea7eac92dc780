// The broadcast panel on a real X display: an Xvfb of the test's own, Qt
// on xcb, the widget plug-in's labels, the window bar of the panel's
// description with its pictures, and the English texts; the outputs are
// a recording to disk that runs while the test says so. The recording
// light is shared with the service glass, as the main window shares it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bOutputManager.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowBar_qt.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocumentSession.h"
#include "qoOutputActions.h"
#include "qoServiceAccount.h"
#include "qoServiceMainGlass.h"
#include "qoServiceSettings.h"
#include "qoTestSashWindow.h"
#include "qoTestSession.h"
#include "qomBroadcastGlass.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// A recording to disk that runs while fRuns says so, with its statistics;
// nothing else.
class Recording : public qoOutputActions {
public:
	void AddObserver(int32_t) override {}
	int32_t StartOutputsOfType(int32_t, zRecord*, int32_t) override { return 0; }
	int32_t StartOutput(const moOutputAccessor&, zRecord*, int32_t) override { return 0; }
	int32_t StopOutputsOfType(int32_t, zRecord*) override { return 0; }
	int32_t StopOutput(moOutputAccessor&, zRecord*) override { return 0; }
	bool IsOutputTypeBusy(int32_t jobType) override { return jobType == qoActions::kJobRecording && fRuns; }
	bool IsOutputTypeStarting(int32_t) override { return false; }
	bool IsOutputBusy(const moOutputAccessor&) override { return fRuns; }
	bool IsOutputStarting(const moOutputAccessor&) override { return false; }
	bool ToggleBroadcastCommand(zRecord&, const char*) override { return false; }
	bool GetOutputByID(zRecord&, uint32_t) override { return false; }
	void DescribeOutputError(int32_t, zRecord&) override {}
	bool OutputReconnectsOnError(uint32_t, int32_t) override { return false; }
	int32_t CountEnabledOutputs(int32_t) override { return 1; }
	int32_t GetOutputStatistics(bOutputStatistics* out) override
	{
		if (!fRuns)
			return -1;
		out->elapsedText = "00:01:05";
		out->framesPerSecond = 29.97f;
		out->cpuPercent = 23.0f;
		out->dataRate = 312500;
		return 0;
	}
	void BuildOutputMenu(zRecord&, int32_t, const std::vector<uint32_t>&) override {}

	bool fRuns = false;
};

class Host : public qomBroadcastGlass::Host {
public:
	int32_t OpenOutputWindow(qoDocumentSession*, int32_t, bool) override { return 0; }
	int32_t OpenEncoderDetails(const char*) override { return 0; }
	void SetLiveWindowResizing(bool) override {}
};

// The broadcast panel's sash of the English texts and the panel's
// description on a window of the test's own; the glasses are embedded
// by the test, which serves the notes they post. Whatever the test ends
// with, the sash is taken off the window and deleted before the window
// bar and the window go.
class Panel {
public:
	~Panel()
	{
		if (fSash == nullptr)
			return;
		if (fBar != nullptr)
			fSash->WindowBar_Set(nullptr);
		fSash->DetachFromWindow();
		fHandler.RemoveObserver(fSash->ObserverID());
		delete fSash;
	}

	void Build()
	{
		ASSERT_NO_FATAL_FAILURE(qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), "patois_broadcast_en.xml"));
		ASSERT_EQ(fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString("")), 0);
		fPurse.resources = &fResources;
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "broadcast_gui.xml").c_str()), "pro"), 0);

		fWindow = std::make_unique<eTestWindow>();
		fSash = eSash::Factory(fPurse, &fSashes, fSashes.AddSash(), zRecord());
		eView* tree = nullptr;
		ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='broadcast_panel_gui']"), &tree), 0);
		fSash->CreateHierarchy(tree);
		fHandler.AddObserver(fSash);
		fSash->AttachToWindow(fWindow.get());
	}

	// The window bar of the panel's description, its commands going to
	// the sash.
	void AddWindowBar()
	{
		zRecord description;
		ASSERT_EQ(fPhoenix.GetDNA(zString("/app/windowbars/*[@name='broadcast_bar']"), &description), 0);
		eSash* sash = fSash;
		fBar = std::make_unique<eWindowBar_qt>(static_cast<QMainWindow*>(fWindow->Widget()), &fPurse,
			[sash](const char* command) { sash->HandleCommand(command); });
		fBar->AttachToWindow(description);
		eWindowBar_XI* barInterface = nullptr;
		ASSERT_EQ(fBar->QueryInterface(eWindowBar_XI::kName, reinterpret_cast<void**>(&barInterface)), 0);
		fSash->WindowBar_Set(barInterface);
		barInterface->Release();
	}

	// Serves the notes posted to the main window until none is left.
	void Drain()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	// An output note as the output manager posts it to the main window.
	void Note(uint32_t what)
	{
		auto* message = new zRecord();
		message->SetUInt32(kVarWhat, what);
		ASSERT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), message), 0);
		Drain();
	}

	void Show()
	{
		fSash->LockWrite();
		fSash->RootView()->SetVisibility(true);
		fSash->RootView()->compute_min_max();
		fSash->RootView()->SetFrame(zRect(0, 0, 559, 39));
		fSash->UnlockWrite();
		QWidget* widget = fWindow->Widget();
		widget->move(0, 0);
		widget->resize(560, 90);
		widget->show();
		ASSERT_TRUE(eProcessEventsUntil(
			[widget] { return widget->windowHandle() != nullptr && widget->windowHandle()->isExposed(); }));
	}

	// The text of a label while it shows, else "<hidden>".
	std::string LabelText(const char* name) const
	{
		auto* label = qobject_cast<QLabel*>(qoWidgetOf(fSash, name));
		return label != nullptr && label->isVisible() ? label->text().toStdString() : "<hidden>";
	}

	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<eTestWindow> fWindow;
	std::unique_ptr<eWindowBar_qt> fBar;
	eSashData fSashes;
	zObserverHandler fHandler{"main window"};
	eSash* fSash = nullptr;
};

int64_t gBroadcastNowMicros = 0;
int64_t test_clock()
{
	return gBroadcastNowMicros;
}

class qomBroadcastX : public ewXTestFixture {};

// While a recording runs the recording light and the statistics show and
// the bar's record item shows its "on" picture; with QO_SHOT_PATH set the
// screen is kept there as a PNG picture.
TEST_F(qomBroadcastX, ShowsARecordingThatRuns)
{
	qoPatoisTexts hooks;
	Panel panel;
	ASSERT_NO_FATAL_FAILURE(panel.Build());
	ASSERT_NO_FATAL_FAILURE(panel.AddWindowBar());

	Recording recording;
	recording.fRuns = true;
	Host host;
	auto* glass = new qomBroadcastGlass(panel.fPurse, nullptr, recording, host, nullptr);
	glass->SetClock(test_clock);
	panel.fSash->EmbedGlass(glass);
	panel.Drain();
	// The main window's ticker: the first update starts the count, the
	// next a second later fills the rates; a running output's note shows
	// the lights.
	gBroadcastNowMicros = 10000000;
	glass->UpdateStatistics();
	gBroadcastNowMicros += 1000000;
	glass->UpdateStatistics();
	ASSERT_NO_FATAL_FAILURE(panel.Note(qoActions::kNoteRunning));
	ASSERT_NO_FATAL_FAILURE(panel.Show());

	EXPECT_TRUE(eProcessEventsUntil([&] {
		return panel.LabelText("qom_recording_led") == "● REC" && panel.LabelText("qom_fps") == "29.97 fps" &&
			panel.LabelText("qom_datarate") == "2500 kbit/s";
	})) << panel.LabelText("qom_recording_led") << " " << panel.LabelText("qom_fps") << " "
		<< panel.LabelText("qom_datarate");
	EXPECT_EQ(panel.LabelText("qom_broadcasting_led"), "<hidden>");
	EXPECT_EQ(panel.LabelText("qom_timeclock"), "00:01:05");
	QAction* record = panel.fBar->ActionForCommand("cmd_save_to_disk_toggle");
	ASSERT_NE(record, nullptr);
	EXPECT_FALSE(record->icon().isNull());
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}
}

// A recording to disk starts and stops while the service glass redraws
// its lights on the output notes: the light shows while it runs and is
// gone once it stopped, its view and its label alike.
TEST_F(qomBroadcastX, RecordingLightFollowsARecordingToDiskWhileTheServiceGlassRedraws)
{
	qoTestSession session;
	Panel panel;
	ASSERT_NO_FATAL_FAILURE(panel.Build());

	// Embedded as the application does: the service glass first.
	Recording recording;
	Host host;
	auto* account = new qoServiceAccount();
	auto* service = new qoServiceMainGlass(panel.fPurse, session.fSession.get(), nullptr, &session.fMolds, account,
		qoServiceSettings());
	account->Release();
	service->SetOutputActions(&recording);
	panel.fSash->EmbedGlass(service);
	panel.fSash->EmbedGlass(new qomBroadcastGlass(panel.fPurse, nullptr, recording, host, nullptr));
	panel.Drain();
	ASSERT_NO_FATAL_FAILURE(panel.Show());
	eView* light = panel.fSash->ViewFindByName("qom_recording_led");
	ASSERT_NE(light, nullptr);

	recording.fRuns = true;
	ASSERT_NO_FATAL_FAILURE(panel.Note(qoActions::kNoteRunning));
	service->Ticker_Tick(1000);
	EXPECT_TRUE(eProcessEventsUntil([&] { return panel.LabelText("qom_recording_led") != "<hidden>"; }));
	EXPECT_TRUE(light->IsVisible(false));

	recording.fRuns = false;
	ASSERT_NO_FATAL_FAILURE(panel.Note(qoActions::kNoteStopped));
	service->Ticker_Tick(2000);
	QCoreApplication::sendPostedEvents();
	EXPECT_FALSE(light->IsVisible(false));
	EXPECT_EQ(panel.LabelText("qom_recording_led"), "<hidden>");
}

}  // namespace
