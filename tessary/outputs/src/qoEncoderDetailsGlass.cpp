/*
 * Lets an operator pick an encoder preset and edit its settings on a page that the preset's movie
 * format builds. The preset popup leads: select_preset loads the chosen preset into fEdited, and
 * switch_format creates a movie of its format and puts that format's page into the container.
 * Built pages stay in fPages for reuse, while fSaved holds the edits made per format as the
 * operator moves between formats. OK reads the page back into the preset the popup shows. Saving
 * and deleting presets act on the preset table at once, and its change notes return through
 * handle_Default to rebuild the popup.
 */
#include "qoEncoderDetailsGlass.h"

#include <cstring>

#include "bAppInterface.h"
#include "bExportPresets.h"
#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "moFiles.h"
#include "moMovie.h"
#include "zErrors.h"
#include "zFormat.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zTable.h"

namespace {

constexpr const char* kFormatGroup = "output_fmt_group";
constexpr const char* kFormatPopup = "output_format";
constexpr const char* kPresetPopup = "encoder_preset";
constexpr const char* kPageContainer = "for_export";
constexpr const char* kPageTabs = "quicktime_details";

// These two travel as items of the preset popup, so preset_chosen has to tell them from preset
// names.
constexpr const char* kSavePresetCommand = "cmd_save_preset";
constexpr const char* kDeletePresetCommand = "cmd_delete_preset";
constexpr zVarID kMenuTitle = 'titl';
// Key in a preset's encoder settings that names its movie format; select_preset falls back to
// fDefaultFormat when it is empty.
constexpr const char* kEncoderFormat = "format";
constexpr const char* kLastUsedPreset = "last_used_preset";
constexpr const char* kHelpTopic = "encoder_preset";
constexpr int32_t kAudioTab = 1;

// Null equals nothing, not even another null, so a missing command or name is no match.
bool same_text(const char* a, const char* b)
{
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// A null command gives an item that find_item cannot match by name, as the "---" separator needs.
zRecord* menu_item(const char* title, const char* command)
{
	auto* item = new zRecord;
	item->SetCString(kMenuTitle, title);
	if (command != nullptr) {
		item->SetCString(kRukCommand, command);
		item->SetBool(kRukMenuItemSendsOnlyCommand, true);
	}
	return item;
}

// The first item whose command is name; the first item for an empty
// name; null when none.
const zRecord* find_item(const zRecord& menu, const char* name)
{
	if (menu.ChildCount() == 0)
		return nullptr;
	if (name == nullptr || name[0] == '\0')
		return menu.Child(0);
	for (const zRecord* item : menu.Children()) {
		if (same_text(item->AsCString(kRukCommand, nullptr), name))
			return item;
	}
	return nullptr;
}

}  // namespace

// Null strings become empty ones. An empty restriction admits all listed formats, and an empty
// preset name leaves fOpenedForPreset false, which lets SetWindowInformation bring back the last
// used preset.
qoEncoderDetailsGlass::qoEncoderDetailsGlass(bAppInterface& owner, const char* presetName, int32_t mode,
	float aspectRatio, const char* formatRestriction)
	: eDataGlass(owner.GetPurse()),
	  fOwner(owner),
	  fPresets(bExportPresets::Default()),
	  fMode(mode),
	  fAspectRatio(aspectRatio),
	  fOpenedForPreset(presetName != nullptr && presetName[0] != '\0'),
	  fPresetName(presetName != nullptr ? presetName : ""),
	  fFormatRestriction(formatRestriction != nullptr ? formatRestriction : "")
{
}

qoEncoderDetailsGlass::~qoEncoderDetailsGlass()
{
	fSaved.clear();
	for (const Page& page : fPages) {
		if (fPageShown && page.format == fFormatID)
			continue;  // the window's view tree and sash have it
		delete page.glass;
		delete page.view;
	}
	// Nonzero only once InstallHandlers has run, so a window that never got that far has nothing
	// to stop observing.
	if (fObserverID != 0) {
		fPresets.LockWrite();
		fPresets.StopObserving(fObserverID, fPresets.PresetRootID(), zTable::kAnyVariable);
		fPresets.UnlockWrite();
	}
	// Runs however the window was closed: presets added or deleted meanwhile are already in the
	// table, and Cancel does not take them back.
	fPresets.Save();
	// The interface came from the movie, so it is released first; switch_format keeps the same
	// order.
	fExportGUI.Reset();
	fMovie.Reset();
}

void qoEncoderDetailsGlass::GetWindowInformation(zRecord& info)
{
	info.SetUInt32(kRukWindowClass, kWindowClass);
	info.SetCString(kLastUsedPreset, fSelectedPreset);
}

void qoEncoderDetailsGlass::SetWindowInformation(const zRecord& info)
{
	const char* stored = info.AsCString(kLastUsedPreset, nullptr);
	// A preset named by the opener wins over the remembered one.
	if (stored == nullptr || fOpenedForPreset || same_text(stored, fSelectedPreset))
		return;
	LockWrite();
	const int32_t found = DataToScreen_PopupTitle(fPresetPopupID, stored, false);
	UnlockWrite();
	// Called only when the popup call returned 0, because select_preset answers an unknown name by
	// switching the page to the default format.
	if (found == 0)
		select_preset(stored);
}

void qoEncoderDetailsGlass::InstallHandlers()
{
	fObserverID = SashObserverID();
	fPresets.LockWrite();
	fPresets.Observe(fObserverID, fPresets.PresetRootID(), zTable::kAnyVariable);
	fPresets.UnlockWrite();
	AddViewHandler(new zObserverRouterFunctor<qoEncoderDetailsGlass>(this, &qoEncoderDetailsGlass::format_chosen),
		kFormatPopup, zTable::kAnyVariable);
	AddViewHandler(new zObserverRouterFunctor<qoEncoderDetailsGlass>(this, &qoEncoderDetailsGlass::preset_chosen),
		kPresetPopup, kRukCommand);
	// The popups come before the selection, which needs their IDs and menus. DataToScreen goes
	// last, since it reads the popup to learn which page to build.
	build_format_popup();
	build_preset_popup();
	select_preset_item(fPresetName);
	DataToScreen();
}

// From here on the page shown is the window's: its view tree and sash
// free it when the window goes.
void qoEncoderDetailsGlass::RemoveHandlers()
{
	if (!fPageShown)
		return;
	for (auto it = fPages.begin(); it != fPages.end(); ++it) {
		if (it->format == fFormatID) {
			// Needed together with clearing fPageShown: once that is false the destructor deletes
			// each page left in fPages, and the window frees this one.
			fPages.erase(it);
			break;
		}
	}
	fPageShown = false;
}

bool qoEncoderDetailsGlass::HandleCommand(const char* command)
{
	if (same_text(command, "cmd_cancel")) {
		TriggerCloseWindow();
	} else if (same_text(command, "cmd_okay")) {
		// Stored before the close is triggered, because ScreenToData needs the page still shown
		// and its export interface alive.
		ScreenToData();
		TriggerCloseWindow();
	} else if (same_text(command, "cmd_page_help")) {
		open_help();
	} else if (same_text(command, kSavePresetCommand)) {
		ask_for_name();
	} else if (same_text(command, kDeletePresetCommand)) {
		ask_to_delete();
	} else if (same_text(command, "cmd_documentation_toggle_encoding_format")) {
		toggle_format();
	} else {
		return false;
	}
	return true;
}

bool qoEncoderDetailsGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	const bool aboutPresets = what == kRecordModified && message != nullptr && newValues != nullptr
		&& message->AsInt32(kVarTableID, 0) == int32_t(fPresets.TableID());
	if (!aboutPresets)
		return eDataGlass::handle_Default(what, message, newValues, oldValues);
	if (newValues->ExistsID(kKeyNewPreset)) {
		// The page is left alone: a preset saved here was read from it, and save_preset has
		// already put the new name into fPresetName. Only the popup and fSelectedPreset have to
		// catch up.
		build_preset_popup();
		select_preset_item(fPresetName);
		LockRead();
		fSelectedPreset = ScreenToData_PopupCmd(fPresetPopupID, fPresetMenu, "");
		UnlockRead();
	} else if (newValues->ExistsID(kKeyDeletePreset)) {
		// The popup now shows another preset: the page follows it, so that
		// OK cannot store the deleted preset's settings into that one.
		build_preset_popup();
		select_preset_item(fPresetName);
		DataToScreen();
	}
	return true;
}

