/*
 * Tests the platform-independent half of a window: its scripting calls, menus, keymap, locking,
 * closing and tooltips. The fixture builds one window with two menus and a sash holding a single
 * view named "ok", and replaces platform, manager and menu bar by fakes that record what they are
 * asked. A test calls the window and then reads those records. The order in which the fixture
 * builds and closes matters, since the window uses the manager and the purse until it is closed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "eCmd16ID.h"
#include "eKeyBoard.h"
#include "eOSMenuBar.h"
#include "eSashTestKit.h"
#include "eWindow.h"
#include "eWindowManager_fake.h"
#include "zTestSync.h"

namespace {

using Strings = std::vector<std::string>;

// A menu bar that logs what it is asked and keeps every keymap entry as a
// key without a menu item.
class FakeMenuBar : public eOSMenuBar {
public:
	// Static because the maker function that creates the bar captures nothing and so cannot pass a
	// log in. The fixture points it at its own list for each test.
	static inline Strings* gLog = nullptr;
	void Build(const zRecord&, eCmd16ID*) override { gLog->push_back("build"); }
	void Install() override { gLog->push_back("install"); }
	void RebuildMenu(const zRecord&, int32_t id, eCmd16ID*) override
	{
		gLog->push_back("rebuild " + std::to_string(id));
	}
	void AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys) override
	{
		for (int32_t i = 0; i < keymap.ChildCount(); i++) {
			auto* entry = new zRecord();
			entry->Copy(*keymap.Child(uint32_t(i)), false, false);
			nonMenuKeys.AddChild(entry);
		}
	}
	void SwitchLanguage(eCmd16ID*) override {}
};

// The fake manager, keeping the commands windows route instead of
// routing them.
class FakeManager : public eWindowManager_fake {
public:
	explicit FakeManager(ePurse& purse) : eWindowManager_fake(nullptr, purse) {}
	// Answers true whatever the command, so a result of -1 from the window cannot come from a
	// refusal here.
	bool Cmd_Execute(eWindow*, const char* command) override
	{
		fCommands_run.push_back(command);
		return true;
	}

	Strings fCommands_run;
};

// The platform half as a recording fake.
class FakeWindow : public eWindow {
public:
	using eWindow::eWindow;
	void OSData(eOSData* out) override { out->words[0] = 0x1000; }
	void Show(bool) override {}
	zRect ContentRect() override { return fFrame; }
	zRect WindowRect() override { return fFrame; }
	// Notes the frame asked for but leaves fFrame alone, so the size read back through scripting
	// stays the original one.
	void ResizeWindow(const zRect& frame) override { fResizedTo = frame; }
	void MakeWindowForemost() override {}
	bool IsWindowForemost() override { return true; }
	void RequestResizeBy(const zRect&) override {}
	void ContentFrameToWindowFrame(zRect* out, const zRect& content) override { *out = content; }
	void WindowFrameToContentFrame(zRect* out, const zRect& window) override { *out = window; }
	const char* platform_id() override { return "linux"; }

	zRect fResizedTo;
};

class eWindowFixture : public ::testing::Test {
protected:
	eWindowFixture()
	{
		FakeMenuBar::gLog = &fMenuLog;
		// Two menus with IDs 3 and 4, each with one empty item: the rebuild test picks them by
		// these IDs.
		zRecord bar;
		for (int32_t id : {3, 4}) {
			auto* menu = new zRecord();
			menu->SetInt32(kRukMenuId, id);
			menu->AddChild(new zRecord());
			bar.AddChild(menu);
		}
		// Both edges belong to the frame: 10 to 109 is 100 wide and 20 to 69 is 50 high.
		zRect frame(10, 20, 109, 69);
		fWindow = std::make_unique<FakeWindow>(&fManager, bar, frame, zString("Main"), 0x103, nullptr);
		// The ID is set before the sash is installed, so that the sash's entry can be given window
		// ID 1.
		fWindow->SetWindowID(1);
		const int32_t sashID = fManager.SashData()->AddSash();
		fSash = eSash::Factory(fPurse, &*fManager.SashData(), sashID, zRecord());
		auto* ok = new eView(fPurse);
		ok->SetName("ok");
		fSash->CreateHierarchy(ok);
		fWindow->InstallSash(fSash);
	}
	~eWindowFixture() override
	{
		// The maker is shared by the whole program, so it is taken back here or the next test
		// would start with a fake bar.
		eOSMenuBar::SetMaker(nullptr);
		fWindow->Close();
	}

	Strings fLog;
	eFakePlatformHooks fHooks{fLog};
	Strings fMenuLog;
	ePurse fPurse;
	// Declared before the window and therefore destroyed after it, as is the purse.
	FakeManager fManager{fPurse};
	std::unique_ptr<FakeWindow> fWindow;
	eSash* fSash = nullptr;  // owned by the window
};

}  // namespace

TEST_F(eWindowFixture, ScriptingFace)
{
	zString out;
	EXPECT_EQ(fWindow->Hiero_Get(&out, "width"), 0);
	EXPECT_STREQ(out.String(), "100");
	EXPECT_EQ(fWindow->Hiero_Get(&out, "height"), 0);
	EXPECT_STREQ(out.String(), "50");
	EXPECT_EQ(fWindow->Hiero_Get(&out, "depth"), -1);

	// Setting a property answers with the old value, so out holds "Main" and not "New".
	EXPECT_EQ(fWindow->Hiero_Set(&out, "title", "New"), 0);
	EXPECT_STREQ(out.String(), "Main");
	EXPECT_EQ(fWindow->Hiero_Set(&out, "width", "30"), 0);
	// A new width keeps the left edge and moves the right one: 10 + 30 - 1 = 39.
	EXPECT_EQ(fWindow->fResizedTo, zRect(10, 20, 39, 69));

	// Both spellings, a tag with a command attribute and the bare name, must reach the manager as
	// cmd_close. The answer is -1 even though the command was run.
	EXPECT_EQ(fWindow->Hiero_Set(&out, "execute", "<x command='cmd_close'/>"), -1);
	EXPECT_EQ(fWindow->Hiero_Set(&out, "execute", "cmd_close"), -1);
	EXPECT_EQ(fManager.fCommands_run, Strings({"cmd_close", "cmd_close"}));

	eView* view = nullptr;
	EXPECT_EQ(fWindow->Hiero_FindView(&view, "ok"), 0);
	EXPECT_EQ(view, fWindow->RootView()->ChildView(0));
	EXPECT_EQ(fWindow->Hiero_FindView(&view, "nobody"), -1);
}

TEST_F(eWindowFixture, SashKnowsItsWindow)
{
	int32_t id = 0;
	fManager.SashData()->GetWindowID(fSash->SashID(), &id);
	EXPECT_EQ(id, 1);
	EXPECT_STREQ(fSash->GetTitle().String(), "Main");
	// True from the menu description alone: Menu_Create has not run in this test.
	EXPECT_TRUE(fWindow->MenuBar_Exists());
}

TEST_F(eWindowFixture, MenusAndKeymap)
{
	zRecord keymap;
	auto* key = new zRecord();
	key->SetCString("linux", "c-K");
	key->SetCString(kRukCommand, "cmd_key");
	keymap.AddChild(key);
	fWindow->Keymap_Set(keymap);
	zRecord copy;
	// Before Menu_Create there is no platform menu bar to take the keymap, so it cannot be read
	// back. The same call succeeds further down, once the bar exists.
	EXPECT_EQ(fWindow->Keymap_Get(copy), -1);

	eOSMenuBar::SetMaker([](const eOSData&) -> eOSMenuBar* { return new FakeMenuBar(); });
	fWindow->Menu_Create();
	EXPECT_EQ(fMenuLog, Strings({"build", "install"}));
	fMenuLog.clear();
	// 0 rebuilds each menu in the order of the bar.
	fWindow->Menu_Rebuild(0);
	EXPECT_EQ(fMenuLog, Strings({"rebuild 3", "rebuild 4"}));
	fMenuLog.clear();
	fWindow->Menu_Rebuild(4);
	// No menu has ID 9, so the call passes without a rebuild and only menu 4 is logged.
	fWindow->Menu_Rebuild(9);
	EXPECT_EQ(fMenuLog, Strings({"rebuild 4"}));

	fWindow->Keymap_Set(keymap);
	EXPECT_EQ(fWindow->Keymap_Get(copy), 0);
	zString command;
	int32_t parsedKey = 0;
	int32_t modifiers = 0;
	// Parsing the same string gives the modifiers to look up; the parsed key itself is not needed.
	ASSERT_EQ(eKeyBoard::ParseHotkeyString("c-K", &parsedKey, &modifiers), 0);
	// The lower-case "k" matches the hotkey written "c-K". Key and modifiers must both fit: the
	// two lookups below each change one of them and fail.
	EXPECT_EQ(fWindow->Keymap_NonMenuCommandForKey("k", modifiers, command), 0);
	EXPECT_STREQ(command.String(), "cmd_key");
	EXPECT_EQ(fWindow->Keymap_NonMenuCommandForKey("k", 0, command), -1);
	EXPECT_EQ(fWindow->Keymap_NonMenuCommandForKey("j", modifiers, command), -1);
}

TEST_F(eWindowFixture, LockDepthStaysExactUnderReaders)
{
	// 8 threads take and release the lock 500 times each. If one of those 4000 pairs were
	// miscounted, the depth would not come back to 0.
	constexpr int kThreads = 8;
	constexpr int kRounds = 500;
	zTestCounter done;
	std::vector<std::thread> readers;
	for (int t = 0; t < kThreads; t++) {
		readers.emplace_back([&] {
			for (int i = 0; i < kRounds; i++) {
				fWindow->GUI_LockRead();
				fWindow->GUI_UnlockRead();
			}
			done.Add();
		});
	}
	done.WaitFor(kThreads, "readers");
	for (std::thread& reader : readers)
		reader.join();
	EXPECT_EQ(fWindow->LockDepth(), 0);

	auto* glass = new eLogGlass(fPurse, "A", fLog);
	fWindow->EmbedGlass(glass);
	// A lock taken through the glass counts in the window's own depth, which is what Close looks
	// at.
	glass->LockWrite();
	EXPECT_EQ(fWindow->LockDepth(), 1);
	// A locked window refuses to close and stays fully usable, so the caller has to try again
	// after the unlock.
	EXPECT_EQ(fWindow->Close(), -1);
	EXPECT_FALSE(fWindow->IsClosed());
	glass->UnlockWrite();
	// The fixture's destructor closes the window once more, so a second Close has to be harmless.
	// After this one the window has let its sash go, and fSash must no longer be used.
	EXPECT_EQ(fWindow->Close(), 0);
	EXPECT_TRUE(fWindow->IsClosed());
	EXPECT_EQ(fWindow->Sash(), nullptr);
}

namespace {

// A glass that adds to the tip of the view it is asked about.
class TipGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool TooltipForView(eView& view, zString& text, zRect&, zPoint& point) override
	{
		// Keeps the point as the glass receives it, to check which coordinates it is in.
		fPoint = point;
		text = (std::string(view.Name()) + " tip").c_str();
		return true;
	}
	zPoint fPoint;
};

}  // namespace

TEST_F(eWindowFixture, TooltipForPointAsksTheGlassesWithTheViewsFrame)
{
	// The layout is changed under the window's write lock. The view "ok" gets the area from (0, 0)
	// to (99, 49), so that the point (30, 20) falls inside it.
	fWindow->LockWrite();
	fWindow->RootView()->ChildView(0)->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->SetVisibility(true);
	fWindow->UnlockWrite();
	auto* glass = new TipGlass(fPurse);
	fWindow->EmbedGlass(glass);

	zPoint point(30, 20);
	zString text;
	zRect rect;
	ASSERT_TRUE(fWindow->TooltipForPoint(point, text, rect));
	EXPECT_STREQ(text.String(), "ok tip");
	EXPECT_EQ(rect, fWindow->RootView()->ChildView(0)->Frame());
	// The glass gets the point relative to the view, not to the window.
	EXPECT_EQ(glass->fPoint.x, 30 - rect.left);

	zPoint outside(500, 500);
	EXPECT_FALSE(fWindow->TooltipForPoint(outside, text, rect));
	// Neither the search that found a view nor the one that found none may leave a lock behind.
	EXPECT_EQ(fWindow->LockDepth(), 0);
}
