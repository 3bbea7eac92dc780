/*
 * Checks a window part that lists capture devices with a box each and stores the cleared ones as a
 * preference group. Device descriptions come from fake molds and earlier exclusions from the app's
 * group; the two meet in the rows of a fake grid's data source. Tests change boxes through that
 * source, press a command, and then read the stored group and the window's record. The box is the
 * reverse of what is stored: a set box means the device is absent from the group.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bFakeApp.h"
#include "bKeys.h"
#include "bTestFakes.h"
#include "eRecordDataSource.h"
#include "eRukVocabulary.h"
#include "ewGridInterfaces.h"
#include "qoExcludeDevicesGlass.h"
#include "qomTestKit.h"
#include "roMoldRegistry.h"

namespace {

// A list grid: keeps the source it is given.
class FakeGrid : public eView, public ewGridList_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ewGridList_XI") != 0)
			return eView::QueryInterface(name, out);
		// The caller receives a counted reference. The cast matters because the grid interface is
		// a second base, whose address differs from that of the object.
		AddRef();
		*out = static_cast<ewGridList_XI*>(this);
		return 0;
	}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SetDataSource(ePurse&, eGridDataSource* source) override
	{
		// A source of another type becomes null here; the first test asserts against that before
		// it reads rows.
		fSource = dynamic_cast<eRecordDataSource*>(source);
		return 0;
	}
	int32_t Reload() override { return ++fReloads; }

	int32_t fRefs = 0;
	int32_t fReloads = 0;
	eRecordDataSource* fSource = nullptr;
};

eView* MakeGrid(ePurse& purse, const char*, const zRecord& description)
{
	return new FakeGrid(purse, description);
}

// Preference groups in memory, each store counted.
class GroupsApp : public bFakeApp {
public:
	int32_t GetPrefsGroup(const char* name, zRecord& out) override
	{
		const auto found = fGroups.find(name);
		// An unknown group fails and leaves the output record as it was.
		if (found == fGroups.end())
			return -1;
		out.Copy(found->second, true, false);
		return 0;
	}
	void SetPrefsGroup(const char* name, const zRecord& group) override
	{
		// Emptied first, so a store replaces the whole group and no earlier device stays behind.
		fGroups[name].MakeEmpty();
		fGroups[name].Copy(group, true, false);
		// Counting shows a store even when the content stays the same, and shows that cancelling
		// made none.
		fStores++;
	}
	std::map<std::string, zRecord> fGroups;
	int32_t fStores = 0;
};

// Serves both as a mold's description and as an entry of the stored group; the id doubles as the
// name.
zRecord Device(const char* type, const char* id)
{
	zRecord description;
	description.SetCString(kKeyType, type);
	description.SetCString(kKeyUniqueID, id);
	description.SetCString(kKeyName, id);
	return description;
}

// Three cameras ("cam1" excluded earlier, beside "gone", which is not
// plugged in now), a file description and one without an id.
class qoExcludeDevicesGlassTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		auto* capture = new bFakeMold("capture");
		for (const char* id : {"cam1", "cam2", "cam3"})
			capture->AddDescription(Device("capture", id));
		zRecord anonymous;
		anonymous.SetCString(kKeyType, "capture");
		capture->AddDescription(anonymous);
		auto* files = new bFakeMold("file");
		files->AddDescription(Device("file", "movie"));
		fMolds.AddMold(files);
		fMolds.AddMold(capture);
		fPhoenix.RegisterBuiltInViews();
		// Binds the tag used in the window's markup to the fake grid, so it has to happen before
		// Open builds the window.
		fPhoenix.RegisterView("eGridList", MakeGrid);
		Open({"cam1", "gone"});
	}
	// The window over a group excluding the ids.
	void Open(const std::vector<const char*>& excluded)
	{
		// The old window goes first, then the group is filled, and only then is the new glass
		// embedded, because its boxes reflect the ids in the group.
		fWindow.reset();
		zRecord& group = fApp.fGroups[qoExcludeDevicesGlass::kPrefsGroup];
		group.MakeEmpty();
		for (const char* id : excluded)
			group.AddChild(new zRecord(Device("capture", id)));
		fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix,
			"<eView name=\"top\"><eGridList name=\"device_grid\"/></eView>");
		fWindow->fSash->EmbedGlass(new qoExcludeDevicesGlass(fPurse, &fApp, &fMolds));
		fWindow->Pump();
	}
	void TearDown() override { fWindow.reset(); }

	FakeGrid* Grid() { return fWindow->Find<FakeGrid>("device_grid"); }
	// The rows shown: id and box.
	std::vector<std::string> Rows()
	{
		// Writes each row as its id with "+" for a set box and "-" for a cleared one; a row
		// without the box key also reads as "-".
		zRecord rows;
		Grid()->fSource->GetRecord(&rows);
		std::vector<std::string> out;
		for (const zRecord* row : rows.Children())
			out.push_back(std::string(row->AsCString(kKeyUniqueID, "?")) +
				(row->AsBool(qoExcludeDevicesGlass::kAutoLoad, false) ? "+" : "-"));
		return out;
	}
	void SetBox(int32_t index, bool on)
	{
		// Takes out the whole record, changes one box and puts the record back, so the other rows
		// return as they were read. The index must be that of a row shown.
		zRecord rows;
		Grid()->fSource->GetRecord(&rows);
		rows.Child(uint32_t(index))->SetBool(qoExcludeDevicesGlass::kAutoLoad, on);
		Grid()->fSource->SetRecord(rows);
	}
	std::vector<std::string> Stored()
	{
		std::vector<std::string> ids;
		for (const zRecord* entry : fApp.fGroups[qoExcludeDevicesGlass::kPrefsGroup].Children())
			ids.push_back(entry->AsCString(kKeyUniqueID, "?"));
		return ids;
	}
	bool WindowRecord(zVarID key, std::string* text)
	{
		// The record belongs to the shared table, so its flag and text are taken before the lock
		// is released. Without a record the result is false and the text stays untouched.
		fWindow->fSashData.Table().LockRead();
		const zRecord* record = fWindow->fSashData.Table().GetRecord(fWindow->fSashID);
		const bool set = record != nullptr && record->AsBool(key, false);
		if (record != nullptr && text != nullptr)
			*text = record->AsCString(key, "");
		fWindow->fSashData.Table().UnlockRead();
		return set;
	}
	void Press(const char* command)
	{
		// The command runs under the sash's write lock, and pumping waits until the lock is
		// released.
		fWindow->fSash->LockWrite();
		EXPECT_TRUE(fWindow->fSash->HandleCommand(command));
		fWindow->fSash->UnlockWrite();
		fWindow->Pump();
	}

	GroupsApp fApp;
	roMoldRegistry fMolds;
	ePurse fPurse;
	ePhoenix fPhoenix;
	// Declared last and so destroyed first, before the app, molds and purse that the window and
	// its glass were given.
	std::unique_ptr<qomTestWindow> fWindow;
};

TEST_F(qoExcludeDevicesGlassTest, CapturesAreListedWithTheirBoxes)
{
	ASSERT_NE(Grid()->fSource, nullptr);
	EXPECT_EQ(Rows(), (std::vector<std::string>{"cam1-", "cam2+", "cam3+"}))
		<< "an excluded device is cleared; files and rows without an id are absent";
	EXPECT_EQ(Grid()->fReloads, 1);
}

TEST_F(qoExcludeDevicesGlassTest, CancelStoresAndSendsNothing)
{
	SetBox(1, false);
	Press("cmd_cancel");
	EXPECT_EQ(fApp.fStores, 0);
	EXPECT_EQ(Stored(), (std::vector<std::string>{"cam1", "gone"}));
	std::string command;
	WindowRecord(kRukCommand, &command);
	// Cancelling still closes the window, but the command announcing a change must not be in its
	// record.
	EXPECT_NE(command, qoExcludeDevicesGlass::kChangedCommand);
	EXPECT_TRUE(WindowRecord(kRukTriggerClose, nullptr));
}

TEST_F(qoExcludeDevicesGlassTest, OkayStoresTheClearedBoxesAndKeepsUnpluggedOnes)
{
	const struct {
		const char* name;
		std::vector<bool> boxes;
		// Excluded devices that are not listed come first, then the cleared rows in row order. The
		// group "cam1", "gone" thus becomes "gone", "cam1", "cam3" once cam1 and cam3 are cleared.
		std::vector<std::string> stored;
	} kCases[] = {
		{"cam3 cleared too", {false, true, false}, {"gone", "cam1", "cam3"}},
		{"every box set", {true, true, true}, {"gone"}},
	};
	// Both cases use the same window, so the second starts from the group stored by the first and
	// must drop cam1 and cam3 from it.
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		for (size_t i = 0; i < c.boxes.size(); i++)
			SetBox(int32_t(i), c.boxes[i]);
		// The count carries over between cases, so one press is measured as a difference of
		// exactly one.
		const int32_t stores = fApp.fStores;
		Press("cmd_okay");
		EXPECT_EQ(fApp.fStores, stores + 1);
		EXPECT_EQ(Stored(), c.stored) << "the unplugged camera stays excluded";
		std::string command;
		WindowRecord(kRukCommand, &command);
		EXPECT_EQ(command, qoExcludeDevicesGlass::kChangedCommand);
		EXPECT_TRUE(WindowRecord(kRukTriggerClose, nullptr));
	}
}

TEST_F(qoExcludeDevicesGlassTest, EveryBoxSetGivesAnEmptyGroup)
{
	// Opened again without the unplugged "gone", which would otherwise be kept and leave the group
	// with one entry.
	Open({"cam2"});
	EXPECT_EQ(Rows(), (std::vector<std::string>{"cam1+", "cam2-", "cam3+"}));
	SetBox(1, true);
	Press("cmd_okay");
	EXPECT_EQ(Stored(), std::vector<std::string>{});
}

}  // namespace
