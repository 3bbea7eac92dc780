/*
 * Keeps the account, the saved channel choice and the status text in step with what the operator
 * does in the main window. Changing the channel and broadcasting both need an account, so they
 * first open the login dialog under an ID of their own, which login_closed uses to pick a hint if
 * no login followed. A broadcast needs a login, a channel and a server address in that order;
 * request_broadcast deals with the first one lacking, and server_replied calls it again once the
 * address is stored. The status line is rebuilt from fAccount and fRecording, so
 * update_channel_status has to run after they change.
 */
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoDocument.h"
#include "qoLoginDialogGlass.h"
#include "qoResourceHelpers.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoServiceMainGlass.h"
#include "qoServiceVocabulary.h"
#include "zColor.h"
#include "zFormat.h"
#include "zQuonStrings.h"

// The window's side of the account: the login dialog and what follows
// its closing, the logout, the two channel popups, the publishing
// server asked for before a broadcast, and the channel's status line.

namespace {

constexpr const char* kLoginDescription = "glimova_login_dialog.xml";
constexpr const char* kLoginWindow = "glimova_login_dialog";
constexpr const char* kLoginGUI = qoLoginDialogGlass::kGUIName;
constexpr const char* kLoginSettings = "login";
constexpr const char* kLoginChannelPrefix = "cmd_channel_popup_";
constexpr const char* kChannelCode = "channelCode";
constexpr const char* kChannelPopupView = "glimova_change_channel_popup";
constexpr const char* kLoginBroadcastView = "glimova_broadcast";
constexpr const char* kStatusView = "glimova_channel_status";
constexpr const char* kLogoutCommand = "cmd_login_logout";
constexpr zVarID kLoginTitle = 'titl';
constexpr zVarID kColour = 'colr';
// is_login_dialog accepts these IDs and no others, so a new caller of show_login_dialog with an ID
// of its own must add it here.
constexpr uint32_t kLoginIDs[] = {'opLg', 'logB', 'logC', 'logS', 'opNa'};
constexpr uint32_t kLogoutReply = 'lgoS';
constexpr uint32_t kChannelAlert = 'chnA';

zString login_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}


void add_item(zRecord& menu, const char* title, const char* command, bool dimmed)
{
	auto* item = new zRecord;
	item->SetCString(kLoginTitle, title);
	// Headings and "---" lines pass null and so carry no command at all.
	if (command != nullptr)
		item->SetCString(kRukCommand, command);
	item->SetBool(kRukDimmed, dimmed);
	menu.AddChild(item);
}

// One item per channel with a title and a code, in list order; its
// command (or sub-command) is the prefix and the code.
void add_channel_items(zRecord& menu, const zRecord* channels, zVarID commandKey)
{
	if (channels == nullptr)
		return;
	for (const zRecord* channel : channels->Children()) {
		const char* title = channel->AsCString("title", nullptr);
		const char* code = channel->AsCString(kChannelCode, nullptr);
		if (title == nullptr || code == nullptr)
			continue;
		auto* item = new zRecord;
		item->SetCString(kLoginTitle, title);
		// set_channel_code cuts the same prefix off again, so both must use the one constant. Code
		// "42" gives "cmd_channel_popup_42".
		const std::string command = std::string(kLoginChannelPrefix) + code;
		item->SetCString(commandKey, command.c_str());
		// With the sub-command key the item gets the text twice, under that key and as its plain
		// command.
		if (commandKey != kRukCommand)
			item->SetCString(kRukCommand, command.c_str());
		menu.AddChild(item);
	}
}

// The host of an address: what follows "://" up to the next '/'.
std::string host_of(const char* url)
{
	std::string text = url != nullptr ? url : "";
	const size_t scheme = text.find("://");
	if (scheme != std::string::npos)
		text.erase(0, scheme + 3);
	// Without a '/' find gives npos and substr keeps the whole text. A port number stays part of
	// the result.
	return text.substr(0, text.find('/'));
}

// The viewer phrase of a prefix and a count; the localised texts are
// filled by the checked formatter.
zString viewer_phrase(const char* prefix, int64_t count)
{
	// Zero and one have phrases of their own; any other count takes the "many" text.
	const char* key = count == 0 ? "glimova_viewers_none" : count == 1 ? "glimova_viewers_one" : "glimova_viewers_many";
	return zFormatChecked(login_text_of(key), {prefix, count});
}

}  // namespace

// Opens the dialog under the caller's ID, which is what login_closed later tells the callers apart
// by. Without the XML description nothing opens and the caller is not told.
void qoServiceMainGlass::show_login_dialog(uint32_t id)
{
	eResources* resources = Resources();
	std::unique_ptr<zRecord> description(resources != nullptr ? load_resource_xml(*resources, kLoginDescription)
															   : nullptr);
	if (!description)
		return;
	zRecord settings;
	fSettings.Load(kLoginSettings, settings);
	// The picture has to go into the description before the dialog is requested with it below.
	if (GetDocument()->DocumentType() == qoDocument::kTypeServicePro)
		qoLoginDialogGlass::AddProfessionalPicture(*description);
	// The description is lent through get(): this method still owns it and frees it on return.
	WindowModalCustom_Request(id, kLoginWindow, kLoginGUI,
		new qoLoginDialogGlass(*Purse(), SashObserverID(), fAccount.Get(), kLoginRemembered, settings, fService),
		description.get());
}

