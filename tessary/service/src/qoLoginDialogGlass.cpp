/*
 * Asks the operator for the service's user name and password and closes once a reply brings a
 * session id. The request is answered later: login only sends it, and the answer comes back
 * through handle_Default to login_replied. The remember-me choice travels to the owner as a posted
 * notification, while the outcome of the dialog goes out through BuildResultRecord, which reads
 * the flags that HandleCommand set. Views are looked up and used between a LockRead or LockWrite
 * and its unlock.
 */
#include "qoLoginDialogGlass.h"

#include <cstring>

#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoLaunch.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoServiceVocabulary.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"

namespace {

constexpr const char* kUserView = "auth_user";
constexpr const char* kPasswordView = "auth_pwd";
constexpr const char* kRememberMeView = "glimova_remember_me";
constexpr const char* kResultUserName = "username";
constexpr const char* kSessionID = "sessionId";

bool is(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

bool same(const char* a, const char* b)
{
	return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

// Returns false and leaves the description as it was when it holds no record with the GUI's name.
// The picture goes into the record that was found, not into the description's top level.
bool qoLoginDialogGlass::AddProfessionalPicture(zRecord& description)
{
	zRecord* gui = description.FindChildByStrVariable(zStringID::ID("name"), kGUIName, true, UINT32_MAX,
		zRecord::kMatchEqual);
	if (gui == nullptr)
		return false;
	auto* picture = new zRecord("eStaticText");
	picture->SetCString("name", kPictureView);
	picture->SetCString("icon", kProfessionalPicture);
	picture->SetCString("justification", "center");
	picture->SetCString("weight", "0");
	gui->AddChild(picture, 0);
	return true;
}

qoLoginDialogGlass::qoLoginDialogGlass(ePurse& purse, int32_t ownerID, qoServiceAccount* account,
	uint32_t settingsCode, const zRecord& loginSettings, const qoServiceSettings& service)
	: eDialogGlass(purse, ownerID), fOwnerID(ownerID), fAccount(account), fSettingsCode(settingsCode),
	  fSettings(loginSettings), fService(service)
{
}

void qoLoginDialogGlass::InstallHandlers()
{
	// With remember-me saved, the name and the box are filled in and the focus goes to the
	// password, the one entry still to be typed. Otherwise the name view gets the focus. A view
	// that is not found is skipped.
	LockWrite();
	eView* user = ViewFindByName(kUserView);
	eView* focus = user;
	if (fSettings.AsBool(kLoginRememberMe, false)) {
		if (user != nullptr)
			user->SetCString(kRukText, fSettings.AsCString(kLoginUserName, ""), kNotifyNever);
		if (eView* box = ViewFindByName(kRememberMeView))
			box->SetBool(kRukValue, true, kNotifyNever);
		focus = ViewFindByName(kPasswordView);
	}
	if (focus != nullptr)
		focus->TakeFocus(0);
	UnlockWrite();
}

bool qoLoginDialogGlass::HandleCommand(const char* command)
{
	// The command must not be null, because is() hands it to strcmp unchecked. Cancelling closes
	// the dialog without saving the remember-me choice.
	if (is(command, "cmd_cancel")) {
		fCancelled = true;
		TriggerCloseWindow();
	} else if (is(command, "cmd_glimova_login_later")) {
		fLater = true;
		// Comes before the close, since save_settings reads the box and the name from the dialog's
		// views.
		save_settings();
		TriggerCloseWindow();
	} else if (is(command, "cmd_glimova_toggle_remember_me")) {
		toggle_remember_me();
	} else if (is(command, "cmd_glimova_login") || is(command, "cmd_enter_key") || is(command, "cmd_return_key")) {
		login();
	} else if (is(command, "cmd_glimova_login_signup")) {
		open_page("/login-signup");
	} else if (is(command, "cmd_glimova_forgot_password")) {
		open_page("/forgot-password");
	} else {
		return false;
	}
	return true;
}

bool qoLoginDialogGlass::handle_Default(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (what != kLoginReply || message == nullptr)
		return false;
	login_replied(*message);
	return true;
}

zRecord* qoLoginDialogGlass::BuildResultRecord()
{
	zRecord* result = eDialogGlass::BuildResultRecord();
	// A cancelled dialog gives back the base record without a user name or the later flag. In the
	// other cases the name is read from its view, and if that view is missing, fUserName still
	// holds the name of the last login attempt.
	if (fCancelled)
		return result;
	LockRead();
	eView* user = ViewFindByName(kUserView);
	if (user != nullptr)
		fUserName = user->AsCString(kRukText, "");
	UnlockRead();
	result->SetCString(kResultUserName, fUserName);
	if (fLater)
		result->SetBool(kResultLater, true);
	return result;
}

// The password is read straight into the call, which sends only its
// digest; nothing here keeps it.
void qoLoginDialogGlass::login()
{
	LockRead();
	eView* user = ViewFindByName(kUserView);
	eView* password = ViewFindByName(kPasswordView);
	fUserName = user != nullptr ? user->AsCString(kRukText, "") : "";
	zString typed(password != nullptr ? password->AsCString(kRukText, "") : "");
	UnlockRead();
	// The account gets the name before any reply, so it keeps the name even when the login fails.
	fAccount->SetUserName(fUserName);
	broadcaster_get_channels_by_login(fService, SashObserverID(), kLoginReply, fAccount->GetBrandID(), fUserName,
		typed);
}

void qoLoginDialogGlass::login_replied(const zRecord& message)
{
	zRecord reply;
	qoServiceAlert alert;
	if (check_service_reply(message, reply, alert)) {
		const char* session = reply.AsCString(kSessionID, "");
		// A reply that passes the check but carries an empty session id counts as a failed login
		// too and falls through to the alert.
		if (session[0] != '\0') {
			fAccount->SetLoginReply(reply);
			save_settings();
			TriggerCloseWindow();
			return;
		}
	}
	bGuiHooks& texts = bGuiHooks::Current();
	// The generic texts step in only when the check left no title of its own. The dialog stays
	// open after the alert, so the operator can try again.
	if (alert.title.Length() == 0) {
		alert.title = texts.Lookup("glimova_login_failed");
		alert.message = texts.Lookup("glimova_login_failed_verify");
	}
	eDialogOptions options(0, alert.title, alert.message);
	options.buttons[0] = texts.Lookup("dialog_ok");
	WindowModalAlert(options);
}

void qoLoginDialogGlass::save_settings()
{
	LockRead();
	eView* box = ViewFindByName(kRememberMeView);
	const bool remember = box != nullptr && box->AsBool(kRukValue, false);
	eView* user = ViewFindByName(kUserView);
	const zString name(remember && user != nullptr ? user->AsCString(kRukText, "") : "");
	UnlockRead();
	// Posts only a real change. With nothing remembered, typing "ann" and leaving the box unticked
	// gives false and "", which equals the saved pair, so nothing is sent. If "ann" was remembered
	// and the box is now unticked, false and "" differ from true and "ann", and the name is
	// cleared.
	if (remember == fSettings.AsBool(kLoginRememberMe, false) && same(name, fSettings.AsCString(kLoginUserName, "")))
		return;
	fSettings.SetBool(kLoginRememberMe, remember);
	fSettings.SetCString(kLoginUserName, name);
	auto* copy = new zRecord(fSettings);
	// The owner recognises the notification by this code, which it passed to the constructor.
	copy->SetUInt32(kVarWhat, fSettingsCode);
	zObserverHandler::PostNotification(fOwnerID, copy);
}

void qoLoginDialogGlass::toggle_remember_me()
{
	LockWrite();
	if (eView* box = ViewFindByName(kRememberMeView))
		box->SetBool(kRukValue, !box->AsBool(kRukValue, false), kNotifyAlways);
	UnlockWrite();
}

void qoLoginDialogGlass::open_page(const char* path)
{
	// The path is appended with no separator, so it has to begin with its own slash.
	zString address(fService.webURL);
	address += path;
	open_url(address);
}
