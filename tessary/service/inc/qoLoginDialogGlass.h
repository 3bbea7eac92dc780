#pragma once
#include <cstdint>

#include "eDialogGlass.h"
#include "qoServiceSettings.h"
#include "zRecord.h"

class qoServiceAccount;

// The controller of the streaming service's login dialog ("glimova_login_
// dialog.xml", a window-modal custom dialog): the operator types a user
// name and password and logs in (the button, Return or Enter); a good
// reply goes into the account and closes the dialog, a bad one is shown
// in an alert over it. The user name is remembered when the operator asks.
//
// Views: "auth_user", "auth_pwd" (a password field) and the check box
// "glimova_remember_me".
//
// The password never leaves the password view but as its SHA-1 in the
// login call: it is not kept, not in the result and not in the trace log.
// Changed login settings ("rememberMe", "userName") are posted to the
// owner with 'what' the settings code; the result carries "username",
// and "later" (true) when the operator put the login off.
//
// Main thread, as the dialog window's sash and the account are.
class qoLoginDialogGlass : public eDialogGlass {
public:
	static constexpr uint32_t kLoginReply = 'chLs';
	static constexpr const char* kGUIName = "glimova_login_dialog_gui";
	static constexpr const char* kPictureView = "glimova_login_picture";
	static constexpr const char* kProfessionalPicture = "glimova_login_pro.png";

	// The professional edition's login shows its picture above the fields:
	// a picture label put first into the GUI element of the dialog's
	// description (the parsed file, whose root holds "app"). False when
	// the description has no such element.
	static bool AddProfessionalPicture(zRecord& description);

	static constexpr const char* kResultLater = "later";

	// The account is borrowed and outlives the dialog; loginSettings is
	// copied; service names the gateway and the service's web site.
	qoLoginDialogGlass(ePurse& purse, int32_t ownerID, qoServiceAccount* account, uint32_t settingsCode,
		const zRecord& loginSettings, const qoServiceSettings& service);

	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	zRecord* BuildResultRecord() override;

private:
	void login();
	void login_replied(const zRecord& message);
	void save_settings();
	void open_page(const char* path);
	void toggle_remember_me();

	const int32_t fOwnerID;
	bool fCancelled = false;
	bool fLater = false;  // closed by "Log In Later"
	qoServiceAccount* const fAccount;  // borrowed
	const uint32_t fSettingsCode;
	zRecord fSettings;  // the login settings as the owner last received them
	const qoServiceSettings fService;
	zString fUserName;  // as last typed, for the result
};
