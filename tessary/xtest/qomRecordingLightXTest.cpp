// The recording light of a main window on a real X display (an Xvfb of
// the test's own, Qt on xcb, the widget plug-in's labels): the broadcast
// panel and the service glass share it, as they share the window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "bOutputManager.h"
#include "eCommon_qt.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoOutputActions.h"
#include "qoServiceAccount.h"
#include "qoServiceMainGlass.h"
#include "qoServiceSettings.h"
#include "qomBroadcastGlass.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// A recording to disk that runs while the test says so; nothing else.
class Recording : public qoOutputActions {
public:
	void AddObserver(int32_t) override {}
	int32_t StartOutputsOfType(int32_t, zRecord*, int32_t) override { return 0; }
	int32_t StartOutput(const moOutputAccessor&, zRecord*, int32_t) override { return 0; }
	int32_t StopOutputsOfType(int32_t, zRecord*) override { return 0; }
	int32_t StopOutput(moOutputAccessor&, zRecord*) override { return 0; }
	// Busy for recordings only, and only while the flag is set; other job types stay idle
	// throughout, so no other output can light anything.
	bool IsOutputTypeBusy(int32_t jobType) override { return jobType == qoActions::kJobRecording && fRuns; }
	bool IsOutputTypeStarting(int32_t) override { return false; }
	bool IsOutputBusy(const moOutputAccessor&) override { return fRuns; }
	bool IsOutputStarting(const moOutputAccessor&) override { return false; }
	bool ToggleBroadcastCommand(zRecord&, const char*) override { return false; }
	bool GetOutputByID(zRecord&, uint32_t) override { return false; }
	void DescribeOutputError(int32_t, zRecord&) override {}
	bool OutputReconnectsOnError(uint32_t, int32_t) override { return false; }
	int32_t CountEnabledOutputs(int32_t) override { return 1; }
	// Reports failure and leaves the caller's structure untouched: this test is about the light,
	// not the figures.
	int32_t GetOutputStatistics(bOutputStatistics*) override { return -1; }
	void BuildOutputMenu(zRecord&, int32_t, const std::vector<uint32_t>&) override {}

	// Read afresh by each query. Changing it tells nobody, so the test posts a note after each
	// change to make the glasses ask again.
	bool fRuns = false;
};

class Host : public qomBroadcastGlass::Host {
public:
	int32_t OpenOutputWindow(qoDocumentSession*, int32_t, bool) override { return 0; }
	int32_t OpenEncoderDetails(const char*) override { return 0; }
	void SetLiveWindowResizing(bool) override {}
};

// A document and its session over fake molds, on the test's thread.
class Session {
public:
	// The document is initialised before the session takes it over, and the clocks are made before
	// the session, which gets only a bare pointer to them. The result is checked with EXPECT
	// because the fatal ASSERT macros return from the function and cannot be used in a
	// constructor.
	Session()
	{
		auto document = std::make_unique<qoDocument>();
		EXPECT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		// Ownership of the document and the icon service moves into the session; the local
		// document pointer is null afterwards.
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
	}
	~Session()
	{
		// The session goes first because it was given a bare pointer to the clocks. The group, the
		// handler and the molds, lent to the document, are destroyed after this body and so
		// outlive both.
		fSession.reset();
		fClocks.reset();
	}

	roMoldRegistry fMolds;
	// Separate from the main window's handler: the loops in the test empty that one, not this.
	zObserverHandler fHandler{"documents"};
	xRef<roBufferGroup> fGroup{new roBufferGroup};
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};

// Looks at the Qt label, not at the view's own flag; the test compares both, as one could change
// without the other. A missing view or label counts as not shown.
bool light_shown(eSash* sash)
{
	auto* view = dynamic_cast<eCommon_qt*>(sash->ViewFindByName("qom_recording_led"));
	auto* label = view != nullptr ? qobject_cast<QLabel*>(view->Control().GetMacControl()) : nullptr;
	return label != nullptr && label->isVisible();
}

class qomRecordingLightX : public ewXTestFixture {};

