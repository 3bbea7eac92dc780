/*
 * Ties a platform window to its content: a sash holds the view tree, and the window passes it
 * commands, ticks, preferences and close requests while it is installed. InstallSash hands over
 * the title and the menu bar description kept since construction. GUI locks go to the sash and are
 * counted, and Close refuses while that count is not 0, so the caller has to try again later.
 * After a successful Close the sash is gone, and calls that forward to it do nothing or return a
 * default.
 */
#include "eWindow.h"

#include <cstdlib>
#include <cstring>

#include "eChooseFont.h"
#include "eKeyBoard.h"
#include "eOSMenuBar.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowManager.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

struct RebuildContext {
	eWindow* window;
};

bool rebuild_window_item(zRecord& record, void* context)
{
	static_cast<RebuildContext*>(context)->window->Menu_RebuildItem(record, record.AsCString(kRukName, nullptr),
		record.AsCString(kRukCommand, nullptr));
	return true;
}

}  // namespace

eWindow::eWindow(eWindowManager* manager, const zRecord& menuBar, zRect& frame, const zString& title,
	int32_t style, eWindow* parent)
	: fManager(manager), fParent(parent), fTitle(title), fStyle(style), fFrame(frame),
	  fNonMenuKeys(std::make_unique<zRecord>()), fMenuBarDescription(std::make_unique<zRecord>())
{
	// The window keeps its own copy, because the sash that takes over the menu bar is installed
	// later.
	fMenuBarDescription->Copy(menuBar, true, true);
}

eWindow::~eWindow()
{
	delete fSash;
	delete fMenuBar;
}

void eWindow::GUI_LockWrite()
{
	if (fSash != nullptr)
		fSash->table_lock(true);
	// Read and write locks share one count, so Close refuses for either kind.
	fLockDepth.fetch_add(1);
}

void eWindow::GUI_UnlockWrite()
{
	// The count drops last: once it reads 0, Close may delete the sash.
	if (fSash != nullptr)
		fSash->table_unlock(true);
	fLockDepth.fetch_sub(1);
}

void eWindow::GUI_LockRead()
{
	if (fSash != nullptr)
		fSash->table_lock(false);
	fLockDepth.fetch_add(1);
}

void eWindow::GUI_UnlockRead()
{
	// The count drops last: once it reads 0, Close may delete the sash.
	if (fSash != nullptr)
		fSash->table_unlock(false);
	fLockDepth.fetch_sub(1);
}

void eWindow::Notice_OSHasResized(int32_t width, int32_t height)
{
	if (fSash != nullptr)
		fSash->Resize(width, height);
	// Edges are inclusive: left 100 and width 800 give right 899.
	fFrame.right = fFrame.left + width - 1;
	fFrame.bottom = fFrame.top + height - 1;
}

void eWindow::SetWindowTitle(const zString& title)
{
	fTitle = title;
}

void eWindow::WindowTitle(zString* out)
{
	*out = fTitle;
}

void eWindow::GetWindowInformation(zRecord& info)
{
	info.SetRect(kRukFrame, fFrame);
	if (fSash != nullptr)
		fSash->GetWindowInformation(info);
}

void eWindow::SetWindowInformation(const zRecord& info)
{
	if (fSash != nullptr)
		fSash->SetWindowInformation(info);
}

void eWindow::Activate(bool active)
{
	eChooseFont::WindowActivating(active, &fFontPanelWasVisible);
	if (fSash != nullptr)
		fSash->Activate(active);
}

void eWindow::InstallSash(eSash* sash)
{
	// The sash is recorded under the window's ID, so that the window manager can drop the record
	// by that ID when the window goes.
	fManager->SashData()->SetWindowID(sash->SashID(), fWindowID);
	fSash = sash;
	fSash->SetTitle(fTitle);
	fSash->AttachToWindow(this);
	if (fMenuBarDescription != nullptr) {
		fSash->MenuBar_Set(*fMenuBarDescription);
		fMenuBarDescription.reset();
	}
	SetWindowMinMax(fSash->GetMinMax());
}

void eWindow::Menu_Create()
{
	if (fMenuBar == nullptr) {
		eOSData data;
		OSData(&data);
		fMenuBar = eOSMenuBar::Factory(data);
		if (fMenuBar == nullptr)
			return;
	}
	// Needed when the menu is made after fSash is set but before InstallSash reaches its own
	// handover. Whichever comes first resets the description, so the sash gets it once and its
	// copy is the one in use from then on.
	if (fSash != nullptr && fMenuBarDescription != nullptr) {
		fSash->MenuBar_Set(*fMenuBarDescription);
		fMenuBarDescription.reset();
	}
	const zRecord* description = fSash != nullptr ? fSash->MenuBar_Get() : fMenuBarDescription.get();
	if (description != nullptr)
		fMenuBar->Build(*description, fManager->CommandTable());
	fMenuBar->Install();
}