bool qoEncoderDetailsGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	if (fPresetPopupID == 0 || view.RecordID() != fPresetPopupID)
		return false;
	return fPresets.DescribePreset(fSelectedPreset, text) == 0;
}

void qoEncoderDetailsGlass::WindowModalAlert_Response(int32_t question, int32_t button, bool)
{
	// The table's note about the deletion then updates the popup and the page in handle_Default.
	if (question == kQuestionDeletePreset && button == eDialogOptions::kButtonFirst)
		fPresets.DeletePreset(fPresetToDelete);
	if (question != kQuestionReplacePreset)
		return;
	if (button == eDialogOptions::kButtonFirst) {
		fPresetName = fNameToReplace;
		fPresets.ReplacePreset(fNameToReplace, fReplacingSettings);
	}
	// Either answer ends the question, so the pending name and settings are dropped on cancel too.
	fNameToReplace = "";
	fReplacingSettings.MakeEmpty();
}

void qoEncoderDetailsGlass::WindowModalRequest_Response(int32_t question, int32_t button, const char* text)
{
	if (question != kQuestionPresetName || button != eDialogOptions::kButtonFirst || text == nullptr
		|| text[0] == '\0' || !fPageShown || !fExportGUI)
		return;
	// Taken from the page as it stands, so unsaved edits go into the named preset while the one
	// being edited keeps its stored settings.
	zRecord settings;
	if (fExportGUI->GetRukViewSettings(settings) < 0)
		return;
	save_preset(text, settings);
}

