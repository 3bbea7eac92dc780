/*
 * Runs the pane where an update text is written and sent to a choice of networks. The views are
 * mirrored in the stored social settings: DataToScreen fills them, ScreenToData saves them, and
 * sending takes the networks from the settings. Requests to the service carry a tag, and
 * handle_Default uses it to choose the next step when the reply arrives. A ticker shows the age of
 * the last update, and the encoding preset decides the document's aspect ratio.
 */
#include "qoSocialUpdateGlass.h"

#include <cstring>
#include <string>
#include <vector>

#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoDocument.h"
#include "qoLaunch.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoServiceSettingsGlass.h"
#include "qoServiceVocabulary.h"
#include "qoServiceWindowServices.h"
#include "zFormat.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zTime.h"

namespace {

constexpr const char* kTextView = "glimova_update_text";
constexpr const char* kUpdateButton = "glimova_update_button";
constexpr const char* kSettingsButton = "glimova_settings";
constexpr const char* kLastUpdateView = "glimova_last_update_text";
constexpr const char* kNetworkCommand = "cmd_social_update_";
constexpr const char* kService = "service";
constexpr const char* kCapabilities = "sharingCapabilities";
constexpr const char* kSettingsWindow = "glimova_settings_dialog";
constexpr const char* kSettingsGUI = "glimova_settings_dialog_gui";
constexpr zVarID kSocialTitle = 'titl';
constexpr int64_t kJustUpdatedSeconds = 10;
constexpr uint32_t kWideAspect = 'nt19';
constexpr uint32_t kNarrowAspect = 'vga.';

// The encoder presets of the service whose pictures are 16:9.
constexpr const char* kWidePresets[] = {"glimova_encoder_lowest_sd_16_9", "glimova_encoder_basic_sd_16_9",
	"glimova_encoder_std_sd_16_9", "glimova_encoder_high_sd_16_9", "glimova_encoder_best_sd_16_9",
	"glimova_encoder_std_hd", "glimova_encoder_high_hd"};

bool is_social_command(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

zString social_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

int64_t social_micro_now()
{
	return zTime::MicroNow();
}

}  // namespace

// Hears one network box's value.
class qoSocialUpdateGlass::BoxWatch : public zObserverRouterBase {
public:
	BoxWatch(qoSocialUpdateGlass* glass, const Network& network) : fGlass(glass), fNetwork(network) {}
	bool Execute(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		fGlass->network_toggled(fNetwork);
		return true;
	}

private:
	qoSocialUpdateGlass* fGlass;
	// Held by reference, so the entry must outlive the watch. InstallHandlers passes elements of
	// the static kNetworks table, which do.
	const Network& fNetwork;
};

// Each row ties the service's name for a network to its box, its settings key and its display
// text. Loading, saving, sending and tooltips all loop over this table, so a row missing here is
// missing everywhere.
const qoSocialUpdateGlass::Network qoSocialUpdateGlass::kNetworks[4] = {
	{"twitter", "glimova_cb_twitter", "glimova_social_twitter", "glimova_network_twitter"},
	{"facebook", "glimova_cb_facebook", "glimova_social_facebook", "glimova_network_facebook"},
	{"aim", "glimova_cb_aim", "glimova_social_aim", "glimova_network_aim"},
	{"myspace", "glimova_cb_myspace", "glimova_social_myspace", "glimova_network_myspace"},
};

qoSocialUpdateGlass::qoSocialUpdateGlass(ePurse& purse, qoDocumentSession* session,
	qoServiceWindowServices& services, qoServiceAccount* account, const qoServiceSettings& service)
	: qoSessionGlass(purse, session), fServices(services), fAccount(xRef<qoServiceAccount>::Retain(account)),
	  fService(service), fClock(&social_micro_now)
{
}

void qoSocialUpdateGlass::SetClock(Clock clock)
{
	// Null brings back the system clock. A replacement must count in microseconds, because the
	// callers divide its value by 1000 to get milliseconds.
	fClock = clock != nullptr ? clock : &social_micro_now;
}

qoSocialUpdateGlass::~qoSocialUpdateGlass() = default;

// Rounds the age down so that the label changes seldom: exact up to 10 seconds, steps of 5 below a
// minute, then whole minutes. 47 gives 45, 59 gives 55 and 130 gives 120.
int64_t qoSocialUpdateGlass::ShownAge(int64_t seconds)
{
	if (seconds <= kJustUpdatedSeconds)
		return seconds;
	return seconds < 60 ? seconds - seconds % 5 : seconds - seconds % 60;
}

zString qoSocialUpdateGlass::LastUpdateLabel(int64_t shownAge, const char* text)
{
	zString label;
	if (shownAge < kJustUpdatedSeconds) {
		label = social_text_of("glimova_just_updated");
	} else {
		// The unit follows from the whole minutes. 45 has none, so the count stays 45 in seconds;
		// 60 gives 1 with the singular text and 120 gives 2 with the plural.
		const int64_t minutes = shownAge / 60;
		const int64_t count = minutes > 0 ? minutes : shownAge;
		const char* unit = minutes > 0 ? (minutes == 1 ? "glimova_age_min" : "glimova_age_mins")
									   : (shownAge == 1 ? "glimova_age_sec" : "glimova_age_secs");
		label = std::to_string(count).c_str();
		label += " ";
		label += social_text_of(unit);
		label += social_text_of("glimova_age_ago");
	}
	label += text;
	return label;
}

void qoSocialUpdateGlass::InstallHandlers()
{
	AddViewHandler(new zObserverRouterFunctor<qoSocialUpdateGlass>(this, &qoSocialUpdateGlass::text_changed),
		kTextView, kRukText);
	for (const Network& network : kNetworks)
		AddViewHandler(new BoxWatch(this, network), network.box, kRukValue);
	// The handlers are already installed, but DataToScreen sets the views with kNotifyNever, so
	// filling them does not start a save or a network check.
	DataToScreen();
	if (qoDocument* document = GetDocument()) {
		zString name;
		document->DisplayName(name);
		SetTitle(name);
	}
	follow_encoding_preset();
}

bool qoSocialUpdateGlass::HandleCommand(const char* command)
{
	// What follows the prefix must equal a network name: "cmd_social_update_aim" leaves "aim". An
	// unknown name ends here with false and is not compared with the commands below.
	if (std::strncmp(command, kNetworkCommand, std::strlen(kNetworkCommand)) == 0) {
		for (const Network& network : kNetworks) {
			if (is_social_command(command + std::strlen(kNetworkCommand), network.name)) {
				network_toggled(network);
				return true;
			}
		}
		return false;
	}
	if (is_social_command(command, "cmd_glimova_glimova_icon")) {
		open_url(fService.webURL);
	} else if (is_social_command(command, "cmd_glimova_settings")) {
		open_settings();
	} else if (is_social_command(command, "cmd_glimova_chat")) {
		if (can_use_channel())
			open_popup(fAccount->GetChatPopupURL());
	} else if (is_social_command(command, "cmd_glimova_social")) {
		if (can_use_channel())
			open_popup(fAccount->GetSocialStreamPopupURL());
	} else if (is_social_command(command, "cmd_glimova_update")) {
		// The update is not sent yet. The capabilities are asked for first, and
		// checked_before_update sends it when the reply arrives.
		if (can_use_channel())
			check_capabilities(kCheckBeforeUpdate, nullptr);
	} else if (is_social_command(command, "cmd_glimova_clear")) {
		LockWrite();
		// Set without notification, so text_changed does not run; the ScreenToData below saves the
		// empty text instead, once the lock is released.
		if (eView* text = ViewFindByName(kTextView))
			text->SetCString(kRukText, "", kNotifyNever);
		UnlockWrite();
		ScreenToData();
	} else if (is_social_command(command, "cmd_glimova_login_success")) {
		refresh_network_boxes();
	} else {
		return false;
	}
	return true;
}

bool qoSocialUpdateGlass::handle_Default(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (message == nullptr)
		return false;
	// The tag is the one that check_capabilities or send_update put into the request. False is
	// returned for other tags, so they remain unhandled.
	if (what == kCheckBeforeUpdate)
		checked_before_update(*message);
	else if (what == kCheckNetwork)
		checked_network(*message);
	else if (what != kTaglineSent)  // what the service answers to an update is not used
		return false;
	return true;
}

void qoSocialUpdateGlass::Ticker_Tick(int64_t)
{
	// A negative time means there is no update whose age could be shown.
	if (fLastUpdateMillis < 0)
		return;
	// The clock's microseconds become milliseconds, and the difference becomes seconds. A clock of
	// 65,000,000 and a last update at 18,000 give 65,000 - 18,000 = 47,000, so 47 seconds, shown
	// as 45.
	const int64_t age = ShownAge((fClock() / 1000 - fLastUpdateMillis) / 1000);
	// Compares rounded ages, so the view is locked and laid out again only when the label would
	// change; 47 and 49 both stay at 45.
	if (age == fShownAge)
		return;
	fShownAge = age;
	const zString label = LastUpdateLabel(age, fLastText);
	LockWrite();
	if (eView* view = ViewFindByName(kLastUpdateView)) {
		view->SetCString(kSocialTitle, label);
		view->RecomputeMinMax();
	}
	UnlockWrite();
}

bool qoSocialUpdateGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	const char* name = view.Name();
	if (name == nullptr)
		return false;
	// This tooltip lists the destinations from the saved settings, whereas the network tooltips
	// below go by the box's current value.
	if (std::strcmp(name, kUpdateButton) == 0) {
		text = social_text_of("glimova_tip_update");
		text += destinations();
		return true;
	}
	for (const Network& network : kNetworks) {
		if (std::strcmp(name, network.box) != 0)
			continue;
		const zString display = social_text_of(network.display);
		const bool set = view.AsBool(kRukValue, false);
		text = zFormatChecked(social_text_of(set ? "glimova_tip_network_on_S" : "glimova_tip_network_off_S"),
			{display, display});
		return true;
	}
	return false;
}

