// The windows' layout hook as later shot editor tests read it: a window of
// the Qt layer with the widget plug-in's combo-box pop-up writes the
// pop-up's screen frame and its items.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eDataGlass.h"
#include "eMenuRecord.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "qoseBench.h"
#include "zRecord.h"

namespace {

// Drives a real Qt window with two pop-ups and checks the text file the window writes about them
// in the folder named by RUK_LAYOUT_DIR. The test sets that variable, builds a sash from XML,
// fills both pop-ups from one growing menu record, shows the window and then compares
// tab-separated lines picked out by prefix. The line reader keeps file order and returns an empty
// list for a file that can't be opened, so a poll may start before the file exists.
std::vector<std::string> lines_of(const std::string& path, const std::string& prefix)
{
	std::vector<std::string> found;
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);)
		if (line.rfind(prefix, 0) == 0)
			found.push_back(line);
	return found;
}

TEST(qoseLayoutHook, APopupsFrameAndItemsAreWritten)
{
	const std::filesystem::path folder =
		std::filesystem::temp_directory_path() / ("qose-hook-" + std::to_string(getpid()));
	std::filesystem::create_directories(folder);
	// Set before the manager and the window are made, so the folder is known whenever the hook
	// looks for it.
	ASSERT_EQ(setenv("RUK_LAYOUT_DIR", folder.c_str(), 1), 0);
	ePurse purse;
	ePhoenix phoenix;
	qoseRegisterKinds(phoenix);
	{
		eWindowManager_qt manager(nullptr, purse);
		zRecord element;
		eWindow* window = manager.NewWindow(element, zRecord(), 0);
		ASSERT_NE(window, nullptr);
		eView* tree = nullptr;
		ASSERT_EQ(phoenix.NewGUIFromXML(purse,
					  zString("<eView><ePopup name='choice' combo_box='true'/><ePopup name='menu'/></eView>"), &tree),
			0);
		eSash* sash = eSash::Factory(purse, manager.SashData(), manager.SashData()->AddSash(), zRecord());
		sash->CreateHierarchy(tree);
		manager.MainEventLoop_ObserverHandler()->AddObserver(sash);
		window->InstallSash(sash);
		zRecord menu;
		eMenuRecord items(menu);
		items.Item_Add("Camera", false, "cmd_camera", nullptr, 0x7fffffff);
		items.Item_Add("Screen", false, "cmd_screen", nullptr, 0x7fffffff);
		ePopup_XI* popup = nullptr;
		// QueryInterface hands out a counted reference, so each successful query here is paired
		// with a Release once the pop-up is filled.
		ASSERT_EQ(sash->ViewFindByName("choice")->QueryInterface("ePopup_XI", reinterpret_cast<void**>(&popup)), 0);
		popup->FillFromMenu(menu);
		popup->Release();
		// A button's menu lists its items too, a separator as an empty title.
		items.Item_Add("---", false, "", nullptr, 0x7fffffff);
		items.Item_Add("Window", false, "cmd_window", nullptr, 0x7fffffff);
		ASSERT_EQ(sash->ViewFindByName("menu")->QueryInterface("ePopup_XI", reinterpret_cast<void**>(&popup)), 0);
		// The record now holds four items, while "choice" was filled when it held two and is
		// expected to go on listing just those.
		popup->FillFromMenu(menu);
		popup->Release();
		// The separator takes index 2, so 3 selects "Window". Nothing is selected in "choice",
		// which is expected to report 0.
		sash->ViewFindByName("menu")->SetInt32(kRukSelected, 3, kNotifyNever);
		// The pop-up fills its widget from the main loop; the window shows
		// after, as a dialog shows once its glass has filled it.
		QCoreApplication::processEvents();
		static_cast<eWindow_qt*>(window)->Widget()->resize(240, 60);
		window->Show(true);

		const std::string path = (folder / ("window-" + std::to_string(window->WindowID()) + ".txt")).string();
		// Comparing the whole list keeps a half-written file from ending the wait. The checks that
		// follow read the file once, without polling.
		EXPECT_TRUE(eProcessEventsUntil([&] {
			return lines_of(path, "item\tchoice\t")
				== std::vector<std::string>{ "item\tchoice\t0\tCamera", "item\tchoice\t1\tScreen" };
		})) << std::ifstream(path).rdbuf();
		EXPECT_EQ(lines_of(path, "item\tmenu\t"), (std::vector<std::string>{ "item\tmenu\t0\tCamera",
														"item\tmenu\t1\tScreen", "item\tmenu\t2\t",
														"item\tmenu\t3\tWindow" }));
		EXPECT_EQ(lines_of(path, "selected\t"),
			(std::vector<std::string>{ "selected\tchoice\t0", "selected\tmenu\t3" }));
		const std::vector<std::string> views = lines_of(path, "view\tchoice\t");
		ASSERT_EQ(views.size(), 1u);
		QWidget* content = static_cast<eWindow_qt*>(window)->Content();
		const zRect frame = sash->ViewFindByName("choice")->Frame();
		const QPoint origin = content->mapToGlobal(QPoint(frame.left, frame.top));
		// The frame's right and bottom edges are inclusive, hence the added 1: left 10 and right
		// 109 make a width of 100. The origin is in screen coordinates, mapped through the content
		// widget.
		EXPECT_EQ(views[0], "view\tchoice\t" + std::to_string(origin.x()) + "\t" + std::to_string(origin.y()) + "\t"
				+ std::to_string(frame.right - frame.left + 1) + "\t" + std::to_string(frame.bottom - frame.top + 1));
		manager.CloseWindow(window);
	}
	// Runs after the block has destroyed the manager, so later tests in this process don't inherit
	// the folder.
	unsetenv("RUK_LAYOUT_DIR");
	std::filesystem::remove_all(folder);
}

}  // namespace
