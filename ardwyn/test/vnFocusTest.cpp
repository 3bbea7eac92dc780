/*
 * Checks how a focus becomes a rectangle: presets applied to the bounds of a display, the
 * manager's clamp to 2048 pixels a side, and the focus on a window. It also checks the records in
 * which presets, applications and windows travel. Only the last test needs an X server; it starts
 * its own, creates windows over one connection and plays the window manager over another.
 * Rectangles have inclusive edges throughout, so a width of 1024 starting at 0 ends at 1023.
 */
#include "x11TestServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <climits>
#include <cstring>

#include "vnFocusManager.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

// No server answers here: the window focus is simply unavailable.
constexpr const char* kNoServer = ":65000";

TEST(vnFocusManager, StartsWithTheFivePresetsAndTheRegionPresetCurrent)
{
	vnFocusManager manager(kNoServer);
	struct PresetRow { const char* title; uint32_t options; bool hasRect; zRect rect; };
	const PresetRow kExpected[] = {
		{ "Full Screen", 1, false, zRect() },
		{ "Select Screen Region", 4, false, zRect() },
		{ "800x600, Centered", 2, true, zRect(0, 0, 799, 599) },
		{ "320x240, Centered", 2, true, zRect(0, 0, 319, 239) },
		{ "Custom, Centered", 6, false, zRect() },
	};
	const std::vector<vnFocusPreset>& presets = manager.FocusRect()->Presets();
	// Must stop the test on a mismatch, because the loop indexes kExpected by the number of
	// presets.
	ASSERT_EQ(presets.size(), std::size(kExpected));
	for (size_t i = 0; i < presets.size(); ++i) {
		SCOPED_TRACE(kExpected[i].title);
		EXPECT_STREQ(presets[i].title, kExpected[i].title);
		EXPECT_EQ(presets[i].options, kExpected[i].options);
		EXPECT_EQ(presets[i].hasRect, kExpected[i].hasRect);
		EXPECT_EQ(presets[i].rect, kExpected[i].rect);
		EXPECT_NE(presets[i].presetID, 0);
		if (i > 0) {
			EXPECT_NE(presets[i].presetID, presets[i - 1].presetID);
		}
	}
	EXPECT_TRUE(presets[4].IsCustomCentered());
	EXPECT_TRUE(presets[1].IsRegionSelection());
	// The options value 6 includes the bit of the region preset's 4, so testing that bit alone
	// would not tell the two apart.
	EXPECT_FALSE(presets[4].IsRegionSelection());

	const vnFocusPreset& current = manager.FocusRect()->Current();
	EXPECT_STREQ(current.title, "Select Screen Region");
	// The initial preset has the title of the region preset but not its id; 0 belongs to no entry
	// in the list.
	EXPECT_EQ(current.presetID, 0);
	EXPECT_EQ(manager.Focused(), vnFocusManager::kModeRect);
}

struct RectCase {
	const char* name;
	uint32_t options;
	bool hasRect;
	zRect presetRect;
	zRect maximum;
	zRect expected;
};
// Centring halves the space left over: (1440 - 800) / 2 = 320 and (900 - 600) / 2 = 150. On a
// display at an offset its origin is added, as in 1440 + (1280 - 320) / 2 = 1920. A preset wider
// than the display gets a negative start, (1000 - 1200) / 2 = -100. Regions that are inverted or
// one pixel high count as no selection and give the whole display. The last row is 4294967296
// pixels wide, which a 32-bit width could not hold.
const RectCase kRectCases[] = {
	{ "full screen on a second display", 1, true, zRect(5, 5, 50, 50), zRect(1440, 0, 2719, 1023), zRect(1440, 0, 2719, 1023) },
	{ "800x600 centred", 2, true, zRect(0, 0, 799, 599), zRect(0, 0, 1439, 899), zRect(320, 150, 1119, 749) },
	{ "centred on a display at an offset", 2, true, zRect(0, 0, 319, 239), zRect(1440, 100, 2719, 1123), zRect(1920, 492, 2239, 731) },
	{ "region without a rect", 4, false, zRect(), zRect(0, 0, 1023, 767), zRect(0, 0, 1023, 767) },
	{ "region as selected", 4, true, zRect(10, 20, 109, 219), zRect(0, 0, 1023, 767), zRect(10, 20, 109, 219) },
	{ "one pixel high region", 4, true, zRect(10, 20, 109, 20), zRect(0, 0, 1023, 767), zRect(0, 0, 1023, 767) },
	{ "inverted region", 4, true, zRect(100, 20, 10, 219), zRect(0, 0, 1023, 767), zRect(0, 0, 1023, 767) },
	{ "custom centred larger than the display", 6, true, zRect(0, 0, 1199, 99), zRect(0, 0, 999, 599), zRect(-100, 250, 1099, 349) },
	{ "region spanning the whole int32 range", 4, true, zRect(INT32_MIN, 0, INT32_MAX, 10), zRect(0, 0, 99, 99), zRect(INT32_MIN, 0, INT32_MAX, 10) },
};

