/*
 * Checks the tab view against its native QTabBar: selection, hidden and disabled tabs, writes from
 * another thread, and the side the bar sits on. Two numberings run side by side: the view's
 * interface counts all child views, while the bar counts only the tabs it shows, so the two differ
 * once a tab is hidden. The tests change one side and read the other, along with which child's
 * label is shown.
 */
#include "ewTabView.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>

#include "eRukVocabulary.h"
#include "ewTestWindow.h"
#include "xRef.h"

namespace {

const char* kTabs =
	"<eTabView name=\"tabs\">"
	"<eFlow name=\"one\" title=\"One\"><eStaticText name=\"l1\" title=\"first\"/></eFlow>"
	"<eFlow name=\"two\" title=\"Two\"><eStaticText name=\"l2\" title=\"second\"/></eFlow>"
	"<eFlow name=\"three\" title=\"Three\"><eStaticText name=\"l3\" title=\"third\"/></eFlow>"
	"</eTabView>";

class ewTabs : public ewWindow {
protected:
	void SetUp() override
	{
		Build(kTabs);
		fTabs = Find<ewTabView>("tabs");
		ASSERT_NE(fTabs, nullptr);
		void* found = nullptr;
		ASSERT_EQ(fTabs->QueryInterface("ewTabView_XI", &found), 0);
		fXI = xRef<ewTabView_XI>(static_cast<ewTabView_XI*>(found));
		fBar = qobject_cast<QTabBar*>(fTabs->Bar().GetMacControl());
		ASSERT_NE(fBar, nullptr);
	}
	// Read from the native bar, so a hidden tab is missing from the list instead of leaving a gap.
	QStringList Titles() const
	{
		QStringList titles;
		for (int i = 0; i < fBar->count(); i++)
			titles << fBar->tabText(i);
		return titles;
	}
	// isHidden reports a widget's own hidden state, so a label counts as shown even when the
	// window around it isn't on screen.
	bool Shown(const char* label) { return !WidgetOf<QLabel>(label)->isHidden(); }

