#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "eGlass.h"
#include "eOSData.h"
#include "eQtTestKit.h"
#include "ePurse.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

// A glass that gives every view a tip naming it.
class TipGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool TooltipForView(eView& view, zString& text, zRect&, zPoint&) override
	{
		text = (std::string(view.Name()) + " tip").c_str();
		return true;
	}
};

class eWindow_qtFixture : public ::testing::Test {
protected:
	eWindow_qtFixture()
	{
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		zRecord element;
		fWindow = static_cast<eWindow_qt*>(fManager->NewWindow(element, zRecord(), 0));
		char pattern[] = "/tmp/ruk_qt_tests.XXXXXX";
		fFolder = mkdtemp(pattern);
	}
	~eWindow_qtFixture() override
	{
		fManager->CloseWindow(fWindow);
		fManager.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}

	ePurse fPurse;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow_qt* fWindow = nullptr;
	std::string fFolder;
};

}  // namespace

TEST_F(eWindow_qtFixture, ADocumentIsFollowedThroughRenamesButNotDeletes)
{
	const std::string first = fFolder + "/first.doc";
	const std::string second = fFolder + "/second.doc";
	std::ofstream(first) << "x";
	zString location;
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
	fWindow->SetWindowDocumentInfo(first.c_str());
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));  // unchanged

	ASSERT_EQ(std::rename(first.c_str(), second.c_str()), 0);
	ASSERT_TRUE(fWindow->GetWindowCurrentDocumentLocation(location));
	EXPECT_EQ(std::string(location.String()), second);
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));  // reported once

	ASSERT_EQ(std::remove(second.c_str()), 0);
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
	fWindow->SetWindowDocumentInfo((fFolder + "/absent.doc").c_str());
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
}

TEST_F(eWindow_qtFixture, AGlassGivesTheToolTipAndTheModifiedMarkIsQts)
{
	auto* ok = new eView(fPurse);
	ok->SetName("ok");
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(ok);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	fWindow->EmbedGlass(new TipGlass(fPurse));
	fWindow->LockWrite();
	fWindow->RootView()->ChildView(0)->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->SetVisibility(true);
	fWindow->UnlockWrite();
	fWindow->Show(true);

	QWidget* widget = fWindow->Widget();
	QHelpEvent help(QEvent::ToolTip, QPoint(30, 20), widget->mapToGlobal(QPoint(30, 20)));
	QCoreApplication::sendEvent(widget, &help);
	EXPECT_EQ(QToolTip::text(), QString("ok tip"));

	fWindow->SetWindowTitle(zString("Report"));
	fWindow->SetAsDirty(true);
	EXPECT_TRUE(widget->isWindowModified());
	EXPECT_EQ(widget->windowTitle(), QString("Report"));
	fWindow->SetAsDirty(false);
	EXPECT_FALSE(widget->isWindowModified());
}

TEST_F(eWindow_qtFixture, NativeChildrenEmbedInTheWidgetOfWordOne)
{
	auto* button = new eTestButton(fPurse, zRecord());
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(button);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	fWindow->Show(true);

	eOSData data;
	fWindow->OSData(&data);
	auto* top = reinterpret_cast<QWidget*>(data.words[0]);
	auto* content = reinterpret_cast<QWidget*>(data.words[1]);
	ASSERT_NE(top, nullptr);
	ASSERT_NE(content, nullptr);
	EXPECT_TRUE(top->isWindow());
	EXPECT_EQ(content->window(), top);
	QWidget* control = button->Control().GetMacControl();
	ASSERT_NE(control, nullptr);
	EXPECT_EQ(control->parentWidget(), content);
	EXPECT_EQ(control->window(), top);
}

namespace {

bool has_tool(const char* name)
{
	return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Under a real window manager the window's frame is the one the window
// manager drew: xdotool reads the same rectangle around the content.
TEST_F(eWindow_qtFixture, UnderAWindowManagerTheFrameIsTheManagersFrame)
{
	for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
		if (!has_tool(tool))
			GTEST_SKIP() << tool << " is not installed";
	}
	// A server of its own (the server picks a free display and names it),
	// then the window manager, which has finished starting once it has set
	// the active window on the root; its check window comes earlier,
	// before it takes new windows reliably.
	const std::string display = fFolder + "/display";
	const std::string command = "Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>'" + display
		+ "' >/dev/null 2>&1 & server=$!; "
		+ "for i in $(seq 400); do [ -s '" + display + "' ] && break; sleep 0.05; done; "
		+ "export DISPLAY=:$(cat '" + display + "'); "
		+ "openbox --sm-disable >/dev/null 2>&1 & wm=$!; "
		+ "for i in $(seq 400); do xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -q window && break; "
		+ "sleep 0.05; done; "
		+ "QT_QPA_PLATFORM=xcb " + RUK_QT_GEOMETRY_PROBE + "; result=$?; "
		+ "kill $wm $server; exit $result";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::string output;
	char chunk[256];
	while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr)
		output += chunk;
	ASSERT_EQ(pclose(pipe), 0) << output;

	std::map<std::string, std::vector<int>> read;
	std::istringstream lines(output);
	for (std::string line; std::getline(lines, line);) {
		std::istringstream words(line);
		std::string name;
		std::vector<int> values(4, 0);
		if (words >> name >> values[0] >> values[1] >> values[2] >> values[3])
			read[name] = values;
	}
	ASSERT_EQ(read.count("content") + read.count("frame") + read.count("xdotool"), 3u) << output;
	EXPECT_EQ(read["content"], std::vector<int>({100, 120, 320, 240}));
	EXPECT_EQ(read["xdotool"], read["frame"]);
	EXPECT_GT(read["content"][1], read["frame"][1]);  // below the title bar
}