TEST(vnFocusRect, AppliesThePresetToTheMaximumRect)
{
	for (const RectCase& c : kRectCases) {
		SCOPED_TRACE(c.name);
		vnFocusRect focus;
		vnFocusPreset preset;
		preset.options = c.options;
		if (c.hasRect)
			preset.SetRect(c.presetRect);
		focus.SetCurrent(preset);
		// Set after the preset, so the result has to be worked out from the bounds in force when
		// Rect is called.
		focus.SetMaximumRect(c.maximum);
		// A value that no case expects, so a rectangle left unwritten shows up as a failure.
		zRect rect(7, 7, 7, 7);
		EXPECT_EQ(focus.Rect(rect), 0);
		EXPECT_EQ(rect, c.expected);
	}
}

TEST(vnFocusManager, ClampsEveryFocusTo2048AndRefusesUnknownModes)
{
	struct ModeCase { const char* name; uint32_t mode; zRect maximum; int32_t result; zRect expected; };
	// A clamped edge lies 2047 past the start: 100 + 2047 = 2147 and 50 + 2047 = 2097. In the row
	// at the int32 limit the width is only 11, and adding 2047 to the left edge in 32 bits would
	// overflow.
	const ModeCase kCases[] = {
		{ "small display", vnFocusManager::kModeRect, zRect(0, 0, 1023, 767), 0, zRect(0, 0, 1023, 767) },
		{ "wide display", vnFocusManager::kModeRect, zRect(100, 50, 5099, 3049), 0, zRect(100, 50, 2147, 2097) },
		{ "at the int32 limit", vnFocusManager::kModeRect, zRect(INT32_MAX - 10, 0, INT32_MAX, 4000), 0, zRect(INT32_MAX - 10, 0, INT32_MAX, 2047) },
		{ "unknown mode", 'what', zRect(0, 0, 4999, 99), -1, zRect(0, 0, 2047, 99) },
		{ "window mode without windows", vnFocusManager::kModeWindow, zRect(), -1, zRect(0, 0, 2047, 99) },
	};
	for (const ModeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		vnFocusManager manager(kNoServer);
		vnFocusPreset fullScreen = manager.FocusRect()->Presets()[0];
		manager.FocusRect()->SetCurrent(fullScreen);
		manager.FocusRect()->SetMaximumRect(c.maximum);
		manager.SetFocus(c.mode);
		// When the mode yields nothing, the call returns -1 but still clamps what the caller
		// passed in, so 4999 comes back as 2047.
		zRect rect(0, 0, 4999, 99);
		EXPECT_EQ(manager.Rect(rect), c.result);
		EXPECT_EQ(rect, c.expected);
	}
}

TEST(vnFocusRect, ChangePresetReplacesOnlyTheMatchingId)
{
	vnFocusManager manager(kNoServer);
	vnFocusRect* focus = manager.FocusRect();
	vnFocusPreset region = focus->Presets()[1];
	region.SetRect(zRect(1, 2, 300, 400));
	focus->ChangePreset(region);
	EXPECT_EQ(focus->Presets()[1].rect, zRect(1, 2, 300, 400));

	// Apart from its id and title this is a copy of a real preset. The loop below would find it
	// whether it had replaced an entry or been added as a new one.
	vnFocusPreset stranger = region;
	stranger.presetID = -5;
	stranger.title = "stranger";
	focus->ChangePreset(stranger);
	for (const vnFocusPreset& preset : focus->Presets())
		EXPECT_STRNE(preset.title, "stranger");
}

