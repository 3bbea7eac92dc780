// The whole framework on Qt, opened and shut many times in one process:
// an application built from a sample description opens two windows, one
// on the main thread with a window bar, a grid and a ticker, one on a
// worker thread with a ticker of its own, and a window-modal dialog over
// the first. A script then closes them by the close box (the dialog's
// parent, which takes the dialog with it), by the manager, or only by
// quitting. Run under the sanitizers, it is the check that the open,
// close and quit paths leave nothing behind and share nothing unguarded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eAppTestKit.h"
#include "eGridFlow_pi.h"
#include "ePhoenix.h"
#include "eSash.h"
#include "eWindowManager.h"
#include "eWindow_qt.h"
#include "rukSampleGridSource.h"

namespace {

constexpr int kCycles = 100;
constexpr int kCycleDeadlineMillis = 20000;

constexpr const char* kSample = R"(<app menu_bar="main_menubar" keymap="map_main">
  <windows>
    <window name="studio" sash="plain" observer_handler="main" menu_bar="main_menubar" windowbar="tools"
      title="Studio"><rect left="40" top="40" width="400" height="300"/></window>
    <window name="monitor" sash="plain" observer_handler="worker" title="Monitor"/>
    <window name="settings" sash="plain" observer_handler="main" menu_bar="dialog" modal_to_window="true"
      center_as_dialog="true"/>
  </windows>
  <windowbars><windowbar name="tools"><eView name="tool"/></windowbar></windowbars>
  <sash><eSash name="plain"/></sash>
  <threads><thread name="main"/><thread name="worker"/></threads>
  <gui>
    <eCol name="content"><eGrid name="grid"><cell draw_cell="eGridDrawCell_Text"/></eGrid><eView name="status"/></eCol>
    <eView name="panel"><eView name="ok"/></eView>
  </gui>
  <menus><bar name="main_menubar"><menu name="file"><item name="quit" command="cmd_quit"/></menu></bar></menus>
  <keymaps><keymap name="map_main"><key linux="c-Q" command="cmd_quit"/></keymap></keymaps>
</app>)";

// A flow grid over a sample source of its own, painted by the purse's
// painters; the drop mark is not drawn.
class SoakGrid : public eGridFlow_pi {
public:
	SoakGrid(ePurse& purse, const zRecord& description)
		: eGridFlow_pi(purse, description), fSource(purse, 0, zRecord())
	{
		for (const char* name : {"a.mov", "b.mov", "c.mov"})
			fSource.AddFile(name);
		Initialize(purse.drawCells);
		SetDataSource(&fSource);
	}
	void DrawDropMark(const eGridDrawData&, const zRect&, int32_t) override {}
	static eView* Make(ePurse& purse, const char*, const zRecord& description)
	{
		return new SoakGrid(purse, description);
	}

private:
	rukSampleGridSource fSource;
};

// How a cycle closes its windows before it quits.
enum class Closing { kQuitOnly, kCloseBox, kManager };

// One application run: the windows open in the start-up, a timer steps
// through the script, and the run ends when the quit is confirmed.
class SoakRun {
public:
	explicit SoakRun(Closing closing) : fClosing(closing)
	{
		fFolder.Write("patois.xml", "<patois><language id=\"en\"/></patois>");
		fFolder.Write("patois_common_en.xml", "<patois><language id=\"en\"/></patois>");
		fFolder.Write("fonts.xml", "<fonts/>");
		fFolder.Write("gui.xml", kSample);
		fApp.Resources()->SetBasePaths(zString(fFolder.Path().c_str()), zString(""));
		fApp.fDescriptions = fFolder / "gui.xml";
		fApp.fCommandLineResult = 0;
		fApp.fScenario = [this] { return open(); };
	}