void eWindow::Menu_Rebuild(int32_t menuID)
{
	if (fSash == nullptr)
		return;
	zRecord* bar = fSash->MenuBar_Get();
	for (int32_t i = 0; i < bar->ChildCount(); i++) {
		zRecord& menu = *bar->Child(uint32_t(i));
		const int32_t id = menu.AsInt32(kRukMenuId, 0);
		// A menuID of 0 rebuilds the whole bar, another value the first menu with that ID.
		if (menuID != 0 && id != menuID)
			continue;
		RebuildContext context{this};
		// The records are updated first, since RebuildMenu is given them for the platform menu.
		menu.DoForEach(rebuild_window_item, &context, zRecord::kVisitParentFirst);
		if (fMenuBar != nullptr)
			fMenuBar->RebuildMenu(menu, id, fManager->CommandTable());
		if (menuID != 0)
			break;
	}
}

void eWindow::Keymap_Set(const zRecord& keymap)
{
	// Without a menu bar the call changes nothing, so Menu_Create has to come first.
	if (fMenuBar == nullptr)
		return;
	fKeymap = std::make_unique<zRecord>();
	fKeymap->Copy(keymap, true, true);
	// A fresh record keeps keys of an earlier keymap out of the search in
	// Keymap_NonMenuCommandForKey.
	fNonMenuKeys = std::make_unique<zRecord>();
	fMenuBar->AssignKeymap(*fKeymap, *fNonMenuKeys);
}

int32_t eWindow::Keymap_Get(zRecord& out)
{
	if (fKeymap == nullptr)
		return -1;
	out.Copy(*fKeymap, true, true);
	return 0;
}

int32_t eWindow::Keymap_NonMenuCommandForKey(const char* key, int32_t modifiers, zString& command)
{
	if (key == nullptr)
		return -1;
	for (int32_t i = 0; i < fNonMenuKeys->ChildCount(); i++) {
		const zRecord& entry = *fNonMenuKeys->Child(uint32_t(i));
		const char* textKey = entry.AsCString(platform_id(), nullptr);
		if (textKey == nullptr)
			continue;
		int32_t parsedKey = 0;
		int32_t parsedModifiers = 0;
		// The key text goes through the language lookup first, so a translation may bring its own
		// hotkey; an entry that can't be parsed is passed over.
		if (eKeyBoard::ParseHotkeyString(ePatois::Default()->Lookup(textKey), &parsedKey, &parsedModifiers) != 0)
			continue;
		// Letters are compared in lower case: a parsed 'S' (83) becomes 's' (115), so the caller
		// has to pass "s". The modifiers must match exactly, and the first match wins.
		if (parsedKey >= 'A' && parsedKey <= 'Z')
			parsedKey += 'a' - 'A';
		if (parsedKey == static_cast<unsigned char>(key[0]) && parsedModifiers == modifiers) {
			command = entry.AsCString(kRukCommand, "");
			return 0;
		}
	}
	return -1;
}

bool eWindow::HandleCommand(const char* command)
{
	return fSash != nullptr && fSash->HandleCommand(command);
}

void eWindow::SwitchLanguage(const char* language)
{
	if (fSash != nullptr)
		fSash->SwitchLanguage(language);
	if (fMenuBar != nullptr)
		fMenuBar->SwitchLanguage(fManager->CommandTable());
}

int32_t eWindow::Close()
{
	// A held lock leaves the window untouched, so the call can be repeated; the window manager
	// does so from its closing list.
	if (fLockDepth.load() != 0)
		return -1;
	fClosed = true;
	eChooseFont::WindowClosing();
	if (fSash != nullptr) {
		// The sash lets go of the window and its owner before it is deleted. fSash is then
		// cleared, so that later calls and the destructor find nothing to forward to or free.
		fSash->DetachFromWindow();
		fSash->RemoveFromOwner();
		delete fSash;
		fSash = nullptr;
	}
	return 0;
}

eHiero_OSConduit* eWindow::Hiero_OSConduit()
{
	if (fConduit == nullptr)
		fConduit = std::make_unique<eHiero_OSConduit>();
	return fConduit.get();
}