void qoSocialUpdateGlass::WindowModalAlert_Response(int32_t question, int32_t button, bool)
{
	// The third button is the configure button that checked_network puts in buttons[2]. The
	// network it concerns was left in fPendingNetwork before the alert opened.
	if (uint32_t(question) == kNetworkAlert && button == eDialogOptions::kButtonThird)
		open_activation_page();
}

void qoSocialUpdateGlass::WindowModalCustom_Response(int32_t question, const zRecord& result)
{
	const char* path = result.AsCString(kSaveToDiskPath, nullptr);
	// A result without a path changes nothing, whichever button closed the dialog.
	if (uint32_t(question) != kServiceSettingsDialog || path == nullptr)
		return;
	// Loaded afresh and changed in two keys, so the other service settings survive the save.
	zRecord settings;
	fServices.LoadSettings(kServiceSettings, settings);
	settings.SetCString(kSaveToDiskPath, path);
	settings.SetCString(kEncodingPreset, result.AsCString(kEncodingPreset, kDefaultEncodingPreset));
	fServices.SaveSettings(kServiceSettings, settings);
	if (qoDocument* document = GetDocument())
		document->SetDirty(true);
	// Runs after the save because it reads the preset back from the stored settings.
	follow_encoding_preset();
}

void qoSocialUpdateGlass::DataToScreen()
{
	zRecord social;
	fServices.LoadSettings(kSocialSettings, social);
	LockWrite();
	for (const Network& network : kNetworks) {
		if (eView* box = ViewFindByName(network.box))
			box->SetBool(kRukValue, social.AsBool(network.key, false), kNotifyNever);
	}
	if (eView* text = ViewFindByName(kTextView))
		text->SetCString(kRukText, social.AsCString(kUpdateTextKey, ""), kNotifyNever);
	UnlockWrite();
}

