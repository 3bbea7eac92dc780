#pragma once
#include <cstdint>

#include "eDialog.h"

class QMessageBox;

// The dialogs on Qt. Window-modal dialogs are framework windows built by
// eDialog on the main thread: Start, called on the asking sash's handler
// thread, moves there with a queued call and never waits for it. The
// application-modal alert is a QMessageBox run at once.
class eDialog_qt : public eDialog {
public:
	// Puts the Qt dialogs, file panels, colour picker, font panel and the
	// sash's refusal beep in place; Uninstall takes them away and deletes
	// the font panel. Main thread.
	static void Install();
	static void Uninstall();
	static eDialog* Make(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID);

	using eDialog::eDialog;
	void Start() override;
	// An information box: the message and the explanation; the first button
	// accepts, the second rejects, the third (or the help button in its
	// place) is destructive (help). The default and escape buttons come from
	// the options; the button clicked answers 1, 2 or 4, the help button
	// after running the help command.
	int32_t AppModalAlert(eDialogOptions& options) override;

protected:
	~eDialog_qt() override = default;
};
