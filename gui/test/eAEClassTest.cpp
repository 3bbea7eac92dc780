/*
 * Checks how scripting selections become list positions, how a border name grows a rectangle, and
 * how tokens lead back to live windows and views. The first three tests call static functions or
 * the default class manager directly, with no application. The others run inside Scripted, which
 * starts the fixture's application, sets an rpc, runs the remote-access events and then hands over
 * the default class manager. There a test builds an object specifier, resolves it to a token
 * through eAEManager, or stores a token by hand, and passes it to the class manager. Failures come
 * back as numeric codes, with -1728 for an object that is not found.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "eAEClass.h"
#include "eAEClass_RukProxy.h"
#include "eAEClass_View.h"
#include "eAEClass_Window.h"
#include "eAppTestKit.h"
#include "eHiero_RemoteAccess_ae.h"
#include "eView.h"

namespace {

eAEDesc Long(int32_t value)
{
	eAEDesc desc;
	desc.SetInt32(value);
	return desc;
}

eAEDesc Code(uint32_t type, uint32_t code)
{
	eAEDesc desc;
	desc.SetTypeCode(type, code);
	return desc;
}

eAEDesc Text(const char* text)
{
	eAEDesc desc;
	desc.CreateString(text, -1);
	return desc;
}

// The status is dropped, so a descriptor that does not read as text shows up only as a failed
// comparison.
std::string TextOf(const eAEDesc& desc)
{
	zString text;
	desc.GetString(&text);
	return text.String();
}

// A file that cannot be opened reads as an empty string, so a comparison with the old contents
// also fails when the file was deleted.
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream all;
	all << in.rdbuf();
	return all.str();
}

class AnyRPC : public eRPC {};

// The window and view classes over the test application's window manager,
// as the remote-access events set them up when an rpc is given.
class eAEClassFixture : public eAppFixture {
protected:
	// The rpc must be set first, because Run is given the one the manager holds. A failed ASSERT
	// in the body leaves only the body, so the application still goes through the rest of its
	// start-up.
	void Scripted(const std::function<void(eAEClassManager&)>& body)
	{
		Scenario([&] {
			Manager().SetRPC(new AnyRPC);
			eHiero_RemoteAccess_ae remote;
			remote.Run(&Manager(), Manager().GetRPC());
			body(*eAEClassManager::Default(false));
		});
	}
	// Indexes count from 1, and the empty container stands for the application itself.
	static eAEDesc Window(int32_t index)
	{
		return eAEDesc::ObjectSpecifier('cwin', 'indx', Long(index), eAEDesc());
	}
	// The key data of a property is its code wrapped as a type code, not as text.
	static eAEDesc Property(uint32_t property, const eAEDesc& of)
	{
		return eAEDesc::ObjectSpecifier('prop', 'prop', Code(eAEDesc::kTypeCode, property), of);
	}
	static eAEDesc ViewNamed(const char* name, const eAEDesc& of)
	{
		return eAEDesc::ObjectSpecifier('cobj', 'name', Text(name), of);
	}
};

}  // namespace

TEST(eAEClassTest, PositionsFromSelectionData)
{
	// Scripting positions count from 1 and results from 0, so text "2" gives 1. Index 0 is taken
	// as the first item and -1 as the last, but -2 is refused. The middle is count / 2: 2 of 4
	// items, 0 of 1. "last" of an empty list succeeds with -1, while "any" of an empty list is an
	// error, so a caller must expect -1 along with a status of 0.
	struct Case {
		const char* what;
		eAEDesc key;
		int32_t count;
		int32_t err;
		int32_t index;
	} cases[] = {
		{"first of 3", Code(eAEDesc::kAbsoluteOrdinal, 'firs'), 3, 0, 0},
		{"last of 3", Code(eAEDesc::kAbsoluteOrdinal, 'last'), 3, 0, 2},
		{"middle of 4", Code(eAEDesc::kAbsoluteOrdinal, 'midd'), 4, 0, 2},
		{"middle of 1", Code(eAEDesc::kAbsoluteOrdinal, 'midd'), 1, 0, 0},
		{"last of none", Code(eAEDesc::kAbsoluteOrdinal, 'last'), 0, 0, -1},
		{"any of none", Code(eAEDesc::kAbsoluteOrdinal, 'any '), 0, -1728, 0},
		{"unknown ordinal", Code(eAEDesc::kAbsoluteOrdinal, 'next'), 3, -10001, 0},
		{"index 1", Long(1), 3, 0, 0},
		{"index 0", Long(0), 3, 0, 0},
		{"index -1 of 3", Long(-1), 3, 0, 2},
		{"index 3 of 3", Long(3), 3, 0, 2},
		{"index 4 of 3", Long(4), 3, -1728, 0},
		{"index -2", Long(-2), 3, -1728, 0},
		{"index as text", Text("2"), 3, 0, 1},
		{"not an index", Text("two"), 3, -1700, 0},
	};
	for (const Case& c : cases) {
		// 99 matches no expected position, so a success that forgets to write the index fails. On
		// an error the index is not compared.
		int32_t index = 99;
		EXPECT_EQ(eAEClass::PositionFromSelectionData(c.key, c.count, index, nullptr), c.err) << c.what;
		if (c.err == 0) {
			EXPECT_EQ(index, c.index) << c.what;
		}
	}
	bool all = false;
	// Starting at 5 shows that "all" writes 0 to the index as well as setting the flag.
	int32_t index = 5;
	EXPECT_EQ(eAEClass::PositionFromSelectionData(Code(eAEDesc::kAbsoluteOrdinal, 'all '), 3, index, &all), 0);
	EXPECT_TRUE(all);
	EXPECT_EQ(index, 0);
	// One draw could land in range by luck, so the pick is repeated.
	for (int i = 0; i < 20; i++) {
		EXPECT_EQ(eAEClass::PositionFromSelectionData(Code(eAEDesc::kAbsoluteOrdinal, 'any '), 3, index, &all), 0);
		EXPECT_TRUE(index >= 0 && index < 3);
	}
}

TEST(eAEClassTest, SnapshotBorders)
{
	// Four numbers push out left, top, right and bottom: 2,3,4,5 turns 10,20,110,220 into
	// 8,17,114,225. A single number goes to all four sides, and missing ones count as 0. The named
	// borders move only the top, kWindowRect by 22 from 20 to -2, and are the ones that set the
	// whole flag. Unknown text leaves the frame as it is. In the last row 10 - 2147483647 still
	// fits, but 110 + 2147483647 does not and stops at INT32_MAX.
	const zRect frame(10, 20, 110, 220);
	struct Case {
		const char* border;
		zRect covers;
		bool whole;
	} cases[] = {
		{"2,3,4,5", zRect(8, 17, 114, 225), false},
		{"kWindowRect", zRect(10, -2, 110, 220), true},
		{"kWindowMenuBarRect", zRect(10, -57, 110, 220), true},
		{"kToolWindowRect", zRect(10, 4, 110, 220), true},
		{"6", zRect(4, 14, 116, 226), false},
		{"nothing", frame, false},
		{"2,3", zRect(8, 17, 110, 220), false},
		{"2147483647,0,2147483647,0", zRect(INT32_MIN + 11, 20, INT32_MAX, 220), false},
	};
	for (const Case& c : cases) {
		zRect out;
		// Starts as the opposite of the expected flag, so the call has to write it.
		bool whole = !c.whole;
		eAEClass_RukProxy::SnapshotRect(frame, c.border, &out, &whole);
		EXPECT_EQ(out, c.covers) << c.border;
		EXPECT_EQ(whole, c.whole) << c.border;
	}
}

TEST(eAEClassTest, DestroyingTheDefaultManagerLeavesANewEmptyOne)
{
	// Claims every class id, so nothing about the id asked for could keep it from being found if
	// it outlived the reset.
	class Any : public eAEClass {
	public:
		bool HandlesClassID(uint32_t) override { return true; }
		int32_t GetData(const eAEDesc&, const eAEDesc&, eAEDesc&) override { return 0; }
		int32_t SetData(eAEDesc&, const eAEDesc&) override { return 0; }
		int32_t Save(eAEDesc&, const eAEDesc&) override { return 0; }
		int32_t Close(eAEDesc&, const eAEDesc&) override { return 0; }
		int32_t Exists(const eAEDesc&, eAEDesc&) override { return 0; }
	};
	AnyRPC rpc;
	eAEClassManager* manager = eAEClassManager::Default(false);
	manager->AddClass(new Any);
	EXPECT_EQ(manager->GetRukProxy(nullptr, &rpc), nullptr) << "no adapter without an application";
	// Passing true destroys the manager and returns null. The old pointer is dead from here on,
	// which is why it is fetched again with false, and that call makes a new one.
	EXPECT_EQ(eAEClassManager::Default(true), nullptr);
	manager = eAEClassManager::Default(false);
	EXPECT_EQ(manager->ClassCount(), 0);
	EXPECT_EQ(manager->RukProxy(), nullptr);
	int32_t count = 0;
	eAEDesc token = Long(1);
	EXPECT_EQ(manager->Count(token, 'cwin', &count), -1728);
	// Leaves no manager behind for the tests that follow in this process.
	eAEClassManager::Default(true);
}

TEST_F(eAEClassFixture, WindowTokensNameWindowsByIdAndAListGetsWhatItCan)
{
	Scripted([&](eAEClassManager& manager) {
		eWindow* first = Open("doc");
		eWindow* second = Open("plain");
		ASSERT_NE(second, nullptr);
		eAEDesc token;
		ASSERT_EQ(eAEManager::AEResolve(Property('pnam', Window(1)), token), 0);
		eAEDesc result;
		ASSERT_EQ(manager.GetData(Window(1), token, result), 0);
		// The window is described with the title "Report", which the fixture's language file
		// translates to "Quarterly".
		EXPECT_EQ(TextOf(result), "Quarterly");
		ASSERT_EQ(manager.SetData(token, Text("Renamed")), 0);
		zString title;
		first->WindowTitle(&title);
		EXPECT_STREQ(title.String(), "Renamed");
		// A null descriptor cannot be read as text, so the title is refused.
		EXPECT_EQ(manager.SetData(token, eAEDesc()), -1700);

		// Two window tokens, the second for a window closed meanwhile.
		eAEDesc pair;
		// Index 0 appends. PutDesc keeps a copy, which lets the same token variable be filled
		// again for the second window.
		pair.CreateList();
		eAEWindowToken{first->WindowID(), 'pnam'}.Store(token, eAEWindowToken::kProperty);
		pair.PutDesc(0, token);
		eAEWindowToken{second->WindowID(), 'pnam'}.Store(token, eAEWindowToken::kProperty);
		pair.PutDesc(0, token);
		Manager().CloseWindow(second->WindowID());
		// Closing takes effect through messages, so the queue has to be drained before the second
		// token is stale.
		ASSERT_TRUE(DrainUntil([&] { return Manager().WindowCount() == 1; }));
		// One bad token makes the whole call report -1728, yet the result still lists the values
		// that could be read, here one of two.
		EXPECT_EQ(manager.GetData(eAEDesc(), pair, result), -1728);
		ASSERT_TRUE(result.IsList());
		ASSERT_EQ(result.Count(), 1);
		first->WindowTitle(&title);
		EXPECT_EQ(TextOf(*result.ItemAt(0)), title.String());
		// Exists treats a missing window as an answer, not an error: status 0 and one boolean for
		// each token.
		EXPECT_EQ(manager.Exists(pair, result), 0);
		bool exists = true;
		result.ItemAt(1)->GetBoolean(&exists);
		EXPECT_FALSE(exists);

		// A token of the wrong size, or of an id never given, names nothing.
		eAEDesc forged;
		// Eleven digits and the terminating zero make the 12 bytes, so the read stays inside the
		// literal.
		forged.CreateDesc(eAEWindowToken::kWindow, "12345678901", 12);
		EXPECT_EQ(manager.GetData(eAEDesc(), forged, result), -1728);
		eAEWindowToken{first->WindowID() + 1000, 0}.Store(forged, eAEWindowToken::kWindow);
		EXPECT_EQ(manager.Close(forged, eAEDesc()), -1728);
	});
}

TEST_F(eAEClassFixture, ViewTokensFindViewsByRecordIdAndGuardTheRootsRequests)
{
	Scripted([&](eAEClassManager& manager) {
		eWindow* window = Open("doc");
		ASSERT_NE(window, nullptr);
		eAEDesc token;
		const eAEDesc ok = ViewNamed("ok", Window(1));
		// An 'rdat' specifier names a field of the view's record, here "label" of the view "ok".
		ASSERT_EQ(eAEManager::AEResolve(eAEDesc::ObjectSpecifier('rdat', 'name', Text("label"), ok), token), 0);
		ASSERT_EQ(manager.SetData(token, Text("Fine")), 0);
		eAEDesc result;
		ASSERT_EQ(manager.GetData(eAEDesc(), token, result), 0);
		EXPECT_EQ(TextOf(result), "Fine");
		// Reads the live view and not the token, to prove that the value reached the view's
		// record.
		EXPECT_STREQ(window->Sash()->ViewFindByName("ok")->AsCString("label", ""), "Fine");
		ASSERT_EQ(eAEManager::AEResolve(Property('pnam', ok), token), 0);
		ASSERT_EQ(manager.GetData(eAEDesc(), token, result), 0);
		EXPECT_EQ(TextOf(result), "ok");

		EXPECT_EQ(eAEManager::AEResolve(ViewNamed("missing", Window(1)), token), -10001);
		const std::string longName(64, 'n');
		EXPECT_EQ(eAEManager::AEResolve(eAEDesc::ObjectSpecifier('rdat', 'name', Text(longName.c_str()), ok), token),
			-10001)
			<< "a name that does not fit is refused, not cut";

		// The root view's window requests are the framework's own.
		eAEViewToken root;
		root.windowID = window->WindowID();
		root.viewID = window->RootView()->RecordID();
		root.property = 'rukP';
		for (const char* name : {"snapshot", "filename", "resize_by", "min_max"}) {
			// Fills the token by hand, as a caller could that never went through the accessors.
			// The size bound keeps the name inside its array.
			std::snprintf(root.name, sizeof root.name, "%s", name);
			root.Store(token, eAEViewToken::kProperty);
			EXPECT_EQ(manager.SetData(token, Text("/tmp/x.png")), eAEClass_RukProxy::kErrNotModifiable) << name;
		}
		// The refusal must come before the write: no snapshot field may be left in the root's
		// record.
		EXPECT_FALSE(window->RootView()->ExistsID(kRukSnapshot));

		// A view gone from its window's table is no longer found.
		eAEViewToken gone;
		gone.windowID = window->WindowID();
		gone.viewID = 0x7ffffff0;
		gone.Store(token, eAEViewToken::kView);
		EXPECT_EQ(manager.GetData(eAEDesc(), token, result), -1728);
	});
}

TEST_F(eAEClassFixture, ASnapshotOnlyWritesFilesThatDoNotExistYet)
{
	Scripted([&](eAEClassManager& manager) {
		eWindow* window = Open("doc");
		ASSERT_NE(window, nullptr);
		eView* ok = window->Sash()->ViewFindByName("ok");
		eAEClass_RukProxy& proxy = *manager.RukProxy();
		fFolder.Write("taken.png", "keep me");
		fFolder.Write("other.jpg", "keep me too");
		EXPECT_EQ(proxy.View_Snapshot(*window, *ok, "2", (fFolder / "taken.png").c_str()), -48);
		// Only other.jpg exists, yet other.png is refused: a snapshot needs the .jpg of the same
		// base name to be free too.
		EXPECT_EQ(proxy.View_Snapshot(*window, *ok, "2", (fFolder / "other.png").c_str()), -48);
		EXPECT_FALSE(std::ifstream(fFolder / "other.png").good()) << "the capture reserved is given back";
		// A relative path is refused with a different code, -43, from that of a file already
		// there.
		EXPECT_EQ(proxy.View_Snapshot(*window, *ok, "2", "relative.png"), -43);
		EXPECT_EQ(ReadFile(fFolder / "taken.png"), "keep me");
		EXPECT_EQ(ReadFile(fFolder / "other.jpg"), "keep me too");

		// Under the view's lock, as the 'Snap' event asks: the request then
		// goes out as one notice.
		const std::string fresh = fFolder / "fresh.png";
		// The calling thread already holds the view's write lock here, so View_Snapshot must
		// return without waiting on work that needs it.
		ok->GUI_LockWrite();
		EXPECT_EQ(proxy.View_Snapshot(*window, *ok, "kWindowRect", fresh.c_str()), 0);
		ok->GUI_UnlockWrite();
		auto& log = static_cast<eWindowManager_fake&>(Manager()).fLog;
		// Looks at the last log line only, and checks the size first because back() needs a line
		// to return.
		ASSERT_TRUE(DrainUntil([&] { return !log.empty() && log.back().find(" snapshot ") != std::string::npos; }));
		EXPECT_NE(log.back().find(fresh + " window"), std::string::npos) << log.back();
	});
}