	// Run's result; the failure when the script did not finish in time.
	int32_t Run(std::string& failure)
	{
		const int32_t result = fApp.Run(false, nullptr);
		fStep.stop();
		failure = fFailure;
		if (fApp.WindowManager() != nullptr && fApp.WindowManager()->WindowCount() != 0)
			failure += " windows left open;";
		return result;
	}
	int AppCount(const std::string& line) const { return int(std::count(fAppLog.begin(), fAppLog.end(), line)); }
	int Count(const std::string& line)
	{
		std::lock_guard<std::mutex> hold(eLogGlass::gLogMutex);
		return int(std::count(fLog.begin(), fLog.end(), line));
	}

private:
	eWindow* open_window(const char* name, const char* gui, int32_t parentID, const char* glassName)
	{
		eWindow* window = fApp.NewWindow(zString(name), zString(gui), nullptr, parentID, false, nullptr);
		if (window == nullptr)
			return nullptr;
		auto* glass = new eLogGlass(fApp.Purse(), glassName, fLog);
		window->EmbedGlass(glass);
		window->Show(true);
		if (std::string(glassName) != "D")
			window->Sash()->Ticker_Start(2, glass);
		return window;
	}
	int32_t open()
	{
		fApp.Phoenix()->RegisterView("eGrid", SoakGrid::Make);
		eWindow* studio = open_window("studio", "content", 0, "G");
		eWindow* monitor = open_window("monitor", "panel", 0, "M");
		eWindow* settings = studio != nullptr ? open_window("settings", "panel", studio->WindowID(), "D") : nullptr;
		if (studio == nullptr || monitor == nullptr || settings == nullptr)
			return -1;
		fStudio = studio->WindowID();
		fSettings = settings->WindowID();
		fMonitor = monitor->WindowID();
		fDeadline.setRemainingTime(kCycleDeadlineMillis);
		QObject::connect(&fStep, &QTimer::timeout, [this] { step(); });
		fStep.start(1);
		return 0;
	}
	bool ticked()
	{
		std::lock_guard<std::mutex> hold(eLogGlass::gLogMutex);
		return std::find(fLog.begin(), fLog.end(), "G tick") != fLog.end()
			&& std::find(fLog.begin(), fLog.end(), "M tick") != fLog.end();
	}
	// Closes a window the way the cycle asks for; false when it is gone.
	bool close(int32_t windowID)
	{
		eWindowManager* manager = fApp.WindowManager();
		eWindow* window = manager->WindowByID(windowID);
		if (window == nullptr)
			return false;
		if (fClosing == Closing::kCloseBox)
			static_cast<eWindow_qt*>(window)->Widget()->close();
		else
			manager->CloseWindow(window);
		return true;
	}
	void step()
	{
		if (fDeadline.hasExpired()) {
			fFailure = "the script stopped at step " + std::to_string(fScript);
			fStep.stop();
			fApp.WindowManager()->QuitEventLoop();
			return;
		}
		switch (fScript) {
		case 0:  // the ticker runs
			if (ticked())
				fScript = fClosing == Closing::kQuitOnly ? 3 : 1;
			break;
		case 1:  // the dialog, or by the close box its parent with it; then the worker's window
			if (!close(fClosing == Closing::kCloseBox ? fStudio : fSettings))
				fScript = 2;
			break;
		case 2:
			if (!close(fMonitor))
				fScript = 3;
			break;
		case 3:
			fApp.Cmd_Execute("cmd_quit");
			fScript = 4;
			break;
		default:
			break;  // the quit is on its way
		}
	}

	const Closing fClosing;
	std::vector<std::string> fLog;  // the glasses', some on the worker thread
	std::vector<std::string> fAppLog;
	eTestFolder fFolder;
	eTestApp fApp{fAppLog};
	QTimer fStep;
	QDeadlineTimer fDeadline;
	int fScript = 0;
	int32_t fStudio = 0;
	int32_t fSettings = 0;
	int32_t fMonitor = 0;
	std::string fFailure;
};

}  // namespace

TEST(eAppSoak_qt, OpenCloseAndQuitCyclesLeaveNothingBehind)
{
	const Closing kOrder[] = {Closing::kQuitOnly, Closing::kCloseBox, Closing::kManager};
	for (int cycle = 0; cycle < kCycles; cycle++) {
		SCOPED_TRACE(cycle);
		std::string failure;
		int32_t result = -1;
		{
			SoakRun run(kOrder[cycle % 3]);
			result = run.Run(failure);
			// Every glass let go of its window once; a window the manager
			// closed was not asked, the others once.
			for (const char* glass : {"G", "M", "D"}) {
				const bool asked = kOrder[cycle % 3] != Closing::kManager || std::string(glass) == "G";
				EXPECT_EQ(run.Count(std::string(glass) + " close?"), asked ? 1 : 0) << glass;
				EXPECT_EQ(run.Count(std::string(glass) + " remove"), 1) << glass;
			}
			EXPECT_EQ(run.AppCount("eaQr"), 1);
		}
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		ASSERT_EQ(result, 0) << failure;
		ASSERT_EQ(failure, "");
	}
}