void qoSocialUpdateGlass::ScreenToData()
{
	zRecord social;
	// Loading before writing keeps the keys that have no view here. A box that cannot be found is
	// stored as off, and a missing text view as empty text.
	fServices.LoadSettings(kSocialSettings, social);
	LockRead();
	for (const Network& network : kNetworks) {
		eView* box = ViewFindByName(network.box);
		social.SetBool(network.key, box != nullptr && box->AsBool(kRukValue, false));
	}
	eView* text = ViewFindByName(kTextView);
	social.SetCString(kUpdateTextKey, text != nullptr ? text->AsCString(kRukText, "") : "");
	UnlockRead();
	fServices.SaveSettings(kSocialSettings, social);
}

bool qoSocialUpdateGlass::text_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	return true;
}

// Tells the user what is missing as well as testing it: without a login it opens the login, and
// without a channel it shows an alert. Callers need only stop on false.
bool qoSocialUpdateGlass::can_use_channel()
{
	if (!fAccount->IsLoggedIn()) {
		TriggerCommand(kShowLoginCommand);
		return false;
	}
	if (!fAccount->HasChannel()) {
		alert(0, social_text_of("glimova_requires_channel"),
			zFormatChecked(social_text_of("glimova_requires_channel_message_S"), {fService.webURL}));
		return false;
	}
	return true;
}

