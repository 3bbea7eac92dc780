#pragma once
#include <cstdint>
#include <memory>

#include "eGlass.h"
#include "xRef.h"
#include "zRecord.h"

class bAppInterface;
class eRecordDataSource;
class ewGridList_XI;
class roMoldRegistry;

// The device manager: every capture device the engine's molds describe,
// each with a box that says whether it loads by itself ('vDAL'). The
// cleared ones are kept in the preference group "exclude_devices", one
// copy of the device row each, matched by 'runi'. OK stores the group and
// sends "cmd_exclude_devices_changed" in the window; Cancel stores
// nothing. A device excluded earlier but not plugged in now stays
// excluded. Main thread.
class qoExcludeDevicesGlass : public eGlass {
public:
	static constexpr const char* kPrefsGroup = "exclude_devices";
	static constexpr const char* kChangedCommand = "cmd_exclude_devices_changed";
	static constexpr zVarID kAutoLoad = 'vDAL';

	// Both are borrowed and outlive the glass.
	qoExcludeDevicesGlass(ePurse& purse, bAppInterface* app, roMoldRegistry* registry);
	~qoExcludeDevicesGlass() override;

	bool WindowPositionIsPointInPrefs() const override { return true; }
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;

private:
	void fill_devices();
	void save();

	bAppInterface* const fApp;
	roMoldRegistry* const fRegistry;
	xRef<ewGridList_XI> fGrid;
	zRecord fDevices;
	zRecord fExcluded;
	std::unique_ptr<eRecordDataSource> fRows;
};