bool qoServiceMainGlass::is_login_dialog(int32_t question)
{
	for (uint32_t id : kLoginIDs) {
		if (uint32_t(question) == id)
			return true;
	}
	return false;
}

// Only what the dialog is meant to remember is kept: no other variable
// the record may carry reaches the document.
void qoServiceMainGlass::save_login(const zRecord& message)
{
	zRecord login;
	fSettings.Load(kLoginSettings, login);
	login.MakeEmpty();
	// Variables missing from the message are stored as false and as an empty name.
	login.SetBool(kLoginRememberMe, message.AsBool(kLoginRememberMe, false));
	login.SetCString(kLoginUserName, message.AsCString(kLoginUserName, ""));
	fSettings.Save(kLoginSettings, login);
}

// Runs after a successful and a failed login alike and reads the outcome from fAccount, not from
// the dialog.
void qoServiceMainGlass::login_closed(uint32_t id)
{
	const bool loggedIn = fAccount->IsLoggedIn();
	if (loggedIn && !fAccount->HasChannel()) {
		const zString saved = fSettings.GetString(kServiceSettings, kChannelCode);
		const zRecord* chosen = nullptr;
		if (const zRecord* channels = fAccount->GetChannels(); channels != nullptr && channels->ChildCount() > 0) {
			for (const zRecord* channel : channels->Children()) {
				if (std::strcmp(channel->AsCString(kChannelCode, ""), saved.String()) == 0) {
					chosen = channel;
					break;
				}
			}
			// The saved code may be missing or belong to no channel of this account; the first
			// channel then stands in for it.
			if (chosen == nullptr)
				chosen = channels->Child(0);
		}
		if (chosen != nullptr)
			fAccount->SetChannelCode(chosen->AsCString(kChannelCode, ""));
		TriggerCommand("cmd_glimova_login_success");
	}
	// Done before the early return, so the status line is right for both outcomes.
	update_channel_status();
	if (loggedIn)
		return;
	// Dialogs opened under the other IDs close without a hint, as no further action was waiting
	// for the login.
	if (id == 'logC')
		alert_with_hint("glimova_login_before_channel");
	else if (id == 'logB')
		alert_with_hint("glimova_login_before_broadcast");
}

void qoServiceMainGlass::alert_with_hint(const char* titleKey)
{
	const std::string host = host_of(fService.webURL);
	const std::string domain = host.compare(0, 4, "www.") == 0 ? host.substr(4) : host;
	const zString hint = zFormatChecked(login_text_of("glimova_account_hint"), {domain.c_str(), host.c_str()});
	const zString title = login_text_of(titleKey);
	eDialogOptions options(kChannelAlert, title, hint);
	WindowModalAlert(options);
}

void qoServiceMainGlass::login_or_logout()
{
	if (!fAccount->IsLoggedIn()) {
		show_login_dialog('opNa');
		return;
	}
	// The request needs the brand and session IDs, so it goes out before the login reply is
	// replaced by an empty record. The window does not wait for the answer to count as logged out.
	broadcaster_logout(fService, SashObserverID(), kLogoutReply, fAccount->GetBrandID(), fAccount->GetSessionID());
	fAccount->SetLoginReply(zRecord());
	fRecording.ResetViewers();
	DataToScreen();
}

void qoServiceMainGlass::show_channel_popup()
{
	// Tested before the login, so during a broadcast the operator gets the alert and not a dialog.
	if (network_active()) {
		alert(kChannelAlert, "glimova_channel_while_broadcasting", "glimova_stop_to_change_channel");
		return;
	}
	if (!fAccount->IsLoggedIn()) {
		show_login_dialog('logC');
		return;
	}
	const zRecord* channels = fAccount->GetChannels();
	zRecord menu;
	if (channels != nullptr && channels->ChildCount() > 0) {
		add_item(menu, login_text_of("glimova_broadcast_to_channel"), nullptr, true);
		add_item(menu, "---", nullptr, false);
	} else {
		add_item(menu, login_text_of("glimova_no_channel_for_account"), nullptr, true);
	}
	// Adds nothing when channels is null, so the logout item below follows in either case.
	add_channel_items(menu, channels, kRukCommand);
	add_item(menu, "---", nullptr, false);
	add_item(menu, login_text_of("glimova_menu_logout"), kLogoutCommand, false);
	pop_up(kChannelPopupView, menu, -1);
}

