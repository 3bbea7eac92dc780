// The broadcast panel on a real X display: an Xvfb of the test's own, Qt
// on xcb, the widget plug-in's labels, the window bar of the panel's
// description with its pictures, and the English texts; the outputs are
// a recording that runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

#include "bGuiHooks.h"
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
#include "eWindowBar_qt.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "moOutputAccessor.h"
#include "qoOutputActions.h"
#include "qomBroadcastGlass.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// One recording that runs for as long as the test; nothing else.
class RecordingRuns : public qoOutputActions {
public:
	void AddObserver(int32_t) override {}
	int32_t StartOutputsOfType(int32_t, zRecord*, int32_t) override { return 0; }
	int32_t StartOutput(const moOutputAccessor&, zRecord*, int32_t) override { return 0; }
	int32_t StopOutputsOfType(int32_t, zRecord*) override { return 0; }
	int32_t StopOutput(moOutputAccessor&, zRecord*) override { return 0; }
	// Job type 0 alone counts as busy. A question about another type gets false, so the recording
	// light can show while the broadcasting light stays hidden.
	bool IsOutputTypeBusy(int32_t jobType) override { return jobType == 0; }
	bool IsOutputTypeStarting(int32_t) override { return false; }
	bool IsOutputBusy(const moOutputAccessor&) override { return true; }
	bool IsOutputStarting(const moOutputAccessor&) override { return false; }
	bool ToggleBroadcastCommand(zRecord&, const char*) override { return false; }
	bool GetOutputByID(zRecord&, uint32_t) override { return false; }
	void DescribeOutputError(int32_t, zRecord&) override {}
	bool OutputReconnectsOnError(uint32_t, int32_t) override { return false; }
	int32_t CountEnabledOutputs(int32_t) override { return 1; }
	int32_t GetOutputStatistics(bOutputStatistics* out) override
	{
		// The expected labels follow from these values: the elapsed text appears as it is, and
		// 29.97 becomes "29.97 fps".
		out->elapsedText = "00:01:05";
		out->framesPerSecond = 29.97f;
		out->cpuPercent = 23.0f;
		// 312500 times 8 is 2500000 bits, the "2500 kbit/s" the test waits for.
		out->dataRate = 312500;
		return 0;
	}
	void BuildOutputMenu(zRecord&, int32_t, const std::vector<uint32_t>&) override {}
};

class Host : public qomBroadcastGlass::Host {
public:
	int32_t OpenOutputWindow(qoDocumentSession*, int32_t, bool) override { return 0; }
	int32_t OpenEncoderDetails(const char*) override { return 0; }
	void SetLiveWindowResizing(bool) override {}
};

// The texts as the application's hooks give them: the language tables'.
class PatoisTexts : public bGuiHooks {
public:
	// The hook is installed for the life of the object and taken out by the destructor, so no
	// pointer to a dead object stays behind.
	PatoisTexts() { Install(this); }
	~PatoisTexts() override { Install(nullptr); }
	zString Lookup(const char* key) override
	{
		// A key without a text gives an empty string, as a null pointer must not reach the zString
		// constructor here.
		const char* text = ePatois::Default()->Lookup(key);
		return zString(text != nullptr ? text : "");
	}
};

// The panel's time in microseconds. It moves only when the test sets it, so the interval between
// two updates is exact however slowly the test runs.
int64_t gNowMicros = 0;
int64_t test_clock()
{
	return gNowMicros;
}

// Gives "<hidden>" alike for a view that is not found, one that is not a Qt view, one whose
// control is no QLabel and a label that is not visible. Qt calls a label visible only when its
// parents are shown too, so texts can be read only once the window is up.
std::string label_text(eSash* sash, const char* name)
{
	auto* view = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(name));
	auto* label = view != nullptr ? qobject_cast<QLabel*>(view->Control().GetMacControl()) : nullptr;
	return label != nullptr && label->isVisible() ? label->text().toStdString() : "<hidden>";
}

class qomBroadcastX : public ewXTestFixture {};

