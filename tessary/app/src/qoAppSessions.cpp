// The windows a document keeps and the session queries of scripting.
#include "qoApp.h"

#include <cstring>

#include "bAssetManager.h"
#include "eWindowManager.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr zVarID kWindowGlassTag = kVarXMLTag;
// The keys and the class below have the same values as kWindowsSessionKey, kWindowsAssetKey and
// kWindowsShotEditorClass in qoAppWindows.cpp. Records written under one set are read under the
// other, so they must change together.
constexpr zVarID kSessionKey = 'bkID';
constexpr zVarID kAssetKey = 'asID';
constexpr uint32_t kShotEditorClass = 'sEdt';

}  // namespace

// Stores two lists in the document: the windows now open, and the remembered settings of shot
// editors that are not open. Session ids are stripped from the second list, since they hold only
// for this run; OpenMainWindow stamps the new id on when the document is opened again.
void qoApp::SaveSessionWindows(qoDocumentSession* session, int32_t windowID)
{
	if (session == nullptr || WindowManager() == nullptr)
		return;
	zRecord windows;
	WindowManager()->GetWindowInformation(windows, windowID);
	zRecord editors;
	WindowManager()->GetWindowClassInfo(editors, {int32_t(kShotEditorClass)});
	const int32_t sessionID = int32_t(session->SessionId());
	// Goes backwards because removal shifts the later entries down: taking out entry 2 of 4 moves
	// entry 3 into its place, and that one has already been seen.
	for (int32_t i = editors.ChildCount() - 1; i >= 0; --i) {
		zRecord* entry = editors.Child(uint32_t(i));
		const char* asset = entry->AsCString(kAssetKey, nullptr);
		const bool shown = asset != nullptr
			&& windows.FindChildByStrVariable(kAssetKey, asset, false, 1, zRecord::kMatchEqual) != nullptr;
		// An entry without a session id falls back to this session's and is kept. Those of other
		// sessions go, as do editors already covered by the open windows.
		if (entry->AsInt32(kSessionKey, sessionID) != sessionID || shown)
			delete editors.RemoveChild(uint32_t(i));
		else
			entry->RemoveID(kSessionKey);
	}
	session->Document()->SetOpenWindows(windows);
	session->Document()->SetWindowInfo(editors);
}

// Saved editors name their asset by its unique id, which is looked up again to get the id used in
// this document. An asset that is no longer found opens no editor.
void qoApp::RestoreShotEditors(qoDocumentSession* session)
{
	zRecord windows;
	session->Document()->GetOpenWindows(windows);
	for (const zRecord* child : windows.Children()) {
		const char* tag = child->AsCString(kWindowGlassTag, "");
		const char* asset = child->AsCString(kAssetKey, nullptr);
		if (std::strcmp(tag, "qoseWindowGlass") != 0 || asset == nullptr)
			continue;
		if (const int32_t id = session->Document()->AssetManager()->FindByUniqueId(asset); id != 0)
			OpenShotEditor(session, id, false, 'norm', child);
	}
}

void qoApp::RestoreLayerWindows(qoDocumentSession* session)
{
	zRecord windows;
	session->Document()->GetOpenWindows(windows);
	for (const zRecord* child : windows.Children()) {
		// A selected layer of 0, or none at all, opens no window.
		if (std::strcmp(child->AsCString(kWindowGlassTag, ""), "qomShotGlass") != 0
			|| child->AsInt32("selected_layer", 0) == 0)
			continue;
		OpenLayerWindow(session, uint32_t(child->AsInt32("selected_layer", 'norm')), child);
	}
}

int32_t qoApp::SessionAt(int32_t index, qoDocumentSession** out) const
{
	*out = nullptr;
	if (index < 0 || size_t(index) >= SessionCount())
		return -1;
	*out = (*fSessions)[size_t(index)].get();
	return 0;
}

int32_t qoApp::SessionById(uint32_t sessionID, qoDocumentSession** out) const
{
	*out = nullptr;
	for (size_t i = 0; i < SessionCount(); ++i)
		if ((*fSessions)[i]->SessionId() == sessionID) {
			*out = (*fSessions)[i].get();
			return 0;
		}
	return -1;
}

// Only kMatchContains searches inside the display name; every other mode needs the whole name.
// With it, "show" finds "Evening show". Both comparisons are case-sensitive, and the first match
// in list order wins.
int32_t qoApp::SessionByName(const char* name, int32_t matchMode, qoDocumentSession** out) const
{
	*out = nullptr;
	if (name == nullptr)
		return -1;
	for (size_t i = 0; i < SessionCount(); ++i) {
		zString display;
		(*fSessions)[i]->Document()->DisplayName(display);
		const bool matches = matchMode == zRecord::kMatchContains ? std::strstr(display.String(), name) != nullptr
																	: std::strcmp(display.String(), name) == 0;
		if (matches) {
			*out = (*fSessions)[i].get();
			return 0;
		}
	}
	return -1;
}

// Only main windows lead to a session. With a shot editor or a preferences window foremost the
// result is null, so callers need an answer for that case.
qoDocumentSession* qoApp::FrontSession()
{
	if (WindowManager() == nullptr)
		return nullptr;
	const int32_t front = WindowManager()->ForemostWindowID();
	return front != 0 ? session_of_window(front) : nullptr;
}

qoDocumentSession* qoApp::session_of_window(int32_t windowID) const
{
	for (size_t i = 0; i < SessionCount(); ++i)
		if ((*fSessions)[i]->MainWindowID() == windowID)
			return (*fSessions)[i].get();
	return nullptr;
}