// A new preset; a name that is taken is replaced only once the operator
// says so, so that one preset keeps each name and OK stores into the one
// just saved.
void qoEncoderDetailsGlass::save_preset(const char* name, const zRecord& settings)
{
	zRecord existing;
	// A nonzero result means that the name is free. fPresetName is set before AddPreset so that
	// the note about the new preset finds it, whenever that note is delivered.
	if (fPresets.GetPreset(name, &existing, nullptr) != 0) {
		fPresetName = name;
		fPresets.AddPreset(name, &settings, nullptr);
		return;
	}
	fNameToReplace = name;
	// A copy, because the answer arrives in WindowModalAlert_Response after the caller's local
	// record has gone.
	fReplacingSettings.Copy(settings, true, false);
	bGuiHooks& texts = bGuiHooks::Current();
	const zString message = zFormatChecked(texts.Lookup("replace_preset_warning_S"), {name});
	eDialogOptions options(kQuestionReplacePreset, message, nullptr);
	options.buttons[0] = "replace_preset";
	options.buttons[1] = "dialog_cancel";
	WindowModalAlert(options);
}

void qoEncoderDetailsGlass::DataToScreen()
{
	LockRead();
	fSelectedPreset = ScreenToData_PopupCmd(fPresetPopupID, fPresetMenu, "");
	UnlockRead();
	// Passed as a copy, so the argument holds even if fSelectedPreset changes during the call.
	select_preset(zString(fSelectedPreset));
}

// Stores the shown page only; edits that fSaved holds for other formats are not written. The
// target is the popup's preset, and without a page or a selection nothing is stored.
void qoEncoderDetailsGlass::ScreenToData()
{
	LockRead();
	const zString selected(ScreenToData_PopupCmd(fPresetPopupID, fPresetMenu, ""));
	UnlockRead();
	fEdited.MakeEmpty();
	if (!fPageShown || !fExportGUI || selected.Length() == 0)
		return;
	if (fExportGUI->GetRukViewSettings(fEdited) == 0)
		fPresets.SetPresetEncoder(selected, fEdited);
}

bool qoEncoderDetailsGlass::format_chosen(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	const char* format = newValues != nullptr ? newValues->AsCString(kRukCommand, nullptr) : nullptr;
	// The empty test matters because find_item answers an empty name with the first item.
	if (format == nullptr || find_item(fFormatMenu, format) == nullptr || format[0] == '\0')
		return false;
	// The preset's settings belong to the format being left, so a page built for the new one
	// starts from an empty record. The edits on the old page are kept for a return to it.
	fEdited.MakeEmpty();
	switch_format(zString(format), Keep::kYes);
	return true;
}