// While a recording runs the recording light and the statistics show and
// the bar's record item shows its "on" picture; with QO_SHOT_PATH set the
// screen is kept there as a PNG picture.
TEST_F(qomBroadcastX, ShowsARecordingThatRuns)
{
	zRecord texts;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts, TESSARY_RESOURCES_DIR "/patois_broadcast_en.xml"), 0);
	ePatois::Default()->Load(*texts.Child(0));
	PatoisTexts hooks;

	eResources resources;
	ASSERT_EQ(resources.SetBasePaths(zString(TESSARY_RESOURCES_DIR), zString("")), 0);
	ePurse purse;
	// The purse keeps a bare pointer, so the resources are declared before it and outlive it.
	purse.resources = &resources;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	// Registered before NewGUI builds the tree, so that the description's static texts become the
	// labels that label_text casts to.
	phoenix.RegisterView("eStaticText", &ewStaticText::Make);
	ASSERT_EQ(phoenix.Load(zString(TESSARY_RESOURCES_DIR "/broadcast_gui.xml"), "pro"), 0);
	zRecord barDescription;
	ASSERT_EQ(phoenix.GetDNA(zString("/app/windowbars/*[@name='broadcast_bar']"), &barDescription), 0);

	eTestWindow window;
	eSashData sashes;
	zObserverHandler handler("broadcast panel");
	eSash* sash = eSash::Factory(purse, &sashes, sashes.AddSash(), zRecord());
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='broadcast_panel_gui']"), &tree), 0);
	sash->CreateHierarchy(tree);
	// From here notes posted to the sash's observer ID wait in this handler until the test calls
	// ObserveOneMessage, which keeps their handling on the test's thread.
	handler.AddObserver(sash);
	sash->AttachToWindow(&window);
	// Commands from the bar's items go to the sash through this callback.
	eWindowBar_qt bar(static_cast<QMainWindow*>(window.Widget()), &purse,
		[sash](const char* command) { sash->HandleCommand(command); });
	bar.AttachToWindow(barDescription);
	eWindowBar_XI* barInterface = nullptr;
	ASSERT_EQ(bar.QueryInterface(eWindowBar_XI::kName, reinterpret_cast<void**>(&barInterface)), 0);
	sash->WindowBar_Set(barInterface);
	// Gives back the reference QueryInterface handed out, only after the sash has received the
	// interface.
	barInterface->Release();

	RecordingRuns actions;
	Host host;
	// Actions and host are locals declared before the panel and still alive when the sash is
	// deleted at the end.
	auto* panel = new qomBroadcastGlass(purse, nullptr, actions, host, nullptr);
	panel->SetClock(test_clock);
	sash->EmbedGlass(panel);
	// ObserveOneMessage returns 0 for as long as it had a message to handle, so the loop empties
	// the queue that the set-up filled.
	while (handler.ObserveOneMessage() == 0) {
	}
	// The main window's ticker: the first update starts the count, the
	// next a second later fills the rates; a running output's note shows
	// the lights.
	gNowMicros = 10000000;
	panel->UpdateStatistics();
	// From 10000000 to 11000000 is exactly one second, so the amount counted between the two
	// updates is also the rate per second.
	gNowMicros += 1000000;
	panel->UpdateStatistics();
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, 'qoO~');
	ASSERT_EQ(zObserverHandler::PostNotification(sash->ObserverID(), note), 0);
	while (handler.ObserveOneMessage() == 0) {
	}

	// The root view is changed under the sash's write lock. Its minimum and maximum sizes are
	// computed before the frame is set, so the layout has them to work with.
	sash->LockWrite();
	sash->RootView()->SetVisibility(true);
	sash->RootView()->compute_min_max();
	// The rectangle's edges are inclusive: 0 to 559 is 560 pixels, the window's width, and 0 to 39
	// is 40 rows of its 90.
	sash->RootView()->SetFrame(zRect(0, 0, 559, 39));
	sash->UnlockWrite();
	window.Widget()->move(0, 0);
	window.Widget()->resize(560, 90);
	window.Widget()->show();
	// windowHandle is null until the native window exists, and the X server reports the exposure
	// as an event, so events have to be processed while waiting. Without a window on screen the
	// label checks mean nothing, hence the assertion.
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));

	// Waits for the three texts together, as labels may change only while events are processed. On
	// a timeout the message prints what they showed instead.
	EXPECT_TRUE(eProcessEventsUntil([&] {
		return label_text(sash, "qom_recording_led") == "● REC" && label_text(sash, "qom_fps") == "29.97 fps" &&
			label_text(sash, "qom_datarate") == "2500 kbit/s";
	})) << label_text(sash, "qom_recording_led") << " " << label_text(sash, "qom_fps") << " "
		<< label_text(sash, "qom_datarate");
	// Checked after the wait above: by then the recording light has shown, so the lights have been
	// updated and a hidden one is not merely late.
	EXPECT_EQ(label_text(sash, "qom_broadcasting_led"), "<hidden>");
	EXPECT_EQ(label_text(sash, "qom_timeclock"), "00:01:05");
	QAction* record = bar.ActionForCommand("cmd_save_to_disk_toggle");
	// Stops the test when the bar has no item for the command, before the pointer is used.
	ASSERT_NE(record, nullptr);
	EXPECT_FALSE(record->icon().isNull());
	// Without the variable no outside program runs. With it, xwd dumps the root window of the
	// fixture's own server and convert writes the file; the status checked is that of convert, the
	// last command of the pipe.
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}

	// Taken down in the reverse of the set-up: the sash lets go of the bar while both exist,
	// leaves the window, and is removed from the handler before it is deleted, since its observer
	// ID must still be readable and no note may reach a deleted sash.
	sash->WindowBar_Set(nullptr);
	sash->DetachFromWindow();
	handler.RemoveObserver(sash->ObserverID());
	delete sash;
}

}  // namespace
