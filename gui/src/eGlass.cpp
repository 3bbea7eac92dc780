/*
 * Connects the content of a window to the sash that owns it. Most calls go straight on to the
 * sash; many of them first check for a missing one and then answer with null, false, 0 or -1,
 * while others need it to be there. The empty handlers are defaults for derived glasses, which
 * override what they care about. Resources and application-wide alerts go through the purse
 * instead, so they also work without a sash.
 */
#include "eGlass.h"

#include "eDialogGlass.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "zObserverRouter.h"

eGlass::eGlass(ePurse& purse) : fPurse(purse) {}

eGlass::~eGlass() = default;

// A plain pointer that the glass does not delete. Null takes the glass back to the state without a
// sash.
void eGlass::SetOwnerSash(eSash* sash)
{
	fSash = sash;
}

bool eGlass::WindowPositionIsPointInPrefs() const
{
	return false;
}

void eGlass::GetWindowInformation(zRecord&) {}

void eGlass::SetWindowInformation(const zRecord&) {}

void eGlass::WindowShown(bool) {}

// Agrees to close at once by way of State_CloseResponse; without a sash there is nothing to
// answer, and the result is 0.
int32_t eGlass::State_CloseRequest()
{
	return fSash != nullptr ? State_CloseResponse(true) : 0;
}

void eGlass::Activate(bool) {}

void eGlass::RemoveHandlers() {}

// False means not handled. An override returns true for commands that should end with it, as
// eSimpleDialogGlass does.
bool eGlass::HandleCommand(const char*)
{
	return false;
}

bool eGlass::handle_Default(uint32_t, zRecord*, zRecord*, zRecord*)
{
	return false;
}

void eGlass::Ticker_Tick(int64_t) {}

void eGlass::Prefs_Changed(zRecord&) {}

void eGlass::Menu_RebuildItem(zRecord&, const char*, const char*) {}

bool eGlass::TooltipForView(eView&, zString&, zRect&, zPoint&)
{
	return false;
}

void eGlass::OneShot_Fire() {}

void eGlass::WindowModalAlert_Response(int32_t, int32_t, bool) {}

void eGlass::WindowModalRequest_Response(int32_t, int32_t, const char*) {}

void eGlass::WindowModalCustom_Response(int32_t, const zRecord&) {}

// Needs an owner sash, like the other view lookups below: call them after SetOwnerSash has been
// given one.
eView* eGlass::ViewByID(int32_t id)
{
	return fSash->ViewFor(id);
}

eView* eGlass::ViewFindByName(const char* name)
{
	return fSash->ViewFindByName(name);
}

int32_t eGlass::ViewIDByName(const char* name)
{
	eView* view = fSash->ViewFindByName(name);
	// 0 stands for a name that no view has.
	return view != nullptr ? view->RecordID() : 0;
}

eView* eGlass::RootView()
{
	return fSash->RootView();
}

void eGlass::ghost_view(int32_t id, bool ghosted)
{
	if (eView* view = fSash->ViewFor(id))
		view->SetGhosted(ghosted);
}

// Put this and UnlockWrite around work on views, as the dialog glass does. Without a sash nothing
// is locked and the result is -1.
int32_t eGlass::LockWrite()
{
	return fSash != nullptr ? fSash->LockWrite() : -1;
}

int32_t eGlass::UnlockWrite()
{
	return fSash != nullptr ? fSash->UnlockWrite() : -1;
}

int32_t eGlass::LockRead()
{
	return fSash != nullptr ? fSash->LockRead() : -1;
}

int32_t eGlass::UnlockRead()
{
	return fSash != nullptr ? fSash->UnlockRead() : -1;
}

int32_t eGlass::AddViewHandler(zObserverRouterBase* handler, const char* viewName, uint32_t variable)
{
	if (fSash == nullptr) {
		// The caller gives up its reference in this call, so with no sash to take the handler it
		// has to be released here.
		if (handler != nullptr)
			handler->Release();
		return 0;
	}
	return handler != nullptr ? fSash->AddHandlerByName(handler, viewName, variable) : 0;
}

void eGlass::RemoveViewHandler(const char* viewName)
{
	if (fSash != nullptr)
		fSash->RemoveHandlerByName(viewName);
}

void eGlass::ObserveView(int32_t id, uint32_t variable)
{
	fSash->ObserveView(id, variable);
}

