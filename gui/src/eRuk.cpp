/*
 * Registers the gui module's start and stop work with the boot system and gives the numeric kRuk
 * ids their text names. Startup declares the two modules it depends on, feeds the id table to the
 * shared string registry, and then starts four gui services; shutdown stops those four. The table
 * is constant and is also handed out read-only through Registrations, so other code can walk the
 * same pairs that were registered.
 */
#include "eRuk.h"

#include "clTovar.h"
#include "eChooseFont.h"
#include "eDialog.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "zBoot.h"
#include "zQuon.h"

namespace {

// The constructor of this namespace-scope object runs during static initialisation and hands zBoot
// the two functions with the module's key. Nothing in this code calls them directly.
zBoot gRukBoot(eRuk::boot_Startup, eRuk::boot_Shutdown, eRuk::kModuleKey);

// In the vocabulary's order. resize_by and window_class are named twice by
// the vocabulary: the second registration finds its pair and changes
// nothing.
const eRuk::Registration kRegistrations[] = {
	{kRukName, "name"},
	{kRukFrame, "frame"},
	{kRukVisible, "visible"},
	{kRukGap, "gap"},
	{kRukRowGap, "row_gap"},
	{kRukColGap, "col_gap"},
	{kRukWeight, "weight"},
	{kRukBorder, "border"},
	{kRukPin, "pin"},
	{kRukMinWidth, "min_width"},
	{kRukMinHeight, "min_height"},
	{kRukMaxWidth, "max_width"},
	{kRukMaxHeight, "max_height"},
	{kRukMinMax, "min_max"},
	{kRukMenuBar, "menu_bar"},
	{kRukMenuId, "menu_id"},
	{kRukCommand, "command"},
	{kRukSubCommand, "sub_command"},
	{kRukCmd16ID, "cmd16ID"},
	{kRukChecked, "checked"},
	{kRukDimmed, "dimmed"},
	{kRukClicks, "clicks"},
	{kRukValue, "value"},
	{kRukRadioGroup, "radio_group"},
	{kRukDirection, "direction"},
	{kRukRangeTicks, "range_ticks"},
	{kRukRangeMin, "range_min"},
	{kRukRangeMax, "range_max"},
	{kRukTextLimit, "text_limit"},
	{kRukNumeric, "numeric"},
	{kRukPassword, "password"},
	{kRukVertical, "vertical"},
	{kRukWidth, "width"},
	{kRukHeight, "height"},
	{kRukTouchOnly, "touch_only"},
	{kRukDrop, "drop"},
	{kRukSelected, "selected"},
	{kRukSelectByName, "select_by_name"},
	{kRukContent, "content"},
	{kRukOptions, "options"},
	{kRukGrow, "grow"},
	{kRukJustification, "justification"},
	{kRukSelectionChanged, "selection_changed"},
	{kRukWindowId, "window_id"},
	{kRukCurrentTab, "current_tab"},
	{kRukTimeMilliseconds, "time_milliseconds"},
	{kRukClosed, "closed"},
	{kRukLanguage, "language"},
	{kRukButton, "button"},
	{kRukGhosted, "ghosted"},
	{kRukProportional, "proportional"},
	{kRukNormal, "normal"},
	{kRukOver, "over"},
	{kRukDown, "down"},
	{kRukDisabled, "disabled"},
	{kRukDisabledAlpha, "disabled_alpha"},
	{kRukNormalTextColor, "normal_text_color"},
	{kRukDownTextColor, "down_text_color"},
	{kRukBorderless, "borderless"},
	{kRukTabHidden, "tab_hidden"},
	{kRukIcon, "icon"},
	{kRukCurrent, "current"},
	{kRukExpandChild, "expand_child"},
	{kRukMultipleSelection, "multiple_selection"},
	{kRukText, "text"},
	{kRukScroll, "scroll"},
	{kRukToggle, "toggle"},
	{kRukCanClose, "can_close"},
	{kRukOpenSize, "open_size"},
	{kRukLook, "look"},
	{kRukDoubleClick, "double_click"},
	{kRukPartClick, "part_click"},
	{kRukCenter, "center"},
	{kRukAlign, "align"},
	{kRukTip, "tip"},
	{kRukFocus, "focus"},
	{kRukDefaultButton, "default_button"},
	{kRukTriggerClose, "trigger_close"},
	{kRukRemoveForOs, "remove_for_os"},
	{kRukOnlyForOs, "only_for_os"},
	{kRukPreference, "preference"},
	{kRukTrackBegin, "track_begin"},
	{kRukTrackPoint, "track_point"},
	{kRukModifiers, "modifiers"},
	{kRukTrackEnd, "track_end"},
	{kRukContextClick, "context_click"},
	{kRukTabOrder, "tab_order"},
	{kRukTabGroup, "tab_group"},
	{kRukRukDoesUndo, "ruk_does_undo"},
	{kRukSaveValue, "save_value"},
	{kRukResizeBy, "resize_by"},
	{kRukResizeBy, "resize_by"},
	{kRukSnapshot, "snapshot"},
	{kRukOn, "on"},
	{kRukOff, "off"},
	{kRukNoResize, "no_resize"},
	{kRukSourceId, "source_id"},
	{kRukOsWindowBorder, "os_window_border"},
	{kRukMacMenuBar, "mac_menu_bar"},
	{kRukWindowClass, "window_class"},
	{kRukWindowClass, "window_class"},
	{kRukMenuItemSendsOnlyCommand, "menu_item_sends_only_command"},
	{kRukAlternatingRowColors, "alternating_row_colors"},
	{kRukDialogId, "dialog_id"},
	{kRukDialogWhat, "dialog_what"},
	{kRukOnlyForApp, "only_for_app"},
	{kRukForceHeightUsingRowHeight, "force_height_using_row_height"},
	{kRukSplitterSetsBarValue, "splitter_sets_bar_value"},
	{kRukWindowInfoUniqueId, "window_info_unique_id"},
};

}  // namespace

// Empty, because the module's work sits in boot_Startup and boot_Shutdown, which gRukBoot passes
// on.
void eRuk::boot_Module()
{
}

void eRuk::boot_Startup()
{
	// Dependencies are declared before any other work, so that what follows can count on both
	// modules.
	zBoot::Depends('quon', zQuon::boot_Module);
	zBoot::Depends(clTovar::kModuleKey, clTovar::boot_Module);
	// The names go in before the four services start, so a service that looks up a variable by its
	// text finds the id used here.
	string_defines();
	ePatois::Startup();
	eChooseFont::Startup();
	eDialog::Startup();
	eEventProtection::Startup();
}

void eRuk::boot_Shutdown()
{
	eChooseFont::Shutdown();
	ePatois::Shutdown();
	eDialog::Shutdown();
	eEventProtection::Shutdown();
}

void eRuk::string_defines()
{
	// Default() is the shared registry, so after this loop a text such as "command" leads to
	// kRukCommand everywhere. eSash relies on that when a description gives a variable by name.
	zStringID* registry = zStringID::Default();
	for (const Registration& entry : kRegistrations)
		registry->Add(entry.id, entry.name);
}

const eRuk::Registration* eRuk::Registrations(int32_t* count)
{
	// The count comes from the array's size, so a new row needs no other edit. It counts rows, not
	// distinct ids: resize_by and window_class count twice each. A null count is allowed.
	if (count != nullptr)
		*count = int32_t(sizeof(kRegistrations) / sizeof(kRegistrations[0]));
	// This is the static table itself, so the caller must not free it.
	return kRegistrations;
}