int32_t eWindow::Hiero_Get(zString* out, const char* name)
{
	if (name == nullptr)
		return -1;
	if (std::strcmp(name, "width") == 0 || std::strcmp(name, "height") == 0) {
		const bool width = name[0] == 'w';
		const int32_t size = width ? fFrame.right - fFrame.left + 1 : fFrame.bottom - fFrame.top + 1;
		*out = std::to_string(size).c_str();
		return 0;
	}
	if (std::strcmp(name, "title") == 0) {
		*out = fTitle;
		return 0;
	}
	return -1;
}

int32_t eWindow::Hiero_Set(zString* oldOut, const char* name, const char* value)
{
	if (name == nullptr || value == nullptr)
		return -1;
	if (std::strcmp(name, "width") == 0 || std::strcmp(name, "height") == 0) {
		zRect frame = fFrame;
		const int32_t size = int32_t(std::strtol(value, nullptr, 10));
		if (name[0] == 'w')
			frame.right = frame.left + size - 1;
		else
			frame.bottom = frame.top + size - 1;
		ResizeWindow(frame);
		return 0;
	}
	if (std::strcmp(name, "title") == 0) {
		if (oldOut != nullptr)
			*oldOut = fTitle;
		SetWindowTitle(zString(value));
		return 0;
	}
	if (std::strcmp(name, "execute") == 0) {
		// Answers -1 whether the command ran or not: scripting learns
		// nothing from it.
		if (value[0] == '<') {
			// Text starting with '<' is read as XML whose command attribute is run; if it doesn't
			// parse, nothing runs.
			zRecord parsed;
			if (zXML::ParseBuffer(zXML::kOptAttributes, &parsed, value, -1) == 0)
				Cmd_Execute(parsed.AsCString(kRukCommand, ""));
		} else {
			Cmd_Execute(value);
		}
	}
	return -1;
}

int32_t eWindow::Hiero_FindView(eView** out, const char* name)
{
	if (fSash == nullptr || fSash->RootView() == nullptr || name == nullptr)
		return -1;
	GUI_LockWrite();
	eView* view = fSash->RootView()->ChildByName(name, true);
	GUI_UnlockWrite();
	*out = view;
	return view != nullptr ? 0 : -1;
}

void eWindow::EmbedGlass(eGlass* glass)
{
	if (fSash != nullptr)
		fSash->EmbedGlass(glass);
}

eRootView* eWindow::RootView()
{
	return fSash != nullptr ? fSash->RootView() : nullptr;
}

bool eWindow::Cmd_Execute(const char* command)
{
	return fManager->Cmd_Execute(this, command);
}

void eWindow::TriggerCloseWindow()
{
	if (fSash != nullptr)
		fSash->TriggerCloseWindow();
}

void eWindow::TriggerCommand(const char* command)
{
	if (fSash != nullptr)
		fSash->TriggerCommand(command);
}

void eWindow::Menu_RebuildItem(zRecord& menu, const char* name, const char* command)
{
	// The call climbs to the topmost parent first, which asks the manager, and the sashes follow
	// on the way back down. So the window's own sash comes last and can override what the others
	// set.
	if (fParent != nullptr)
		fParent->Menu_RebuildItem(menu, name, command);
	else
		fManager->Menu_RebuildItem(menu, name, command);
	if (fSash != nullptr)
		fSash->Menu_RebuildItem(menu, name, command);
}

bool eWindow::TooltipForPoint(zPoint& point, zString& text, zRect& rect)
{
	if (fSash == nullptr || fSash->RootView() == nullptr)
		return false;
	GUI_LockWrite();
	eView* view = fSash->RootView()->ChildByPoint(point, true);
	bool shown = false;
	if (view != nullptr) {
		// The sash gets the point relative to the view: 130, 50 over a view at 100, 40 becomes 30,
		// 10. Once a view is found, point and rect come back changed even when no tooltip is
		// shown.
		rect = view->Frame();
		point.x -= rect.left;
		point.y -= rect.top;
		shown = fSash->TooltipForView(*view, text, rect, point);
	}
	GUI_UnlockWrite();
	return shown;
}

bool eWindow::MenuBar_Exists()
{
	return fSash != nullptr && fSash->MenuBar_Get()->ChildCount() > 0;
}

int32_t eWindow::State_CloseRequest(eCloseReason reason)
{
	// The state is set before the sash is asked, since the answer may come while the request is
	// still running.
	fState = kClosing;
	return fSash != nullptr ? fSash->State_CloseRequest(reason) : 0;
}

void eWindow::Prefs_Changed(zRecord& prefs)
{
	if (fSash != nullptr)
		fSash->Prefs_Changed(prefs);
}

void eWindow::Ticker_Tick()
{
	if (fSash != nullptr)
		fSash->Ticker_Tick();
}

void eWindow::OneShot_Fire()
{
	if (fSash != nullptr)
		fSash->OneShot_Fire();
}