void qoSocialUpdateGlass::check_capabilities(uint32_t tag, const char* network)
{
	zRecord request;
	request.SetUInt32(kVarWhat, tag);
	// The name travels with the request so that checked_network can read it from the message of
	// the reply. The check before an update concerns no single network and passes null.
	if (network != nullptr)
		request.SetCString(kService, network);
	broadcaster_get_sharing_capabilities(fService, SashObserverID(), request, fAccount->GetBrandID(),
		fAccount->GetChannelCode(), fAccount->GetSessionID());
}

// The settings follow the boxes, so that a network cleared here is not
// sent with the next update.
bool qoSocialUpdateGlass::refresh_network_boxes()
{
	// Without a login the account's list of enabled networks is not consulted, and the boxes stay
	// as they are.
	if (!fAccount->IsLoggedIn())
		return false;
	bool cleared = false;
	LockWrite();
	for (const Network& network : kNetworks) {
		eView* box = ViewFindByName(network.box);
		// Boxes are only ever cleared here. A network that is enabled is skipped, so a box the
		// user left off is not turned on.
		if (box == nullptr || fAccount->IsNetworkEnabled(network.name))
			continue;
		if (box->AsBool(kRukValue, false))
			cleared = true;
		// If this change is reported to the box's watch, network_toggled finds the box off and
		// stops without asking the service.
		box->SetBool(kRukValue, false);
	}
	UnlockWrite();
	if (cleared)
		ScreenToData();
	return cleared;
}

// What the service said about its capabilities is kept when it could
// be read; the update goes out in any case, to the networks still set.
void qoSocialUpdateGlass::checked_before_update(const zRecord& message)
{
	zRecord reply;
	qoServiceAlert ignored;
	if (check_service_reply(message, reply, ignored)) {
		const zRecord* first = reply.Child(0);
		// Stored before the boxes are refreshed, so they are judged by the new reply. The refresh
		// in turn precedes send_update, which reads the networks from the settings.
		if (first != nullptr && std::strcmp(first->AsCString(kVarXMLTag, ""), kCapabilities) == 0)
			fAccount->SetSharingCapabilities(*first);
	}
	if (refresh_network_boxes()) {
		alert(0, zFormatChecked(social_text_of("glimova_networks_deactivated_S"), {fService.webURL}),
			zFormatChecked(social_text_of("glimova_networks_deactivated_message_S"), {fService.webURL}));
	}
	send_update();
}