TEST(vnFocusRect, PresetsTravelAsRecords)
{
	vnFocusManager manager(kNoServer);
	vnFocusRect* focus = manager.FocusRect();
	zRecord list;
	// Must be gone afterwards: Presets clears the record before filling it.
	list.SetInt32("stale", 1);
	focus->Presets(list);
	EXPECT_FALSE(list.ExistsID(zStringID::ID("stale")));
	ASSERT_EQ(list.ChildCount(), 5);
	const zVarID rectID = zStringID::ID("rect");
	for (int32_t i = 0; i < list.ChildCount(); ++i) {
		const zRecord& record = *list.Child(uint32_t(i));
		const vnFocusPreset& preset = focus->Presets()[size_t(i)];
		SCOPED_TRACE(preset.title.String());
		EXPECT_STREQ(record.AsCString("title", ""), preset.title);
		// 99 is the options value of no preset, so a missing field cannot pass as a match.
		EXPECT_EQ(record.AsUInt32("options", 99), preset.options);
		// A preset without a rectangle leaves the field out instead of writing an empty one.
		EXPECT_EQ(record.ExistsID(rectID), preset.hasRect);
		EXPECT_EQ(record.AsInt32("preset_id", 0), preset.presetID);
	}
	EXPECT_EQ(list.Child(2)->AsRect("rect", zRect()), zRect(0, 0, 799, 599));

	// The region selector's edit comes back as a record and lands on its preset.
	zRecord region(*list.Child(1));
	region.SetRect("rect", zRect(10, 20, 409, 319));
	focus->ChangePreset(region);
	EXPECT_EQ(focus->Presets()[1].rect, zRect(10, 20, 409, 319));
	focus->SetCurrent(region);
	focus->SetMaximumRect(zRect(0, 0, 1023, 767));
	zRect rect;
	ASSERT_EQ(focus->Rect(rect), 0);
	EXPECT_EQ(rect, zRect(10, 20, 409, 319));
	zRecord current;
	focus->Current(current);
	// A current preset taken from a record keeps its id, unlike the initial one with id 0.
	EXPECT_EQ(current.AsInt32("preset_id", 0), focus->Presets()[1].presetID);
	EXPECT_EQ(current.AsRect("rect", zRect()), zRect(10, 20, 409, 319));

	// A record without an id matches no preset.
	zRecord anonymous;
	anonymous.SetCString("title", "anonymous");
	focus->ChangePreset(anonymous);
	for (const vnFocusPreset& preset : focus->Presets())
		EXPECT_STRNE(preset.title, "anonymous");
}

TEST(vnFocusWindow, ApplicationAndWindowRecordsKeepTheirValues)
{
	struct AppCase { const char* name; int32_t high; int32_t low; int32_t pid; };
	// The process id travels in two halves. With a high half of 7 the low half is dropped as well,
	// and the pid becomes 0.
	const AppCase kCases[] = {
		{ "a process of this machine", 0, 4321, 4321 },
		{ "a high half names no process here", 7, 4321, 0 },
	};
	for (const AppCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord record;
		record.SetCString("title", "Viewer");
		record.SetCString("id", "viewer");
		record.SetInt32("pid_high", c.high);
		record.SetInt32("pid_low", c.low);
		vnApplicationInfo application = vnApplicationInfo::FromRecord(record);
		EXPECT_STREQ(application.title, "Viewer");
		EXPECT_STREQ(application.id, "viewer");
		EXPECT_EQ(application.pid, c.pid);
		zRecord back;
		application.ToRecord(back);
		// The default of -1 proves that both halves are written, even when they are 0.
		EXPECT_EQ(back.AsInt32("pid_low", -1), c.pid);
		EXPECT_EQ(back.AsInt32("pid_high", -1), 0);
	}

	vnWindowInfo window;
	window.title = "Editor";
	window.windowID = 0x1e00007;
	zRecord record;
	window.ToRecord(record);
	EXPECT_EQ(record.AsInt32("window_id", 0), 0x1e00007);
	vnWindowInfo back = vnWindowInfo::FromRecord(record);
	EXPECT_STREQ(back.title, "Editor");
	EXPECT_EQ(back.windowID, 0x1e00007u);
}