bool qoEncoderDetailsGlass::preset_chosen(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	const char* command = newValues != nullptr ? newValues->AsCString(kRukCommand, nullptr) : nullptr;
	if (command == nullptr || command[0] == '\0' || same_text(command, kSavePresetCommand)
		|| same_text(command, kDeletePresetCommand))
		return false;  // the two commands go on to HandleCommand
	// These edits belong to the preset being left. switch_format prefers them to fEdited, so
	// keeping them would lay the old preset's values over the new one's.
	fSaved.clear();
	fEdited.MakeEmpty();
	DataToScreen();
	return true;
}

void qoEncoderDetailsGlass::build_format_popup()
{
	fFormatMenu.MakeEmpty();
	fDefaultFormat = "";
	if (moFormatsIterator* formats = moFiles::CreateFormatIterator()) {
		for (formats->Init(); !formats->Done(); formats->Next()) {
			moFormatsIterator::mo_format format{};
			if (formats->Current(format) < 0 || !format.listed || format.format_name == nullptr)
				continue;
			if (fFormatRestriction.Length() != 0 && !same_text(format.format_name, fFormatRestriction))
				continue;
			// The first format accepted becomes the default for presets that name none.
			if (fFormatMenu.ChildCount() == 0)
				fDefaultFormat = format.format_name;
			auto* item = new zRecord;
			item->SetCString(kMenuTitle, format.format_name);
			item->SetCString(kRukCommand, format.format_name);
			fFormatMenu.AddChild(item);
		}
		formats->Delete();
	}
	// A choice needs two formats. With three listed and no restriction the popup appears;
	// restricted to one of them the menu has a single item, the group is hidden and the ID stays
	// 0, which select_format_item and toggle_format take as no popup.
	if (fFormatMenu.ChildCount() > 1) {
		fFormatPopupID = Init_Popup(kFormatPopup, fFormatMenu);
		return;
	}
	fFormatPopupID = 0;
	if (eView* group = ViewFindByName(kFormatGroup)) {
		LockWrite();
		group->SetVisibility(false);
		UnlockWrite();
	}
}

void qoEncoderDetailsGlass::build_preset_popup()
{
	fPresetMenu.MakeEmpty();
	fPresets.BuildPresetMenu(fPresetMenu, fFormatRestriction, bPresetTitles::kNames);
	fPresetMenu.AddChild(menu_item("---", nullptr));
	fPresetMenu.AddChild(menu_item("save_preset", kSavePresetCommand));
	fPresetMenu.AddChild(menu_item("delete_preset", kDeletePresetCommand));
	fPresetPopupID = Init_Popup(kPresetPopup, fPresetMenu);
}

void qoEncoderDetailsGlass::select_preset_item(const char* name)
{
	LockWrite();
	DataToScreen_PopupByCmd(fPresetPopupID, fPresetMenu, name);
	UnlockWrite();
}

void qoEncoderDetailsGlass::select_format_item(const char* format)
{
	if (fFormatPopupID == 0)
		return;
	LockWrite();
	DataToScreen_PopupByCmd(fFormatPopupID, fFormatMenu, format);
	UnlockWrite();
}

void qoEncoderDetailsGlass::select_preset(const char* name)
{
	// Built afresh instead of using fPresetMenu, whose save and delete items could otherwise be
	// found as if they were presets. An empty name selects the first preset.
	zRecord menu;
	fPresets.BuildPresetMenu(menu, fFormatRestriction, bPresetTitles::kNames);
	const zRecord* item = find_item(menu, name);
	if (item == nullptr) {
		// The settings stay; the page shows them in the default format.
		select_format_item(fDefaultFormat);
		switch_format(zString(fDefaultFormat), Keep::kNo);
		return;
	}
	const zString command(item->AsCString(kRukCommand, ""));
	fEdited.MakeEmpty();
	// Must precede switch_format, which hands fEdited to the page.
	fPresets.GetPreset(command, &fEdited, nullptr);
	fPresetName = command;
	const char* own = fEdited.AsCString(kEncoderFormat, "");
	const zString format(own[0] != '\0' ? own : fDefaultFormat.String());
	select_format_item(format);
	select_preset_item(command);
	switch_format(format, Keep::kNo);
}