void qoSocialUpdateGlass::checked_network(const zRecord& message)
{
	zRecord reply;
	qoServiceAlert failure;
	// Unlike the check before an update, a failed reply is shown to the user here and ends the
	// work, leaving the box as it was.
	if (!check_service_reply(message, reply, failure)) {
		alert(0, failure.title, failure.message);
		return;
	}
	const zRecord* first = reply.Child(0);
	if (first == nullptr || std::strcmp(first->AsCString(kVarXMLTag, ""), kCapabilities) != 0)
		return;
	fAccount->SetSharingCapabilities(*first);
	const char* name = message.AsCString(kService, "");
	// Asked after the new capabilities are stored, so this is the service's latest answer. An
	// enabled network needs nothing further.
	if (fAccount->IsNetworkEnabled(name))
		return;
	const Network* network = nullptr;
	for (const Network& each : kNetworks) {
		if (std::strcmp(each.name, name) == 0)
			network = &each;
	}
	// A name that is not in the table is shown as the service gave it.
	const zString display = network != nullptr ? social_text_of(network->display) : zString(name);
	// Kept in a member because the answer to the alert arrives later, in
	// WindowModalAlert_Response, which knows only the question and the button.
	fPendingNetwork = name;
	bGuiHooks& texts = bGuiHooks::Current();
	eDialogOptions options(kNetworkAlert, zFormatChecked(texts.Lookup("glimova_network_not_enabled_S"), {display}),
		zFormatChecked(texts.Lookup("glimova_network_not_enabled_message_S"), {display, display}));
	options.buttons[0] = texts.Lookup("dialog_ok");
	// Slot 1 is not set, since the response handler looks for the configure button as the third
	// one.
	options.buttons[2] = zFormatChecked(texts.Lookup("glimova_network_configure_S"), {display});
	WindowModalAlert(options);
	// Takes the tick off the box that started the check, now that the account reports the network
	// as not enabled.
	refresh_network_boxes();
}

void qoSocialUpdateGlass::send_update()
{
	LockWrite();
	eView* view = ViewFindByName(kTextView);
	// Copied before the view is cleared, because the text is still needed for the request and the
	// label after the lock is released.
	const zString text(view != nullptr ? view->AsCString(kRukText, "") : "");
	if (view != nullptr)
		view->SetCString(kRukText, "", kNotifyNever);
	if (eView* settings = ViewFindByName(kSettingsButton))
		settings->TakeFocus(0);
	UnlockWrite();
	// Saves the cleared text and the present state of the boxes, so the networks loaded below
	// match what is on screen.
	ScreenToData();
	// Nothing has been sent at this point, and the last text and time stay unchanged, so the label
	// goes on describing the earlier update.
	if (text.Length() == 0) {
		alert(0, social_text_of("glimova_no_update_text"), social_text_of("glimova_no_update_text_message"));
		return;
	}
	zRecord social;
	fServices.LoadSettings(kSocialSettings, social);
	std::vector<const char*> names;
	for (const Network& network : kNetworks) {
		if (social.AsBool(network.key, false))
			names.push_back(network.name);
	}
	zRecord request;
	request.SetUInt32(kVarWhat, kTaglineSent);
	// With no network set the count is 0 and the update is still sent.
	broadcaster_set_tagline(fService, SashObserverID(), request, fAccount->GetBrandID(), fAccount->GetChannelCode(),
		fAccount->GetSessionID(), text, names.data(), int32_t(names.size()));
	fLastText = text;
	fLastUpdateMillis = fClock() / 1000;
	// Makes the next tick differ from the stored age and so rebuild the label. If the previous age
	// shown was 0, a new age of 0 would otherwise leave the old text standing.
	fShownAge = -1;
}

void qoSocialUpdateGlass::network_toggled(const Network& network)
{
	ScreenToData();
	// The new state is already saved. Turning a box off, or turning on a network that is enabled,
	// needs no question to the service.
	if (!is_box_set(network.box) || fAccount->IsNetworkEnabled(network.name))
		return;
	if (can_use_channel()) {
		// The box stays on while the reply is awaited; checked_network clears it if the network
		// turns out not to be enabled.
		check_capabilities(kCheckNetwork, network.name);
		return;
	}
	// Without a usable channel the box goes back to off. The second save is needed because the
	// first one, at the top, stored it as on.
	LockWrite();
	if (eView* box = ViewFindByName(network.box))
		box->SetBool(kRukValue, false);
	UnlockWrite();
	ScreenToData();
}

