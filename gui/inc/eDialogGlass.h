#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "eDialog.h"
#include "eGlass.h"
#include "zString.h"

// The base of every glass that runs a dialog window. When the window
// closes, RemoveHandlers builds the result record (BuildResultRecord); when
// the window's sash deletes the glass, the glass marks the dialog done and
// posts the record to its answer observer, which takes it. A custom
// dialog's glass derives from this one and adds its own variables to the
// record.
class eDialogGlass : public eGlass {
public:
	eDialogGlass(ePurse& purse, int32_t observerID);
	~eDialogGlass() override;

	void SetDialogInfo(uint32_t which, int32_t dialogID);
	void SetDoneSignal(std::shared_ptr<eDialogAnswer> answer);
	void SignalDialogAsDone();
	void RemoveHandlers() override;
	// A new 'DlgW' record; the base answers button 0, no text, unchecked.
	virtual zRecord* BuildResultRecord();

protected:
	int32_t DialogID() const { return fDialogID; }
	uint32_t Which() const { return fWhich; }

private:
	const int32_t fObserverID;  // 0: the result is dropped
	int32_t fDialogID = 0;
	uint32_t fWhich = 0;
	std::shared_ptr<eDialogAnswer> fDone;
	std::unique_ptr<zRecord> fResult;  // from the window's close until the glass goes
};

// The framework's glass for window-modal alerts and text requests built
// from "gui_alert" or "gui_request": it fills the views from the options,
// turns the buttons' commands into answers 1, 2 and 4, and answers with
// the chosen button, the typed text and the show-again box.
//
// Commands arrive on the dialog window's handler thread, the close on
// the main thread: the answer fields are guarded by fLock.
class eSimpleDialogGlass : public eDialogGlass {
public:
	// The chosen button starts as the one the answer holds: what a window
	// closed without a button answers.
	eSimpleDialogGlass(ePurse& purse, int32_t observerID, std::shared_ptr<eDialogAnswer> answer);

	// Shows, hides and titles the views from the options, under the view
	// lock; a view that is missing is skipped.
	void SetupGUI(const eDialogOptions& options, const char* iconName, uint32_t type);
	void InstallHandlers() override {}
	bool HandleCommand(const char* command) override;
	zRecord* BuildResultRecord() override;

private:
	void finish(int32_t button);
	eView* find_view(const char* name);  // null before the glass is embedded
	int32_t cancel_button();
	int32_t default_button();

	const std::shared_ptr<eDialogAnswer> fAnswer;
	std::mutex fLock;
	uint32_t fType = 0;
	bool fShowAgain = false;
	zString fText;
	int32_t fChosen;
	int32_t fDefaultButton = eDialogOptions::kButtonFirst;
	int32_t fCancelButton = eDialogOptions::kButtonSecond;
	zString fHelpCommand;
	bool fPassword = false;
};