// Fills the named popup, opens it and empties it once PopUp returns, all under the write lock. A
// selected value of -1 marks no item. When no popup is found, the lock is still released.
void qoServiceMainGlass::pop_up(const char* viewName, const zRecord& menu, int32_t selected)
{
	LockWrite();
	eView* view = ViewFindByName(viewName);
	if (xRef<ePopup_XI> popup = ePopupOf(view)) {
		popup->FillFromMenu(menu);
		// Set without notification, so that the preselection is not taken for a choice by the
		// operator.
		view->SetInt32(kRukSelected, selected, kNotifyNever);
		popup->PopUp();
		popup->FillFromMenu(zRecord());
	}
	UnlockWrite();
}

// The channel code is the text after the prefix up to the first blank.
void qoServiceMainGlass::set_channel_code(const char* command)
{
	// The command must begin with the prefix: it is skipped by its length and not compared.
	const char* code = command + std::strlen(kLoginChannelPrefix);
	size_t length = 0;
	// isspace is undefined for negative values, which a plain char can hold, hence the cast. The
	// text "12 x" after the prefix gives the channel "12".
	while (code[length] != 0 && !std::isspace(static_cast<unsigned char>(code[length])))
		length++;
	const std::string channel(code, length);
	if (channel != fAccount->GetChannelCode())
		fAccount->SetChannelCode(channel.c_str());
	// Saved even when the account already has this channel, as login_closed looks here for the
	// channel to restore.
	fSettings.SetString(kServiceSettings, kChannelCode, channel.c_str());
	update_channel_status();
}

void qoServiceMainGlass::request_broadcast()
{
	if (!fAccount->IsLoggedIn()) {
		show_login_dialog('logB');
		return;
	}
	if (fAccount->HasChannel()) {
		if (fAccount->HasServerURL()) {
			start_broadcast_outputs();
			return;
		}
		// Stays set until server_replied clears it, whatever the reply says.
		fAwaitingServer = true;
		fRefresh = true;
		broadcaster_get_server(fService, SashObserverID(), kServerReply, fAccount->GetBrandID(),
			fAccount->GetChannelCode(), fAccount->GetSessionID());
		return;
	}
	const zRecord* channels = fAccount->GetChannels();
	if (channels == nullptr || channels->ChildCount() == 0) {
		alert(kChannelAlert, "glimova_no_channels", "glimova_add_a_channel");
		return;
	}
	zRecord menu;
	add_item(menu, login_text_of("glimova_broadcast_to_channel"), nullptr, true);
	add_item(menu, "---", nullptr, false);
	// The items also carry a sub-command here, unlike those of the channel popup.
	add_channel_items(menu, channels, kRukSubCommand);
	pop_up(kLoginBroadcastView, menu, -1);
}

// A success without a server address is a failure as any other: asking
// again would only get the same answer, for ever.
void qoServiceMainGlass::server_replied(const zRecord& message)
{
	fAwaitingServer = false;
	zRecord reply;
	qoServiceAlert failure;
	bool good = check_service_reply(message, reply, failure);
	const char* server = reply.AsCString("serverUrl", "");
	if (good && server[0] == '\0') {
		good = false;
		failure.title = login_text_of("glimova_cannot_connect");
		failure.message = login_text_of("glimova_try_again_later");
	}
	if (!good) {
		eDialogOptions options(kServerReply, failure.title, failure.message);
		WindowModalAlert(options);
		return;
	}
	fAccount->SetServerURL(server);
	// Starts the request over: with the address stored it now reaches start_broadcast_outputs. Had
	// the operator logged out meanwhile, it would open the login dialog instead.
	request_broadcast();
}

void qoServiceMainGlass::update_channel_status()
{
	if (OwnerSash() == nullptr)
		return;
	std::string text;
	if (const char* title = fAccount->GetChannelTitle(); title != nullptr && title[0] != '\0')
		text = title;
	else
		text = login_text_of(fAccount->IsLoggedIn() ? "glimova_no_channel_status" : "glimova_login_status").String();
	text += " ";
	// One count above zero is enough. After a broadcast with 1 viewer left and a maximum of 5, the
	// "one" phrase is followed by the "many" phrase.
	if (fRecording.Viewers() != 0 || fRecording.ViewersMax() != 0) {
		if (network_active()) {
			// The text from login_text_of is a temporary that lives to the end of this statement,
			// long enough for the pointer handed to viewer_phrase.
			text += viewer_phrase(login_text_of("glimova_viewers_has"), fRecording.Viewers()).String();
		} else {
			text += viewer_phrase(login_text_of("glimova_viewers_finished"), fRecording.Viewers()).String();
			text += viewer_phrase(login_text_of("glimova_viewers_maximum"), fRecording.ViewersMax()).String();
		}
		text += ".";
	}
	zColor colour(255, 255, 255, 255);
	// Replaces all the text gathered so far, title and viewers included.
	if (fRecording.Reconnecting()) {
		text = login_text_of("glimova_reconnecting").String();
		colour = zColor(255, 0, 0, 255);
	}
	LockWrite();
	if (eView* status = ViewFindByName(kStatusView)) {
		status->SetCString(kLoginTitle, text.c_str());
		status->SetColor(kColour, colour);
		status->ForceReLayout(0, 0);
	}
	UnlockWrite();
}

