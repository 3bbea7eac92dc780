#pragma once
#include <cstdint>

#include "eDialogOptions.h"
#include "eOSData.h"

struct ePurse;
class eDialogGlass;
class zRecord;

// One window-modal dialog of a sash's queue, as the sash sees it.
// Counted; the queue entry holds the lasting reference. The dialog posts
// its answer as one 'DlgW' record to the observer ID it was made with,
// also when it cannot be shown, so that the queue always moves on.
class eWindowDialog {
public:
	static constexpr uint32_t kAlert = 'wAlt';
	static constexpr uint32_t kRequest = 'wReq';
	static constexpr uint32_t kCustom = 'wCus';
	// An alert that blocks nothing: a window of its own over the one that
	// asks, not modal to it, answered like an alert.
	static constexpr uint32_t kNotice = 'wNot';

	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual int32_t DialogID() const = 0;
	virtual uint32_t DialogType() const = 0;
	// An alert or request: its type, the icon name, a copy of the options.
	virtual void Configure(uint32_t type, const char* iconName, const eDialogOptions& options) = 0;
	// A custom dialog: the question, the icon name, the window and GUI
	// descriptions, the glass that runs it (taken) and a record handed to
	// the new window (copied; may be null).
	virtual void ConfigureCustom(uint32_t which, const char* iconName, const char* windowName,
		const char* guiName, eDialogGlass* glass, const zRecord* record) = 0;
	// Shows the dialog; may return before it is shown.
	virtual void Start() = 0;
	virtual void Finished() = 0;

protected:
	virtual ~eWindowDialog() = default;
};

// The platform layer's dialog maker: purse, window ID, the window's
// platform data, the sash's observer ID. Null when it cannot make one.
using eWindowDialogFactory = eWindowDialog* (*)(ePurse& purse, int32_t windowID, const eOSData& data,
	int32_t observerID);
