#pragma once
#include <cstdint>

#include "qoServiceSettings.h"
#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class qoServiceAccount;
class qoServiceWindowServices;

// The status update panel of the streaming service edition's main
// window: the operator posts a short status text (a tagline) to the
// channel and, through the service, to the social networks whose boxes
// are set; opens the channel's chat and social-stream pages and the
// service's web site; sees how long ago the last update went; and opens
// the service settings dialog, whose result it stores.
//
// The boxes and the text live in the window's "social" settings, the
// settings dialog's result in its "settings". A network the service has
// not enabled is never left selected: its box is cleared once the service
// says so, and the operator is offered its activation page.
//
// A network is toggled by its command "cmd_social_update_<name>" or by
// its box's value changing (the widget kit's boxes send no command).
//
// Views: the boxes of kNetworks, "glimova_update_text",
// "glimova_update_button", "glimova_settings" and
// "glimova_last_update_text".
//
// Main thread, as the main window's sash, the account and the window's
// services are; the web calls answer there too.
class qoSocialUpdateGlass : public qoSessionGlass {
public:
	// The reply tags of the panel's calls, and its own alert.
	static constexpr uint32_t kCheckBeforeUpdate = 'gsCU';
	static constexpr uint32_t kCheckNetwork = 'gsCN';
	static constexpr uint32_t kTaglineSent = 'gsTL';
	static constexpr uint32_t kNetworkAlert = 'gsNA';

	struct Network {
		const char* name;     // as the service names it
		const char* box;      // the check box
		const char* key;      // the bool in the "social" settings
		const char* display;  // the localisation key of its name
	};
	static const Network kNetworks[4];

	// The account gets a reference of the panel's own; the session and
	// services are borrowed and outlive the panel.
	using Clock = int64_t (*)();  // microseconds

	qoSocialUpdateGlass(ePurse& purse, qoDocumentSession* session, qoServiceWindowServices& services,
		qoServiceAccount* account, const qoServiceSettings& service);
	~qoSocialUpdateGlass() override;

	// The age of the last update is read on this clock (MicroNow, unless a
	// test sets its own; null restores it) each time the window's ticker
	// ticks: the tick says when to look, the clock what time it is.
	void SetClock(Clock clock);

	// The age the label shows: exact up to 10 s, then in steps of 5 s up
	// to 59 s, then in whole minutes.
	static int64_t ShownAge(int64_t seconds);
	// The label for an age so cut and the text sent: "Just Updated: <text>"
	// under 10 s, else "<age> ago: <text>" ("10 secs", "1 min", "2 mins").
	static zString LastUpdateLabel(int64_t shownAge, const char* text);

	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Ticker_Tick(int64_t milliseconds) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void WindowModalCustom_Response(int32_t question, const zRecord& result) override;
	void DataToScreen() override;
	void ScreenToData() override;

private:
	class BoxWatch;

	bool text_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool can_use_channel();
	void check_capabilities(uint32_t tag, const char* network);
	bool refresh_network_boxes();
	void checked_before_update(const zRecord& message);
	void checked_network(const zRecord& message);
	void send_update();
	void network_toggled(const Network& network);
	void open_settings();
	void open_popup(const char* url);
	void open_activation_page();
	void follow_encoding_preset();
	void alert(uint32_t which, const zString& title, const zString& message);
	bool is_box_set(const char* box);
	zString destinations();

	qoServiceWindowServices& fServices;
	const xRef<qoServiceAccount> fAccount;
	const qoServiceSettings fService;
	Clock fClock;
	int64_t fLastUpdateMillis = -1;  // on fClock; -1 before the first update
	int64_t fShownAge = -1;          // seconds; -1 when the label is to be written
	zString fPendingNetwork;
	zString fLastText;
};
