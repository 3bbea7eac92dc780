#pragma once
#include <cstdint>

#include "eOSData.h"
#include "zString.h"

struct ePurse;

// What a glass asks a window-modal alert or text request: the question's
// identifier (handed back with the answer), the texts and up to three
// buttons (answers 1, 2, 4), the show-again check box, the preset text.
struct eDialogOptions {
	int32_t question = 0;
	zString message;
	zString explanation;
	zString buttons[3];
	bool showAgainBox = false;
	zString text;
};

// One window-modal dialog of a sash's queue. Counted; the queue entry
// holds the lasting reference. The dialog posts its answer as a 'DlgW'
// record to the observer ID it was made with.
class eWindowDialog {
public:
	static constexpr uint32_t kAlert = 'wAlt';
	static constexpr uint32_t kRequest = 'wReq';

	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual int32_t DialogID() const = 0;
	virtual uint32_t DialogType() const = 0;
	virtual void Configure(uint32_t type, const char* iconName, const eDialogOptions& options) = 0;
	virtual void Start() = 0;
	virtual void Finished() = 0;

protected:
	virtual ~eWindowDialog() = default;
};

// The platform layer's dialog maker: purse, window ID, the window's
// platform data, the sash's observer ID. Null when it cannot make one.
using eWindowDialogFactory = eWindowDialog* (*)(ePurse& purse, int32_t windowID, const eOSData& data,
	int32_t observerID);
