/*
 * Checks what a root view passes on: changes leave it as table notifications, while locks and
 * requests for platform data climb from nested views to the window. The fixture stores the root as
 * a table record and lets one observer collect the notes. Its tests change views inside a
 * write-locked block and take the notes once that block has ended. The last test needs no table
 * and ties the root to a counting window through Initialize.
 */
#include <gtest/gtest.h>

#include "ePurse.h"
#include "eRuk.h"
#include "eView.h"
#include "zTableTestKit.h"

namespace {

// A window that counts its lock calls and hands out fixed platform data.
class TestWindow : public eOSData_Provider {
public:
	void OSData(eOSData* out) override
	{
		// The two words differ, so the root and parent queries can each be checked by a word of
		// their own.
		out->words[0] = 0x1000;
		out->words[1] = 0x2000;
	}
	void GUI_LockWrite() override { fWrites++; }
	void GUI_UnlockWrite() override { fWrites--; }
	void GUI_LockRead() override { fReads++; }
	void GUI_UnlockRead() override { fReads--; }

	// Locks held at this moment: a lock adds one and an unlock takes one away, so 0 means
	// balanced.
	int fWrites = 0;
	int fReads = 0;
};

// A root in a table, observed by one test observer.
class eRootViewFixture : public ::testing::Test {
protected:
	eRootViewFixture()
	{
		fRoot = new eRootView(fPurse);
		zTestWriteLock hold(fTable);
		fRootID = fTable.InsertRecord(fRoot);
		// Observed after the insert, so that the insert adds no note; the resize test relies on
		// finding exactly two.
		fTable.Observe(fObservers.ID(0), fRootID, zTable::kAnyVariable);
	}

	// Members are destroyed in reverse order, so the table and the root it owns go while the purse
	// and the observers are still alive.
	ePurse fPurse;
	zTestObservers fObservers{1};
	zTable fTable{"views", 0};
	eRootView* fRoot = nullptr;  // owned by the table
	int32_t fRootID = 0;
};

}  // namespace

TEST_F(eRootViewFixture, SnapshotIsOneNotification)
{
	{
		zTestWriteLock hold(fTable);
		auto* child = new eView(fPurse);
		fRoot->AddChildView(child);
		// Asked of the child but reported on the root's record, with the rect, file name and flag
		// together in one note.
		child->Snapshot(zRect(0, 0, 99, 49), "/tmp/shot.png", true);
	}
	std::vector<zTestNote> notes = fObservers.Take();
	int snapshots = 0;
	for (const zTestNote& note : notes) {
		if (note.recordID != fRootID || !note.NewValues()->ExistsID(kRukSnapshot))
			continue;
		snapshots++;
		EXPECT_EQ(note.what, uint32_t('Rmod'));
		EXPECT_EQ(note.NewValues()->AsRect(kRukSnapshot, zRect()), zRect(0, 0, 99, 49));
		EXPECT_STREQ(note.NewValues()->AsCString("filename", ""), "/tmp/shot.png");
		EXPECT_TRUE(note.NewValues()->AsBool("is_window", false));
	}
	EXPECT_EQ(snapshots, 1);
}

TEST_F(eRootViewFixture, ResizeRequestsAlwaysReportAndDecode)
{
	for (int i = 0; i < 2; i++) {
		zTestWriteLock hold(fTable);
		fRoot->RequestResizeHierarchyBy(30, -12);
	}
	std::vector<zTestNote> notes = fObservers.Take();
	ASSERT_EQ(notes.size(), 2u);  // the same request twice is reported twice
	for (const zTestNote& note : notes) {
		const zRect request = note.NewValues()->AsRect(kRukResizeBy, zRect());
		// Both edges count: a width of 30 is stored as right - left = 29, and a height change of
		// -12 as bottom - top = -13.
		EXPECT_EQ(request.right - request.left + 1, 30);
		EXPECT_EQ(request.bottom - request.top + 1, -12);
	}
}

TEST_F(eRootViewFixture, ReportsItsLimitsOnlyWhenTheyChange)
{
	auto* child = new eView(fPurse);
	child->SetInt32(kRukMinWidth, 40);
	{
		zTestWriteLock hold(fTable);
		fRoot->AddChildView(child);
		fRoot->AttachToWindow();
		// The second attach finds the same limits as the first, so it must not report them again.
		fRoot->AttachToWindow();
	}
	std::vector<zTestNote> notes = fObservers.Take();
	int limits = 0;
	for (const zTestNote& note : notes)
		if (note.NewValues()->ExistsID(kRukMinMax)) {
			limits++;
			EXPECT_EQ(note.NewValues()->AsRect(kRukMinMax, zRect()).left, 40);
		}
	EXPECT_EQ(limits, 1);
}

TEST(eRootView, ForwardsLocksAndPlatformDataToItsWindow)
{
	ePurse purse;
	TestWindow window;
	eRootView root(purse);
	EXPECT_EQ(root.Initialize(&window), &root);
	EXPECT_STREQ(root.TypeName(), "root");
	auto* middle = new eView(purse);
	auto* leaf = new eView(purse);
	root.AddChildView(middle);
	middle->AddChildView(leaf);

	// The leaf has no window of its own; the call has to pass through middle and root to be
	// counted there.
	leaf->GUI_LockWrite();
	leaf->GUI_LockRead();
	EXPECT_EQ(window.fWrites, 1);
	EXPECT_EQ(window.fReads, 1);
	leaf->GUI_UnlockRead();
	leaf->GUI_UnlockWrite();
	EXPECT_EQ(window.fWrites, 0);

	eOSData data;
	EXPECT_EQ(leaf->GetOSData_Root(&data), 0);
	EXPECT_EQ(data.words[0], 0x1000u);
	EXPECT_EQ(leaf->GetOSData_Parent(&data), 0);
	EXPECT_EQ(data.words[1], 0x2000u);

	// In a window a child added is measured and laid out at once.
	root.SetFrame(zRect(0, 0, 299, 199));
	zRecord description;
	description.SetInt32(kRukMinHeight, 20);
	description.SetCString(kRukPin, "lt");
	auto* late = new eView(purse, description);
	middle->AddChildView(late);
	// No frame was set on this view: the height comes from its minimum of 20 and the top from its
	// pin.
	EXPECT_EQ(late->Height(), 20);
	EXPECT_EQ(late->Frame().top, 0);
}