// Needs an owner sash, unlike RemoveGlass.
void eGlass::EmbedGlass(eGlass* glass)
{
	fSash->EmbedGlass(glass);
}

eGlass* eGlass::RemoveGlass(eGlass* glass)
{
	// Without a sash the glass comes straight back, so the caller can go on to dispose of it in
	// the usual way.
	return fSash != nullptr ? fSash->RemoveGlass(glass) : glass;
}

void eGlass::SetTitle(const zString& title)
{
	fSash->SetTitle(title);
}

void eGlass::DisableResize(bool disabled)
{
	fSash->DisableResize(disabled);
}

void eGlass::TriggerCloseWindow()
{
	if (fSash != nullptr)
		fSash->TriggerCloseWindow();
}

void eGlass::TriggerCommand(const char* command)
{
	if (fSash != nullptr)
		fSash->TriggerCommand(command);
}

int32_t eGlass::Ticker_Start(int32_t milliseconds)
{
	// Passes this glass along, so the sash knows whose ticker it is.
	return fSash != nullptr ? fSash->Ticker_Start(milliseconds, this) : -1;
}

int32_t eGlass::Ticker_Stop()
{
	return fSash != nullptr ? fSash->Ticker_Stop() : -1;
}

int32_t eGlass::OneShot_Start(int32_t milliseconds)
{
	return fSash != nullptr ? fSash->OneShot_Start(milliseconds, this) : -1;
}

// Needs an owner sash, as does SashObserverID; there is no value that stands for a missing window.
int32_t eGlass::WindowID()
{
	return fSash->WindowID();
}

int32_t eGlass::SashObserverID()
{
	return fSash->ObserverID();
}

bool eGlass::IsWindowActive()
{
	return fSash != nullptr && fSash->IsWindowActive();
}

bool eGlass::AnyWindowDialogsActive()
{
	return fSash != nullptr && fSash->AnyWindowDialogsActive();
}

eWindowBar_XI* eGlass::WindowBarXI()
{
	return fSash != nullptr ? fSash->WindowBarXI() : nullptr;
}

zRecord* eGlass::MenuBar_Get()
{
	return fSash != nullptr ? fSash->MenuBar_Get() : nullptr;
}

zRecord* eGlass::Menu_FindByName(const char* name)
{
	return fSash != nullptr ? fSash->Menu_FindByName(name) : nullptr;
}

zRecord* eGlass::Menu_FindByCommand(const char* command)
{
	return fSash != nullptr ? fSash->Menu_FindByCommand(command) : nullptr;
}

int32_t eGlass::WindowModalAlert(eDialogOptions& options)
{
	// The sash gets this glass as the one that asks. The result is -1 if there is no sash to show
	// the alert.
	return fSash != nullptr ? fSash->WindowModalAlert(*this, options) : -1;
}

int32_t eGlass::WindowNotice(eDialogOptions& options)
{
	return fSash != nullptr ? fSash->WindowNotice(*this, options) : -1;
}

int32_t eGlass::WindowModalRequest(eDialogOptions& options)
{
	return fSash != nullptr ? fSash->WindowModalRequest(*this, options) : -1;
}

int32_t eGlass::WindowModalCustom_Request(uint32_t which, const char* windowName, const char* guiName,
	eDialogGlass* dialogGlass, const zRecord* record)
{
	if (fSash == nullptr) {
		// The dialog glass is given away by this call, so it is deleted when it cannot be shown,
		// and the caller must not touch it afterwards. Its destructor still sets the done mark,
		// which frees a caller waiting for it.
		delete dialogGlass;
		return -1;
	}
	return fSash->WindowModalCustom_Request(*this, which, windowName, guiName, dialogGlass, record);
}

int32_t eGlass::AppModalAlert(eDialogOptions& options)
{
	// Works without a sash too; the observer is then 0.
	return eDialog::AppModalAlert(fPurse, options, fSash != nullptr ? fSash->ObserverID() : 0);
}

eFilePanel* eGlass::FilePanel()
{
	return fSash != nullptr ? fSash->FilePanel() : nullptr;
}

int32_t eGlass::State_CloseResponse(bool canClose)
{
	// Overrides that answer a close request later report their decision here. Without a sash the
	// answer itself comes back as 1 or 0.
	return fSash != nullptr ? fSash->StateGlass_CloseResponse(this, canClose) : canClose;
}

eResources* eGlass::Resources()
{
	return fPurse.resources;
}
