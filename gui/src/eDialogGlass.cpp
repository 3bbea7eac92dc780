/*
 * Runs what a dialog window shows and reports how it ended. SetupGUI copies the options into
 * fields and named views, HandleCommand turns button and key commands into a button number, and
 * finish stores that number, sets the done mark and asks the window to close. RemoveHandlers then
 * builds the result record, which the base destructor posts to the observer, so it has to run
 * before the glass is deleted. The copied fields are guarded by fLock and the views by the sash's
 * write lock; the two are not held together here.
 */
#include "eDialogGlass.h"

#include <cstring>

#include "eRukVocabulary.h"
#include "eView.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

constexpr zVarID kDialogGlassTitle = 'titl';

bool is_command(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

// Shows or hides the view, then measures it and every view above it
// again: a hidden view takes no room, so the dialog is as large as what
// it shows.
void show_and_measure(eView& view, bool shown)
{
	view.SetVisibility(shown);
	view.compute_min_max();
	view.RecomputeMinMax();
}

// A titled view: shown with the title, hidden without one.
void title_or_hide(eView* view, const zString& title)
{
	if (view == nullptr)
		return;
	// The title goes in before the view is measured, so the new size counts the new text. An empty
	// title leaves the old one in the hidden view.
	if (title.Length() > 0)
		view->SetCString(kDialogGlassTitle, title.String());
	show_and_measure(*view, title.Length() > 0);
}

}  // namespace

eDialogGlass::eDialogGlass(ePurse& purse, int32_t observerID) : eGlass(purse), fObserverID(observerID)
{
}

// The answer goes after the done mark, and only once the window is gone.
eDialogGlass::~eDialogGlass()
{
	// Set again here for a dialog that went away without finish; storing true twice changes
	// nothing.
	SignalDialogAsDone();
	// An observer of 0 means nobody is told, and fResult then frees the record itself. Without a
	// call to RemoveHandlers there is no record to post.
	if (fResult != nullptr && fObserverID != 0)
		zObserverHandler::PostNotification(fObserverID, fResult.release());
}

void eDialogGlass::SetDialogInfo(uint32_t which, int32_t dialogID)
{
	fWhich = which;
	fDialogID = dialogID;
}

void eDialogGlass::SetDoneSignal(std::shared_ptr<eDialogAnswer> answer)
{
	fDone = std::move(answer);
}

void eDialogGlass::SignalDialogAsDone()
{
	if (fDone != nullptr)
		fDone->done.store(true);
}

void eDialogGlass::RemoveHandlers()
{
	// Built now, while the derived glass is still whole: in the base destructor its text, choice
	// and lock are already gone.
	fResult.reset(BuildResultRecord());
}

zRecord* eDialogGlass::BuildResultRecord()
{
	// The plain dialog knows no buttons, so it reports button 0, no text and an unticked box.
	return eDialog::BuildRecord(fDialogID, int32_t(fWhich), 0, nullptr, false);
}

// The answer must not be null, as its button is read at once, and fAnswer has to be declared
// before fChosen for that read to work. A dialog closed without a choice reports this starting
// button.
eSimpleDialogGlass::eSimpleDialogGlass(ePurse& purse, int32_t observerID, std::shared_ptr<eDialogAnswer> answer)
	: eDialogGlass(purse, observerID), fAnswer(std::move(answer)), fChosen(fAnswer->button.load())
{
	SetDoneSignal(fAnswer);
}