// The test plays the window manager: it keeps the client list on the root.
TEST(vnFocusWindow, ListsTitledWindowsAndFocusesAClampedWindowRect)
{
	X11_REQUIRE_XVFB();
	x11TestServer server;
	// Wide enough to hold the 3000 pixel window, which has to exceed the clamp of 2048.
	ASSERT_TRUE(server.Start(3200, 600));
	x11TestDisplay manager = x11OpenTestDisplay(server);
	x11TestDisplay apps = x11OpenTestDisplay(server);
	ASSERT_TRUE(manager && apps);
	Window root = DefaultRootWindow(manager.get());

	struct WinRow { const char* title; int x; int width; };
	// The three rows show which titles count: the window titled with one space is left out of the
	// list, the one with two spaces is kept.
	const WinRow kWindows[] = { { "Wide", 100, 3000 }, { " ", 0, 50 }, { "  ", 0, 60 } };
	std::vector<long> clients;
	for (const WinRow& row : kWindows) {
		Window window = XCreateSimpleWindow(apps.get(), root, row.x, 10, unsigned(row.width), 100, 0, 0, 0);
		x11SetTestText(apps.get(), window, XA_WM_NAME, row.title);
		// WM_CLASS holds two strings, each ended by a zero byte. The length of 14 is given because
		// the text would otherwise stop at the first zero.
		x11SetTestText(apps.get(), window, XA_WM_CLASS, std::string("viewer\0Viewer\0", 14));
		x11SetTestProperty(apps.get(), window, "_NET_WM_PID", XA_CARDINAL, {777});
		XMapWindow(apps.get(), window);
		clients.push_back(long(window));
	}
	// Makes the server process the window requests of this connection before the other one
	// publishes the window ids.
	XSync(apps.get(), False);
	// Window managers announce themselves with a small window: the root names it, and it names
	// itself in the same property.
	Window check = XCreateSimpleWindow(manager.get(), root, 0, 0, 1, 1, 0, 0, 0);
	x11SetTestProperty(manager.get(), check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(check)});
	x11SetTestProperty(manager.get(), root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {long(check)});
	x11SetTestProperty(manager.get(), root, "_NET_CLIENT_LIST", XA_WINDOW, clients);
	// The focus manager below uses the server too, so the properties must have arrived before it
	// looks for them.
	XSync(manager.get(), False);

	vnFocusManager focus(server.Name());
	ASSERT_TRUE(focus.CanFocusOn(vnFocusManager::kModeWindow));
	std::vector<vnApplicationInfo> applications;
	focus.FocusWindow()->Applications(&applications);
	// The three windows share a class and a process id, so they form one application.
	ASSERT_EQ(applications.size(), 1u);
	EXPECT_STREQ(applications[0].title, "Viewer");
	EXPECT_EQ(applications[0].pid, 777);

	std::vector<vnWindowInfo> windows;
	EXPECT_EQ(focus.FocusWindow()->WindowsForApplication(applications[0], &windows), 0);
	ASSERT_EQ(windows.size(), 2u);
	EXPECT_STREQ(windows[0].title, "Wide");
	EXPECT_STREQ(windows[1].title, "  ");

	// The record forms the menus exchange lead to the same window.
	zRecord applicationList;
	zRecord windowList;
	focus.FocusWindow()->Applications(applicationList);
	ASSERT_EQ(applicationList.ChildCount(), 1);
	// Refers into applicationList, which must stay unchanged while viewer is in use.
	const zRecord& viewer = *applicationList.Child(0);
	EXPECT_STREQ(viewer.AsCString("title", ""), "Viewer");
	EXPECT_EQ(viewer.AsInt32("pid_high", -1), 0);
	EXPECT_EQ(viewer.AsInt32("pid_low", 0), 777);
	EXPECT_EQ(focus.FocusWindow()->WindowsForApplication(viewer, windowList), 0);
	ASSERT_EQ(windowList.ChildCount(), 2);
	EXPECT_STREQ(windowList.Child(0)->AsCString("title", ""), "Wide");
	EXPECT_EQ(uint32_t(windowList.Child(0)->AsInt32("window_id", 0)), windows[0].windowID);

	focus.FocusWindow()->FocusOnWindow(viewer, *windowList.Child(0));
	vnApplicationInfo focusedApplication;
	vnWindowInfo focusedWindow;
	focus.FocusWindow()->GetFocus(&focusedApplication, &focusedWindow);
	EXPECT_TRUE(focusedApplication == applications[0]);
	EXPECT_EQ(focusedWindow.windowID, windows[0].windowID);
	focus.SetFocus(vnFocusManager::kModeWindow);
	zRect rect;
	ASSERT_EQ(focus.Rect(rect), 0);
	// The window spans 100 to 3099, and the clamp cuts it at 100 + 2047 = 2147. Its 100 rows from
	// 10 end at 109.
	EXPECT_EQ(rect, zRect(100, 10, 2147, 109));

	XDestroyWindow(apps.get(), Window(windows[0].windowID));
	XSync(apps.get(), False);
	// A closed window is reported as a failure here; keeping the last rectangle is the work of
	// vnConfigurableSnapshot.
	EXPECT_LT(focus.Rect(rect), 0);
}

}  // namespace