// A recording to disk starts and stops while the service glass redraws
// its lights on the output notes: the light shows while it runs and is
// gone once it stopped, its view and its label alike.
TEST_F(qomRecordingLightX, FollowsARecordingToDiskWhileTheServiceGlassRedraws)
{
	zRecord texts;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts, TESSARY_RESOURCES_DIR "/patois_broadcast_en.xml"), 0);
	ePatois::Default()->Load(*texts.Child(0));
	eResources resources;
	ASSERT_EQ(resources.SetBasePaths(zString(TESSARY_RESOURCES_DIR), zString("")), 0);
	ePurse purse;
	purse.resources = &resources;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("eStaticText", &ewStaticText::Make);
	ASSERT_EQ(phoenix.Load(zString(TESSARY_RESOURCES_DIR "/broadcast_gui.xml"), "pro"), 0);

	// Declared before the sash is made and destroyed after it is deleted, as the service glass is
	// given the session and its molds.
	Session session;
	eTestWindow window;
	eSashData sashes;
	zObserverHandler handler("main window");
	eSash* sash = eSash::Factory(purse, &sashes, sashes.AddSash(), zRecord());
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='broadcast_panel_gui']"), &tree), 0);
	sash->CreateHierarchy(tree);
	handler.AddObserver(sash);
	sash->AttachToWindow(&window);

	// Embedded as the application does: the service glass first.
	Recording recording;
	Host host;
	auto* account = new qoServiceAccount();
	auto* service = new qoServiceMainGlass(purse, session.fSession.get(), nullptr, &session.fMolds, account,
		qoServiceSettings());
	// Drops the test's own reference, only after the glass has been given the account.
	account->Release();
	// Both glasses ask the same Recording object, so one change of its flag is the truth for both
	// and they can differ only in how they draw it.
	service->SetOutputActions(&recording);
	sash->EmbedGlass(service);
	sash->EmbedGlass(new qomBroadcastGlass(purse, nullptr, recording, host, nullptr));
	// Posts a note and handles everything waiting before it returns, so the next line sees its
	// effect. Each call makes a new record, which is handed over and not touched again. A failed
	// assertion in here leaves the lambda only, not the test.
	const auto note = [&](uint32_t what) {
		auto* message = new zRecord();
		message->SetUInt32(kVarWhat, what);
		ASSERT_EQ(zObserverHandler::PostNotification(sash->ObserverID(), message), 0);
		while (handler.ObserveOneMessage() == 0) {
		}
	};
	// Clears the messages left by the set-up, so that what follows is caused by the test's own
	// notes.
	while (handler.ObserveOneMessage() == 0) {
	}

	sash->LockWrite();
	sash->RootView()->SetVisibility(true);
	sash->RootView()->compute_min_max();
	// Edges are inclusive, so this is 560 by 40 pixels in a window of 560 by 60.
	sash->RootView()->SetFrame(zRect(0, 0, 559, 39));
	sash->UnlockWrite();
	window.Widget()->resize(560, 60);
	window.Widget()->show();
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));
	// Looked up once and kept, so both halves of the test examine the same view.
	eView* light = sash->ViewFindByName("qom_recording_led");
	ASSERT_NE(light, nullptr);

	// The flag changes before the note is posted: the note is handled at once, and in the other
	// order the glasses would still get the old answer.
	recording.fRuns = true;
	note(qoActions::kNoteRunning);
	// The tick gives the service glass another turn after the note has been handled, so a light
	// that it wrongly took away again would be noticed below.
	service->Ticker_Tick(1000);
	// The label may appear only as events are processed, so it is waited for; the view's flag is
	// then read directly.
	EXPECT_TRUE(eProcessEventsUntil([&] { return light_shown(sash); }));
	EXPECT_TRUE(light->IsVisible(false));

	recording.fRuns = false;
	note(qoActions::kNoteStopped);
	service->Ticker_Tick(2000);
	// Delivers the Qt events already queued, so that a pending change to the label has taken
	// effect before the light is checked for being gone.
	QCoreApplication::sendPostedEvents();
	EXPECT_FALSE(light->IsVisible(false));
	EXPECT_FALSE(light_shown(sash));

	// The sash leaves the window and the handler before it is deleted. The recording, the host and
	// the session are locals and outlive it.
	sash->DetachFromWindow();
	handler.RemoveObserver(sash->ObserverID());
	delete sash;
}

}  // namespace