void eSimpleDialogGlass::SetupGUI(const eDialogOptions& options, const char* iconName, uint32_t type)
{
	{
		// The scope ends before LockWrite, so fLock is free while the views are being changed.
		std::lock_guard<std::mutex> hold(fLock);
		fType = type;
		fCancelButton = options.cancelButton;
		fDefaultButton = options.defaultButton;
		fHelpCommand = options.helpCommand;
		fPassword = options.password;
	}
	LockWrite();
	eView* icon = find_view("application_icon");
	if (icon != nullptr && iconName != nullptr && iconName[0] != '\0')
		icon->SetCString(kRukIcon, iconName);
	if (eView* help = find_view("dialog_help_button"))
		show_and_measure(*help, options.helpCommand.Length() > 0);
	title_or_hide(find_view("dialog_msg"), options.message);
	title_or_hide(find_view("dialog_msg2"), options.secondMessage);
	// The password option picks which of two fields is used, and finish must pick the same one to
	// read the text back. The field is shown for a request even when there is no text to start
	// with.
	eView* text = find_view(options.password ? "dialog_text_pwd" : "dialog_text");
	if (text != nullptr && (options.requestText.Length() > 0 || type == eWindowDialog::kRequest)) {
		show_and_measure(*text, true);
		text->SetCString(kRukText, options.requestText.String());
		text->TakeFocus(1);
	}
	const char* const buttons[3] = {"btn_ok", "btn_cancel", "btn_other"};
	for (int i = 0; i < 3; i++)
		title_or_hide(find_view(buttons[i]), options.buttons[i]);
	title_or_hide(find_view("cb_show_again"), options.showAgainTitle);
	// Showing and hiding changed which children count, so both flows are laid out again within the
	// frames they already have.
	for (const char* flow : {"message_flow", "button_flow"}) {
		if (eView* view = find_view(flow))
			view->Layout(view->Frame());
	}
	UnlockWrite();
}

eView* eSimpleDialogGlass::find_view(const char* name)
{
	// ViewFindByName reads the sash unchecked, so a glass without one has to be answered here.
	return OwnerSash() != nullptr ? ViewFindByName(name) : nullptr;
}

int32_t eSimpleDialogGlass::cancel_button()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fCancelButton;
}

int32_t eSimpleDialogGlass::default_button()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fDefaultButton;
}

// Returns true for null and for unknown commands too, which ends them here. The help command built
// by eDialogOptions is the one case that returns false, so that it can travel on.
bool eSimpleDialogGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return true;
	if (is_command(command, "cmd_dialog_checkbox")) {
		LockWrite();
		eView* box = find_view("cb_show_again");
		const bool checked = box != nullptr && box->AsBool(kRukValue, false);
		UnlockWrite();
		std::lock_guard<std::mutex> hold(fLock);
		fShowAgain = checked;
	} else if (is_command(command, "cmd_dialog_ok")) {
		finish(eDialogOptions::kButtonFirst);
	} else if (is_command(command, "cmd_dialog_cancel") || is_command(command, "cmd_cancel")) {
		finish(eDialogOptions::kButtonSecond);
	} else if (is_command(command, "cmd_dialog_other")) {
		finish(eDialogOptions::kButtonThird);
	} else if (is_command(command, "cmd_dialog_escape")) {
		// The number is read, and fLock let go, before finish starts; finish takes the same lock,
		// which cannot be taken twice by one thread.
		finish(cancel_button());
	} else if (is_command(command, "cmd_dialog_default") || is_command(command, "cmd_dialog_enter_key")) {
		finish(default_button());
	} else if (is_command(command, "cmd_dialog_help")) {
		zString help;
		{
			// Copied out so that TriggerCommand runs with fLock free.
			std::lock_guard<std::mutex> hold(fLock);
			help = fHelpCommand;
		}
		TriggerCommand(help.String());
	} else if (eDialogOptions::HelpButton_IsCommand(command)) {
		// Our own help command on its way to the application.
		return false;
	}
	return true;
}

void eSimpleDialogGlass::finish(int32_t button)
{
	// The button is stored before the done mark, so whoever sees the mark finds the final button.
	fAnswer->button.store(button);
	bool password = false;
	{
		std::lock_guard<std::mutex> hold(fLock);
		password = fPassword;
	}
	LockWrite();
	eView* field = find_view(password ? "dialog_text_pwd" : "dialog_text");
	// Copied while the views are still locked, since AsCString gives a pointer and not a text of
	// our own.
	const zString text(field != nullptr ? field->AsCString(kRukText, "") : "");
	UnlockWrite();
	{
		// Text and button change under one lock, so BuildResultRecord cannot pair a new button
		// with an old text.
		std::lock_guard<std::mutex> hold(fLock);
		fText = text;
		fChosen = button;
	}
	SignalDialogAsDone();
	TriggerCloseWindow();
}

zRecord* eSimpleDialogGlass::BuildResultRecord()
{
	std::lock_guard<std::mutex> hold(fLock);
	return eDialog::BuildRecord(DialogID(), int32_t(Which()), fChosen, fText.String(), fShowAgain);
}
