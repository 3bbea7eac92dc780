// The application object's run sequence and its menu bar.
#include <string>

#include "clFontManager.h"
#include "eApp.h"
#include "eDialog.h"
#include "eOSMenuBar.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eTrackingState.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr const char* kCommonLanguageFile = "patois_common_en.xml";
constexpr const char* kLanguageFile = "patois.xml";

// Carries the application through the untyped context pointer of DoForEach.
struct ItemContext {
	eApp* app;
};

bool rebuild_item(zRecord& item, void* context)
{
	static_cast<ItemContext*>(context)->app->Menu_RebuildItem(item, item.AsCString(kRukName, nullptr),
		item.AsCString(kRukCommand, nullptr));
	return true;
}

// Gives each record its own new menu id, so two copies of one menu description do not share ids.
bool fresh_menu_id(zRecord& record, void*)
{
	record.SetInt32(kRukMenuId, int32_t(zIDGenerator::Generate('m')));
	return true;
}

}  // namespace

// The window manager comes first because dialogs, the menu bar and the event loop all use it. A
// failed step returns its code before the loop is entered; otherwise the result is that of
// Shutdown.
int32_t eApp::Run(bool waitForOS, zRecord* commandLine)
{
	OnAppLaunch();
	fWindowManager = eWindowManager::Factory(this, fPurse);
	if (fWindowManager == nullptr) {
		StopRunning();
		return zerr_unavailable;
	}
	fTrackingState->SetWindowManager(fWindowManager);
	eDialog::SetWindowManagerForDialogs(this, fWindowManager);
	fPhoenix->RegisterBuiltInViews();
	fPhoenix->RegisterSash("eSash", eSash::Factory);
	// A font table that cannot be read leaves the manager's defaults; the
	// run goes on with an object that still takes its messages, so it can
	// quit.
	if (LoadFontTable("fonts.xml") != 0)
		zTrace::Default()->TraceNote("eApp: no font table \"fonts.xml\", the default fonts stay\n");
	// The user has already been alerted and StopRunning called by the time this fails.
	if (load_languages() != 0)
		return -1;
	if (const int32_t result = Startup(); result != 0)
		return result;
	if (const int32_t result = Startup_CommandLine(commandLine); result != 0)
		return result;
	build_app_menu_bar();
	fWindowManager->SetWaitForOS(waitForOS);
	// When there is no waiting for the system, the documents-done step is taken here, before
	// scripting starts.
	if (!waitForOS)
		Startup_OSDoneLoadingDocuments();
	Scripting_Startup();
	fWindowManager->MainEventLoop();
	Scripting_Shutdown();
	return Shutdown();
}

int32_t eApp::load_languages()
{
	zString common;
	zString base;
	// Both files must be found, though only the path of the second is used further on.
	if (fResources->GetResourcePath(kCommonLanguageFile, &common, false) != 0
		|| fResources->GetResourcePath(kLanguageFile, &base, false) != 0) {
		alert("Language resources not located", "Please reinstall application.");
		StopRunning();
		return -1;
	}
	std::string basePath(base.String());
	// Cuts the extension, so "/res/patois.xml" becomes "/res/patois". A dot followed by a slash
	// belongs to a directory and stays, as in "/res.d/patois".
	if (const size_t dot = basePath.rfind('.'); dot != std::string::npos && basePath.find('/', dot) == std::string::npos)
		basePath.erase(dot);
	ePatois* patois = ePatois::Default();
	const std::string language = patois->GetUserLanguage("en");
	patois->Initialize(AppName(), basePath.c_str());
	patois->LoadLanguage(language.c_str());
	// Asks which language is current after the load instead of assuming that the requested one was
	// taken.
	fFontManager->SwitchLanguage(patois->CurrentLanguage());
	return 0;
}

// Any missing piece, from the names to the platform's bar, makes this return quietly, and the run
// goes on without installing a bar.
void eApp::build_app_menu_bar()
{
	zString menuName;
	zString keymapName;
	if (!fPhoenix->GetAppInfo(menuName, keymapName))
		return;
	zRecord menuBar;
	zRecord keymap;
	if (GetMenuBarRecord(menuName.String(), menuBar) != 0
		|| find_dna("keymaps", keymapName.String(), keymap, nullptr) != 0)
		return;
	if (fAppMenuBar == nullptr)
		fAppMenuBar = eOSMenuBar::Factory(eOSData());
	if (fAppMenuBar == nullptr)
		return;
	ItemContext context{this};
	// Items are rebuilt in the record before Build reads it, so the bar starts with their current
	// state.
	menuBar.DoForEach(rebuild_item, &context, zRecord::kVisitParentFirst);
	fAppMenuBar->Build(menuBar, fWindowManager->CommandTable());
	zRecord nonMenuKeys;
	fAppMenuBar->AssignKeymap(keymap, nonMenuKeys);
	fAppMenuBar->Install();
}

// A null name counts as success and leaves out untouched; a name the store does not know gives -1.
int32_t eApp::GetMenuBarRecord(const char* name, zRecord& out)
{
	if (name == nullptr)
		return 0;
	if (find_dna("menus", name, out, nullptr) != 0)
		return -1;
	out.DoForEach(fresh_menu_id, nullptr, zRecord::kVisitParentFirst);
	return 0;
}

int32_t eApp::GetSashDNA(const char* name, zRecord& out, const zRecord* override)
{
	return find_dna("sash", name, out, override);
}

// Checks the window and gui elements only. NewWindow also needs a sash and a thread, so it can
// still return null after a true here.
bool eApp::CanShowWindow(const zString& windowName, const zString& guiName)
{
	zRecord window;
	zRecord gui;
	return find_dna("windows", windowName.String(), window, nullptr) == 0
		&& find_dna("gui", guiName.String(), gui, nullptr) == 0;
}

// Gives -1 for a null window, a missing or empty name or an unknown bar, else the window's own
// result.
int32_t eApp::AttachWindowBar(eWindow* window, zRecord& description)
{
	const char* name = description.AsCString("windowbar", nullptr);
	zRecord bar;
	if (window == nullptr || name == nullptr || name[0] == '\0'
		|| find_dna("windowbars", name, bar, nullptr) != 0)
		return -1;
	return window->AttachWindowBar(bar);
}