	ewTabView* fTabs = nullptr;
	xRef<ewTabView_XI> fXI;
	QTabBar* fBar = nullptr;
};

TEST_F(ewTabs, SelectingHidingAndDisablingKeepBothIndexesInStep)
{
	EXPECT_EQ(Titles(), QStringList({"One", "Two", "Three"}));
	EXPECT_EQ(fBar->currentIndex(), 0);
	EXPECT_TRUE(Shown("l1"));
	EXPECT_FALSE(Shown("l2"));
	// The content sits below the bar.
	EXPECT_GE(Find<eView>("one")->Frame().top, fTabs->Frame().top + fBar->height());

	EXPECT_EQ(fXI->SelectItem(2), 0);
	EXPECT_EQ(fBar->currentIndex(), 2);
	EXPECT_TRUE(Shown("l3"));
	EXPECT_FALSE(Shown("l1"));

	// Hiding a tab before the current one shifts the native index only.
	fTabs->SetUserCanSeeTab(0, false);
	EXPECT_EQ(Titles(), QStringList({"Two", "Three"}));
	// Child 2 stays selected; with child 0 gone from the bar it is native tab 1.
	EXPECT_EQ(fXI->SelectedItem(), 2);
	EXPECT_EQ(fBar->currentIndex(), 1);
	// Child 0 is hidden and 3 is past the last child; both are refused with -1.
	EXPECT_EQ(fXI->SelectItem(0), -1);
	EXPECT_EQ(fXI->SelectItem(3), -1);

	// A click on the first native tab selects the second child.
	QTest::mouseClick(fBar, Qt::LeftButton, Qt::NoModifier, fBar->tabRect(0).center());
	// The bar holds Two and Three, so native tab 0 stands for child 1.
	EXPECT_EQ(fXI->SelectedItem(), 1);
	EXPECT_TRUE(Shown("l2"));

	// Hiding the current tab moves to the first one the user sees.
	fTabs->SetUserCanSeeTab(1, false);
	EXPECT_EQ(fXI->SelectedItem(), 2);
	EXPECT_EQ(Titles(), QStringList({"Three"}));
	EXPECT_EQ(fBar->currentIndex(), 0);

	// The bar now holds One and Three. EnableItem takes child indexes, so child 0 is native tab 0
	// and child 2, still current, is native tab 1.
	fTabs->SetUserCanSeeTab(0, true);
	EXPECT_EQ(fXI->EnableItem(0, false), 0);
	EXPECT_FALSE(fXI->IsItemEnabled(0));
	EXPECT_TRUE(fXI->IsItemEnabled(2));
	EXPECT_EQ(fXI->EnableItem(7, false), -1);
	EXPECT_FALSE(fBar->isTabEnabled(0));
	EXPECT_TRUE(fBar->isTabEnabled(1));
	EXPECT_EQ(fBar->currentIndex(), 1);
}

// The worker writes the field under the GUI write lock while this thread runs the event loop, in
// which the bar catches up. Joining first would leave those events waiting.
TEST_F(ewTabs, AWorkerWritingTheCurrentTabMovesTheBar)
{
	std::atomic<bool> done{false};
	std::thread worker([&] {
		for (int32_t i = 0; i < 30; i++) {
			fTabs->GUI_LockWrite();
			// The last write is 29 % 3 = 2, so the third tab must end up current.
			fTabs->SetInt32(kRukCurrentTab, i % 3);
			fTabs->GUI_UnlockWrite();
		}
		done = true;
	});
	// The bar can pass through index 2 early, as at i = 2, so the index alone doesn't show that
	// the worker has finished.
	EXPECT_TRUE(eProcessEventsUntil([&] { return done.load() && fBar->currentIndex() == 2; }));
	worker.join();
	// Handles updates still queued after the wait ended, which mustn't move the bar off the last
	// tab.
	QCoreApplication::processEvents();
	EXPECT_EQ(fBar->currentIndex(), 2);
	EXPECT_TRUE(Shown("l3"));
	EXPECT_FALSE(Shown("l1"));
}

using ewTabSides = ewWindow;

TEST_F(ewTabSides, TheBarSitsOnTheSideTheDirectionNamesAndTheContentBesideIt)
{
	// "up" names no side and is expected to give the north shape.
	const struct {
		const char* direction;
		QTabBar::Shape shape;
	} kCases[] = {
		{"north", QTabBar::RoundedNorth},
		{"south", QTabBar::RoundedSouth},
		{"east", QTabBar::RoundedEast},
		{"west", QTabBar::RoundedWest},
		{"up", QTabBar::RoundedNorth},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.direction);
		// Each round uses its own view names, so Find can't return the tabs of an earlier round.
		const std::string name = std::string("tabs_") + c.direction;
		Build(("<eTabView name=\"" + name + "\" direction=\"" + c.direction + "\">"
			"<eFlow name=\"" + name + "_one\" title=\"One\"/><eFlow name=\"" + name + "_two\" title=\"Two\"/>"
			"</eTabView>").c_str());
		auto* tabs = Find<ewTabView>(name.c_str());
		ASSERT_NE(tabs, nullptr);
		auto* bar = qobject_cast<QTabBar*>(tabs->Bar().GetMacControl());
		ASSERT_NE(bar, nullptr);
		EXPECT_EQ(bar->shape(), c.shape);
		const zRect& frame = tabs->Frame();
		const zRect& content = Find<eView>((name + "_one").c_str())->Frame();
		// QRect's bottom and right are the last pixels inside, and they are compared directly with
		// the frame's edges. The strict comparisons below mean bar and content share no row or
		// column.
		const QRect b = bar->geometry();
		switch (c.shape) {
		case QTabBar::RoundedSouth:
			EXPECT_EQ(b.bottom(), frame.bottom);
			EXPECT_LT(content.bottom, b.top());
			break;
		case QTabBar::RoundedEast:
			EXPECT_EQ(b.right(), frame.right);
			EXPECT_LT(content.right, b.left());
			break;
		case QTabBar::RoundedWest:
			EXPECT_EQ(b.left(), frame.left);
			EXPECT_GT(content.left, b.right());
			break;
		default:
			EXPECT_EQ(b.top(), frame.top);
			EXPECT_GT(content.top, b.bottom());
			break;
		}
	}
}

}  // namespace
