#pragma once
#include <cstdint>

#include "eGlass.h"
#include "zString.h"

class bAppInterface;
class bPrefsSection;
class eView;
class qoAppInterface;
class qoPrefsPageListGlass;

// The preferences window: four pages (general, performance, update and
// advanced) chosen from its page list or window bar. A page's controls
// are filled from the application's preferences when it is shown and
// written back (the preferences saved, "cmd_prefs_changed" sent) when
// another page is shown, when one of its controls sends its command and
// when the window closes; closing never drops an edit. The update page
// also shows the update check and the log upload, which the application
// runs. Main thread.
class qoPrefsGlass : public eGlass {
public:
	// The built-in download page, when the preferences name none.
	static constexpr const char* kDownloadPage = "https://www.vantrel.com/downloads";
	static constexpr uint32_t kAskName = 'rNam';

	qoPrefsGlass(ePurse& purse, qoAppInterface* app, bAppInterface* library);

	bool WindowPositionIsPointInPrefs() const override { return true; }
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	int32_t State_CloseRequest() override;
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override;

	// The command of the page shown ("" before the first).
	const char* CurrentPageCommand() const;
	// The address "cmd_pref_update_go_to_website" opens: the download
	// address the update check stored when it is a web address, else the
	// built-in page.
	const zString& DownloadAddress();

private:
	static constexpr int32_t kPageCount = 4;

	void show_page(int32_t page);
	void hide_page_views();
	void prefs_to_screen();
	void screen_to_prefs();
	void screen_to_display_rate(bPrefsSection& section, eView& page);
	void refresh_status();
	void show_update_status();
	void select_popup_command(eView* popup, const char* command);
	void fill_popups();
	zRecord* section_of(int32_t page, bPrefsSection& out);
	eView* control(const char* name);  // inside the current page
	void set_title(const char* view, const char* text);
	void alert(const char* message, const char* second);

	qoAppInterface* const fApp;
	bAppInterface* const fLibrary;
	qoPrefsPageListGlass* fPageList = nullptr;  // embedded in the window, which owns it
	int32_t fCurrent = -1;                      // the page shown
	int32_t fPageIDs[kPageCount] = {};
	zString fPendingCommand;  // a page asked for before the window was there
	zString fDownloadAddress;
	bool fInstalled = false;
};
