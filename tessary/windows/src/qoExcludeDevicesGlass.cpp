/*
 * Lets the operator choose which capture devices to leave out, with one check box per device in a
 * grid. The stored group is read into fExcluded, the registry's capture descriptions become
 * fDevices with a box derived from that group, and fRows hands them to the grid. OK reads the rows
 * back, rebuilds the group and stores it, while Cancel closes without writing. InstallHandlers has
 * to come first, because save() compares the rows with the fExcluded it loaded.
 */
#include "qoExcludeDevicesGlass.h"

#include <cstring>
#include <set>
#include <string>

#include "bAppInterface.h"
#include "bKeys.h"
#include "eRecordDataSource.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "roMoldRegistry.h"

namespace {

constexpr char kExcludeGrid[] = "device_grid";
constexpr char kCapture[] = "capture";

// Every 'runi' the record's children carry.
std::set<std::string> unique_ids(const zRecord& rows)
{
	std::set<std::string> ids;
	for (const zRecord* row : rows.Children())
		ids.insert(row->AsCString(kKeyUniqueID, ""));
	return ids;
}

}  // namespace

qoExcludeDevicesGlass::qoExcludeDevicesGlass(ePurse& purse, bAppInterface* app, roMoldRegistry* registry)
	: eGlass(purse), fApp(app), fRegistry(registry), fRows(std::make_unique<eRecordDataSource>())
{
}

qoExcludeDevicesGlass::~qoExcludeDevicesGlass()
{
	// The grid was given a raw pointer to fRows, so it is detached before the members go. After an
	// earlier RemoveHandlers fGrid is empty and this does nothing.
	RemoveHandlers();
}

void qoExcludeDevicesGlass::InstallHandlers()
{
	fExcluded.MakeEmpty();
	if (fApp != nullptr && fApp->GetPrefsGroup(kPrefsGroup, fExcluded) != 0)
		fExcluded.MakeEmpty();
	LockRead();
	if (eView* grid = ViewFindByName(kExcludeGrid)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridList_XI", &found) == 0 && found != nullptr) {
			fGrid.Reset(static_cast<ewGridList_XI*>(found));
			fGrid->SetDataSource(*Purse(), fRows.get());
		}
	}
	UnlockRead();
	fill_devices();
}

void qoExcludeDevicesGlass::RemoveHandlers()
{
	if (fGrid) {
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
}

// The capture descriptions of every mold, each with its box set unless an
// excluded entry has its 'runi'.
void qoExcludeDevicesGlass::fill_devices()
{
	fDevices.MakeEmpty();
	const std::set<std::string> excluded = unique_ids(fExcluded);
	if (fRegistry != nullptr) {
		std::unique_ptr<roMoldIterator> walk(fRegistry->NewIterator());
		zRecord description;
		while (walk && walk->Next(&description)) {
			const char* type = description.AsCString(kKeyType, nullptr);
			const char* id = description.AsCString(kKeyUniqueID, nullptr);
			if (type != nullptr && id != nullptr && std::strcmp(type, kCapture) == 0) {
				auto* row = new zRecord;
				row->Copy(description, true, false);
				// With only A excluded, A's box is cleared and B's is set.
				row->SetBool(kAutoLoad, excluded.count(id) == 0);
				fDevices.AddChild(row);
			}
			description.MakeEmpty();
		}
		if (walk)
			walk->Finish();
	}
	if (fGrid) {
		fRows->SetRecord(fDevices);
		fGrid->Reload();
	}
}

// The rows with a cleared box become the group, beside the entries of
// devices that are not plugged in now: their choice is not the
// operator's to lose by pressing OK.
void qoExcludeDevicesGlass::save()
{
	zRecord rows;
	// Edits are read from the data source; without a grid, fDevices still has the boxes as they
	// were loaded.
	if (fGrid)
		fRows->GetRecord(&rows);
	else
		rows.Copy(fDevices, true, false);
	const std::set<std::string> listed = unique_ids(rows);
	zRecord group;
	for (const zRecord* old : fExcluded.Children()) {
		// A listed device is decided by its box alone. If the old group is A and C, and the rows
		// are A ticked and B cleared, C is kept, A drops out and B is added below.
		if (listed.count(old->AsCString(kKeyUniqueID, "")) == 0) {
			auto* kept = new zRecord;
			kept->Copy(*old, true, false);
			group.AddChild(kept);
		}
	}
	for (const zRecord* row : rows.Children()) {
		if (!row->AsBool(kAutoLoad, true)) {
			auto* entry = new zRecord;
			entry->Copy(*row, true, false);
			group.AddChild(entry);
		}
	}
	fExcluded.MakeEmpty();
	fExcluded.Copy(group, true, false);
	if (fApp != nullptr)
		fApp->SetPrefsGroup(kPrefsGroup, fExcluded);
	TriggerCommand(kChangedCommand);
}

bool qoExcludeDevicesGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	if (std::strcmp(command, "cmd_okay") == 0) {
		save();
		TriggerCloseWindow();
		return true;
	}
	if (std::strcmp(command, "cmd_cancel") == 0) {
		TriggerCloseWindow();
		return true;
	}
	return false;
}