void qoSocialUpdateGlass::open_settings()
{
	// The settings cannot be opened while any output runs; the user gets an alert instead.
	if (fServices.AnyOutputsRunning()) {
		alert(0, social_text_of("glimova_settings_while_broadcasting"), social_text_of("glimova_settings_while_broadcasting_message"));
		return;
	}
	zRecord settings;
	fServices.LoadSettings(kServiceSettings, settings);
	// The dialog receives the loaded settings and does its work later; what it returns is stored
	// by WindowModalCustom_Response.
	WindowModalCustom_Request(kServiceSettingsDialog, kSettingsWindow, kSettingsGUI,
		new qoServiceSettingsGlass(*Purse(), SashObserverID(), kServiceSettingsDialog, settings, Session(), fServices),
		nullptr);
}

void qoSocialUpdateGlass::open_popup(const char* url)
{
	if (url != nullptr && url[0] != '\0')
		open_url(url);
}

// The service's activation address is opened only as a web page, with
// the session id put in once where it has its "%s"; nothing else in it
// is read as a format.
void qoSocialUpdateGlass::open_activation_page()
{
	const char* url = fAccount->GetNetworkActivationURL(fPendingNetwork);
	if (url == nullptr)
		return;
	std::string address = url;
	// Only the first mark is replaced: with session "12", the text "a%sb%s" becomes "a12b%s". A
	// text without the mark is opened unchanged, and a null session id leaves the place empty.
	const size_t mark = address.find("%s");
	if (mark != std::string::npos) {
		const char* session = fAccount->GetSessionID();
		address.replace(mark, 2, session != nullptr ? session : "");
	}
	open_web_url(address.c_str());
}

void qoSocialUpdateGlass::follow_encoding_preset()
{
	qoDocument* document = GetDocument();
	if (document == nullptr || !document->IsServiceDocument())
		return;
	zRecord settings;
	fServices.LoadSettings(kServiceSettings, settings);
	const char* preset = settings.AsCString(kEncodingPreset, kDefaultEncodingPreset);
	// Narrow unless the preset is in the wide list, so an unknown preset also counts as narrow.
	// "glimova_encoder_std_hd" is listed and gives the wide type.
	uint32_t type = kNarrowAspect;
	for (const char* wide : kWidePresets) {
		if (std::strcmp(preset, wide) == 0)
			type = kWideAspect;
	}
	// An unchanged type ends here, so the command that announces a new aspect is triggered only
	// for a real change.
	if (document->AspectRatioType(0) == type)
		return;
	document->SetAspectRatioType(type);
	TriggerCommand(kAspectChangedCommand);
}

void qoSocialUpdateGlass::alert(uint32_t which, const zString& title, const zString& message)
{
	eDialogOptions options(which, title, message);
	WindowModalAlert(options);
}

bool qoSocialUpdateGlass::is_box_set(const char* box)
{
	LockRead();
	eView* view = ViewFindByName(box);
	// A view that cannot be found counts as off, in line with what ScreenToData stores for it.
	const bool set = view != nullptr && view->AsBool(kRukValue, false);
	UnlockRead();
	return set;
}

zString qoSocialUpdateGlass::destinations()
{
	zRecord social;
	fServices.LoadSettings(kSocialSettings, social);
	// The service itself comes first, so the list has at least one name.
	std::vector<zString> names{social_text_of("glimova_service_name")};
	for (const Network& network : kNetworks) {
		if (social.AsBool(network.key, false))
			names.push_back(social_text_of(network.display));
	}
	zString joined;
	for (size_t i = 0; i < names.size(); i++) {
		if (i > 0)
			joined += i + 1 == names.size() ? social_text_of("glimova_list_and") : zString(", ");
		joined += names[i];
	}
	return joined;
}