// Shows the named format's page. Keep::kYes first puts the present page's settings into fSaved;
// Keep::kNo drops them. Fails without a container, a known format or a movie, and then leaves the
// present page up.
int32_t qoEncoderDetailsGlass::switch_format(const char* name, Keep keep)
{
	eView* container = OwnerSash() != nullptr ? ViewFindByName(kPageContainer) : nullptr;
	uint32_t format = 0;
	if (container == nullptr || moFiles::GetFormatID(name, &format) < 0)
		return zerr_failed;
	if (keep == Keep::kYes && fPageShown && fExportGUI) {
		zRecord settings;
		if (fExportGUI->GetRukViewSettings(settings) == 0)
			keep_settings(fFormatID, settings);
	}
	if (fMovie && format == fFormatID) {
		// A format chosen again keeps what the page shows.
		if (keep == Keep::kNo && fPageShown && fExportGUI)
			fExportGUI->ChangeRukViewSettings(fEdited);
		return 0;
	}
	// Created before anything is taken down, so that a failure here costs nothing on screen.
	xRef<moMovie> movie;
	if (moFiles::CreateMovie(movie.Out(), format) < 0 || !movie)
		return zerr_failed;
	// Hidden while the pages are exchanged and shown again at the end, whether or not the format
	// supplied a page.
	set_page_parent_visible(container, false);
	fExportGUI.Reset();
	fMovie.Reset();
	// Has to run before fFormatID changes, because it finds the old page by that value.
	take_down_page(container);
	fMovie = std::move(movie);
	fFormatID = format;

	moXIExportGUI* gui = nullptr;
	if (fMovie->QueryInterface(kmoXIExportGUI, reinterpret_cast<void**>(&gui)) == 0 && gui != nullptr) {
		fExportGUI.Reset(gui);
		Page* page = built_page(format);
		const bool reused = page != nullptr;
		if (reused) {
			// The page outlived the movie it was built for, so the new movie's interface is
			// pointed at it.
			fExportGUI->SetRukViewInterface(page->view, page->glass);
		} else if (ePhoenix* phoenix = fOwner.GetPhoenix()) {
			int32_t flags = kPageFlagBase;
			if (fMode == kModeApplication)
				flags |= kPageFlagApplication;
			// An exact float comparison: 16.0f / 9.0f style values of about 1.7777778 match, while
			// a rounded 1.78f does not and leaves the flag off.
			if (fAspectRatio == float(16.0 / 9.0))
				flags |= kPageFlagWide;
			Page made{format, nullptr, nullptr};
			if (fExportGUI->GetRukViewInterface(fEdited, flags, *phoenix, *Purse(), &made.view, &made.glass) == 0
				&& made.view != nullptr) {
				fPages.push_back(made);
				// Taken after push_back, which may move the vector's elements and invalidate
				// earlier pointers.
				page = &fPages.back();
			} else {
				// A page without a view cannot be shown, so whatever half was made is freed here
				// and not listed.
				delete made.glass;
				delete made.view;
			}
		}
		if (page != nullptr) {
			put_up_page(container, *page);
			// Kept edits come first, then fEdited for a reused page; a new page was already built
			// from fEdited. For example, edit format A, choose B, then A again: A's page is reused
			// and gets the settings kept when it was left.
			const zRecord* saved = saved_settings(format);
			if (saved != nullptr)
				fExportGUI->ChangeRukViewSettings(*saved);
			else if (reused)
				fExportGUI->ChangeRukViewSettings(fEdited);
		}
	}
	set_page_parent_visible(container, true);
	LockWrite();
	container->ForceReLayout(0, 0);
	UnlockWrite();
	return 0;
}

// Takes the page out of the window without freeing it. It stays in fPages, and with fPageShown
// false the destructor deletes it unless it is put up again.
void qoEncoderDetailsGlass::take_down_page(eView* container)
{
	if (!fPageShown)
		return;
	fPageShown = false;
	Page* page = built_page(fFormatID);
	if (page == nullptr)
		return;
	if (page->glass != nullptr)
		RemoveGlass(page->glass);
	LockWrite();
	page->view->DetachFromWindow();
	container->RemoveChildPtr(page->view);
	UnlockWrite();
}

