/*
 * Offers the picture-in-picture layouts for the selected shot and applies the one chosen.
 * show_pip_popup builds a menu in which each layout has the possible second sources below it, and
 * the layout index and asset id are written into the entry's command. apply_pip_choice later reads
 * that command back from the view, parses it and changes the shot. Both sides must therefore agree
 * on kPipPrefix, on the "index:asset" form and on the order of fLayouts.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "eDataGlass.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoDocument.h"
#include "qoServiceMainGlass.h"
#include "qoSettingsStore.h"
#include "qoShotLayout.h"
#include "zRecord.h"

namespace {

constexpr const char* kPipPipView = "glimova_add_pip";
constexpr const char* kSwapCommand = "cmd_swap_media_in_shot";
constexpr const char* kNoPipCommand = "cmd_no_pip_for_shot";
constexpr const char* kPipPrefix = "cmd_pip_pop_";
constexpr const char* kSwitchGo = "cmd_switch_go";
constexpr zVarID kTitle = 'titl';
constexpr zVarID kCandidateAsset = 'asID';

zRecord* pip_add_item(zRecord& menu, const char* title, const char* subCommand, bool checked, bool dimmed)
{
	auto* item = new zRecord;
	item->SetCString(kTitle, title);
	if (subCommand != nullptr)
		item->SetCString(kRukSubCommand, subCommand);
	item->SetBool(kRukChecked, checked);
	item->SetBool(kRukDimmed, dimmed);
	menu.AddChild(item);
	// Returned so that the caller can hang a submenu below the new entry.
	return item;
}


// "<index>:<asset>" after the prefix, both whole numbers and nothing after.
bool read_choice(const char* rest, int64_t* index, int64_t* asset)
{
	int consumed = 0;
	// %n stores the characters read but does not add to the count of 2. For "1:42" it stores 4,
	// where the string ends; "1:42x" also stores 4 but finds an x there and is refused.
	return std::sscanf(rest, "%" SCNd64 ":%" SCNd64 "%n", index, asset, &consumed) == 2 && rest[consumed] == 0;
}

}  // namespace

void qoServiceMainGlass::show_pip_popup()
{
	const int32_t shot = selected_shot();
	if (shot == 0) {
		alert(kNoShotAlert, "glimova_select_shot_first", "glimova_select_shot_for_pip");
		return;
	}
	const qoShotSources sources = get_shot_sources(fSession, shot);
	zRecord candidates;
	pip_candidates(fSession, candidates);
	zString layout;
	const bool has = current_layout_name(fSession, shot, layout);

	zRecord menu;
	// Swapping needs a second picture, so the entry is dimmed for a shot without a layout, while
	// the entry for none is ticked.
	pip_add_item(menu, bGuiHooks::Current().Lookup("glimova_swap_media"), kSwapCommand, false, !has);
	pip_add_item(menu, "---", nullptr, false, false);
	pip_add_item(menu, bGuiHooks::Current().Lookup("glimova_no_pip"), kNoPipCommand, !has, false);
	for (size_t i = 0; i < fLayouts.size(); i++) {
		const char* name = fLayouts[i]->Name();
		zRecord* item = pip_add_item(menu, name, nullptr, std::strcmp(name, layout) == 0, false);
		for (const zRecord* candidate : candidates.Children()) {
			const int32_t asset = candidate->AsInt32(kCandidateAsset, 0);
			// For layout 1 and asset 42 this gives "cmd_pip_pop_1:42". The current second source
			// is ticked below each layout, not just the one in use.
			const std::string command = kPipPrefix + std::to_string(i) + ":" + std::to_string(asset);
			pip_add_item(*item, candidate->AsCString(kKeyName, ""), command.c_str(), has && asset == sources.second,
				false);
		}
	}
	LockWrite();
	eView* view = ViewFindByName(kPipPipView);
	if (xRef<ePopup_XI> popup = ePopupOf(view)) {
		popup->FillFromMenu(menu);
		view->SetInt32(kRukSelected, -1, kNotifyNever);
		popup->PopUp();
		popup->FillFromMenu(zRecord());
	}
	UnlockWrite();
}

// The choice is read under the view lock and acted on after it is given
// back: the shot changes take the theater's write lock, which must never
// be waited for while a window lock is held.
void qoServiceMainGlass::apply_pip_choice()
{
	const int32_t shot = selected_shot();
	if (shot == 0)
		return;
	LockRead();
	const eView* view = ViewFindByName(kPipPipView);
	// Held in a std::string of its own, so it stays valid after the unlock.
	const std::string choice = view != nullptr ? view->AsCString(kRukSubCommand, "") : "";
	UnlockRead();

	int64_t index = 0;
	int64_t asset = 0;
	if (choice == kNoPipCommand) {
		remove_picture_in_picture(fSession, shot);
		TriggerCommand(kSwitchGo);
	} else if (choice == kSwapCommand) {
		swap_shot_media(fSession, shot);
		TriggerCommand(kSwitchGo);
	} else if (choice.size() > std::strlen(kPipPrefix) && choice.compare(0, std::strlen(kPipPrefix), kPipPrefix) == 0
			   && read_choice(choice.c_str() + std::strlen(kPipPrefix), &index, &asset)) {
		// The numbers are read as 64 bits and checked before the casts. With three layouts an
		// index of 3 is ignored, and an asset id too large for int32_t is refused instead of being
		// cut down to another id.
		if (index >= 0 && index < int64_t(fLayouts.size()) && asset >= INT32_MIN && asset <= INT32_MAX) {
			fLayouts[size_t(index)]->Apply(shot, int32_t(asset));
			GetDocument()->AssetManager()->TouchIconState(shot);
			TriggerCommand(kSwitchGo);
		}
	}
	// Runs after any choice, even an unrecognised one: the sources are read afresh from the shot
	// and stored, and only then is the shot renamed.
	set_shot_sources(fSession, shot, get_shot_sources(fSession, shot));
	rename_shot(fSession, shot);
}