// The reverse of take_down_page: the view is in the window's tree before its glass is embedded.
void qoEncoderDetailsGlass::put_up_page(eView* container, const Page& page)
{
	LockWrite();
	container->AddChildView(page.view);
	page.view->SetVisibility(true);
	page.view->AttachToWindow();
	UnlockWrite();
	if (page.glass != nullptr)
		EmbedGlass(page.glass);
	fPageShown = true;
}

// The pointer goes stale when fPages grows or loses an entry.
qoEncoderDetailsGlass::Page* qoEncoderDetailsGlass::built_page(uint32_t format)
{
	for (Page& page : fPages) {
		if (page.format == format)
			return &page;
	}
	return nullptr;
}

// Null when no edits are kept for the format. The record stays owned by fSaved, so it lasts until
// keep_settings replaces it or the list is cleared.
const zRecord* qoEncoderDetailsGlass::saved_settings(uint32_t format) const
{
	for (const Saved& saved : fSaved) {
		if (saved.format == format)
			return saved.settings.get();
	}
	return nullptr;
}

// Holds one entry per format: later edits replace earlier ones.
void qoEncoderDetailsGlass::keep_settings(uint32_t format, const zRecord& settings)
{
	auto copy = std::make_unique<zRecord>(settings);
	for (Saved& saved : fSaved) {
		if (saved.format == format) {
			saved.settings = std::move(copy);
			return;
		}
	}
	fSaved.push_back(Saved{format, std::move(copy)});
}

void qoEncoderDetailsGlass::set_page_parent_visible(eView* container, bool visible)
{
	LockWrite();
	if (eView* parent = container->Parent())
		parent->SetVisibility(visible);
	UnlockWrite();
}

void qoEncoderDetailsGlass::ask_for_name()
{
	// The two commands are items of the popup, which the widget shows as
	// chosen: the preset goes back.
	select_preset_item(fSelectedPreset);
	eDialogOptions options(kQuestionPresetName, "enter_preset_name", nullptr);
	options.buttons[1] = "dialog_cancel";
	options.requestText = bGuiHooks::Current().Lookup("unnamed_preset");
	WindowModalRequest(options);
}

void qoEncoderDetailsGlass::ask_to_delete()
{
	select_preset_item(fSelectedPreset);
	// The name is fixed when the question is asked, and the answer deletes this one. The message
	// shows its looked-up text instead of the raw name.
	fPresetToDelete = fPresetName;
	bGuiHooks& texts = bGuiHooks::Current();
	const zString message = zFormatChecked(texts.Lookup("remove_preset_warning_S"), {texts.Lookup(fPresetName)});
	eDialogOptions options(kQuestionDeletePreset, message, nullptr);
	options.buttons[1] = "dialog_cancel";
	WindowModalAlert(options);
}

void qoEncoderDetailsGlass::toggle_format()
{
	eView* popup = fFormatPopupID != 0 ? ViewByID(fFormatPopupID) : nullptr;
	LockRead();
	const bool visible = popup != nullptr && popup->IsVisible(false);
	const int32_t current = ScreenToData_Popup(fFormatPopupID, 0);
	UnlockRead();
	// Without a visible popup there is no choice of format to toggle.
	if (!visible)
		return;
	build_format_popup();
	// Switches between the first two formats: 0 goes to 1, and 1 goes to 0, as does any later item
	// such as 2.
	const int32_t next = current == 0 ? 1 : 0;
	if (fFormatPopupID == 0 || next >= fFormatMenu.ChildCount())
		return;
	LockWrite();
	DataToScreen_Popup(fFormatPopupID, next);
	UnlockWrite();
	// Emptied as in format_chosen, but Keep::kNo drops the edits on the page being left.
	fEdited.MakeEmpty();
	switch_format(zString(fFormatMenu.Child(uint32_t(next))->AsCString(kRukCommand, "")), Keep::kNo);
}

void qoEncoderDetailsGlass::open_help()
{
	// Stays 0 when the page has no such tabs, which opens the overview; only tab 1 leads to the
	// audio help.
	int32_t tab = 0;
	if (eView* tabs = OwnerSash() != nullptr ? ViewFindByName(kPageTabs) : nullptr) {
		LockRead();
		tab = tabs->AsInt32(kRukCurrentTab, 0);
		UnlockRead();
	}
	fOwner.OpenDocumentation(kHelpTopic, tab == kAudioTab ? "audio" : "overview");
}
