// The window manager's closing: close sessions, the closing list and the
// window information kept for each window class.
#include <algorithm>

#include "eApp.h"
#include "eEventProtection.h"
#include "eRukVocabulary.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kWindowClosed = 'wClo';
constexpr uint32_t kQuitConfirmed = 'eaQr';

bool contains(const std::vector<int32_t>& ids, int32_t id)
{
	return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool holds_all(const zRecord& info, const zRecord& wanted)
{
	// Extra values in info don't matter, and an empty wanted matches whatever it is compared with.
	for (int32_t i = 0; i < wanted.VariableCount(); i++) {
		if (wanted.VariableCompare(info, wanted.VariableID(i)) != 0)
			return false;
	}
	return true;
}

}  // namespace

void eWindowManager::prepare_close(eWindow* window)
{
	// Once out of the list the window no longer counts as open. Its child windows drop their
	// parent pointer here, before the window is deleted.
	fWindows.Remove(window->WindowID());
	fOpenCount.store(fWindows.Count());
	for (int32_t i = 0; i < WindowCount(); i++) {
		if (WindowByIdx(i)->Parent() == window)
			WindowByIdx(i)->ForgetParent();
	}
	zRecord info;
	// The information must be taken before Close, which deletes the sash that supplies part of it.
	window->GetWindowInformation(info);
	info.SetCString(kVarXMLTag, "window");
	fClassInfo.Save(info);
}

int32_t eWindowManager::CloseWindow(eWindow* window)
{
	eEventProtection::Enter();
	prepare_close(window);
	int32_t result = 0;
	// A window with a held lock goes to fClosing, and remove_deleted_windows tries it again later.
	if (window->Close() != 0) {
		fClosing.push_back(window);
		result = -1;
	} else {
		finalize(window);
	}
	eEventProtection::Exit();
	return result;
}

void eWindowManager::finalize(eWindow* window)
{
	// Read before the delete, since the note needs it.
	const int32_t id = window->WindowID();
	fSashData.RemoveSashByWindowID(id);
	delete window;
	if (fApp == nullptr)
		return;
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, kWindowClosed);
	note->SetInt32(kRukWindowId, id);
	zObserverHandler::PostNotification(fApp->ObserverID(), note);
}

bool eWindowManager::remove_deleted_windows()
{
	// Stops at the first window still locked, so the windows go in the order they were queued.
	while (!fClosing.empty() && fClosing.front()->Close() == 0) {
		eWindow* window = fClosing.front();
		fClosing.erase(fClosing.begin());
		finalize(window);
	}
	if (!fClosing.empty())
		return false;
	if (fQuitPending) {
		// Cleared first, so that a call coming back in from quit_response doesn't answer the quit
		// twice.
		fQuitPending = false;
		quit_response(true);
	}
	return true;
}

void eWindowManager::quit_response(bool proceed)
{
	if (fApp != nullptr)
		fApp->Quit_Response(proceed);
}

void eWindowManager::AttemptCloseWindow(int32_t windowID)
{
	WinClose_StartSession(windowID, false);
}

void eWindowManager::Quit_Request()
{
	WinClose_StartSession(0, true);
}

int32_t eWindowManager::WinClose_StartSession(int32_t windowID, bool quit)
{
	if (windowID != 0 && WindowByID(windowID) == nullptr)
		return -1;
	auto session = std::make_unique<CloseSession>();
	session->quit = quit;
	session->pending = fWindows.CloseOrder(windowID);
	// The pointer stays good while fSessions grows, because the vector moves the unique_ptr and
	// not the session.
	CloseSession* started = session.get();
	fSessions.push_back(std::move(session));
	send_next(started);
	return 0;
}

void eWindowManager::send_next(CloseSession* session)
{
	// Asks one window at a time. A refusal ends the asking, and windows gone in the meantime are
	// dropped. With nothing pending, as when quitting without windows, the session ends at once.
	while (session->no.empty() && !session->pending.empty()) {
		eWindow* window = WindowByID(session->pending.front());
		if (window != nullptr) {
			window->State_CloseRequest(session->quit ? eCloseReason::kQuit : eCloseReason::kWindow);
			// The answer may come inside State_CloseRequest and end the session, so nothing may
			// touch it after the request.
			return;
		}
		session->pending.erase(session->pending.begin());
	}
	end_session(session);
}

void eWindowManager::WinClose_WindowReponse(int32_t windowID, bool canClose)
{
	for (auto& session : fSessions) {
		auto found = std::find(session->pending.begin(), session->pending.end(), windowID);
		if (found == session->pending.end())
			continue;
		session->pending.erase(found);
		(canClose ? session->yes : session->no).push_back(windowID);
		send_next(session.get());
		// send_next may have erased the session from fSessions, which would break the loop if it
		// went on.
		return;
	}
}

void eWindowManager::end_session(CloseSession* session)
{
	// The session leaves the list first: what the windows do on closing
	// may start or answer other sessions.
	auto owned = std::find_if(fSessions.begin(), fSessions.end(),
		[session](const std::unique_ptr<CloseSession>& s) { return s.get() == session; });
	std::unique_ptr<CloseSession> ending = std::move(*owned);
	fSessions.erase(owned);
	// One refusal cancels the whole session: windows that had agreed are told, while those not yet
	// asked need no word.
	if (!ending->no.empty()) {
		for (int32_t id : ending->yes) {
			if (eWindow* window = WindowByID(id); window != nullptr)
				window->State_CloseCancel();
		}
		if (ending->quit)
			quit_response(false);
		return;
	}
	bool waiting = false;
	for (int32_t id : ending->yes) {
		eWindow* window = WindowByID(id);
		if (window == nullptr)
			continue;
		// After the first window that can't close yet, the rest are queued without trying, which
		// keeps the order. With 5, 3 and 1 agreeing and 3 locked, 5 closes at once, while 3 and
		// then 1 wait in fClosing.
		if (!waiting) {
			waiting = CloseWindow(window) != 0;
		} else {
			prepare_close(window);
			fClosing.push_back(window);
		}
	}
	if (!ending->quit)
		return;
	// With windows waiting, remove_deleted_windows answers the quit once its list is empty.
	if (waiting)
		fQuitPending = true;
	else
		quit_response(true);
}

void eWindowManager::append_information(zRecord& out, int32_t windowID)
{
	for (int32_t i = 0; i < WindowCount(); i++) {
		eWindow* window = WindowByIdx(i);
		// A window's own information is added when the loop meets it, and its child windows are
		// followed by recursion; out stays a flat list.
		if (window->WindowID() == windowID) {
			auto* info = new zRecord();
			window->GetWindowInformation(*info);
			out.AddChild(info);
		}
		const bool below = windowID == 0 ? window->Parent() == nullptr
										  : window->Parent() != nullptr && window->Parent()->WindowID() == windowID;
		if (below)
			append_information(out, window->WindowID());
	}
}

void eWindowManager::GetWindowInformation(zRecord& out, int32_t windowID)
{
	append_information(out, windowID);
}

int32_t eWindowManager::FindWindowByMatchingInformation(const zRecord& wanted)
{
	for (int32_t i = 0; i < WindowCount(); i++) {
		zRecord info;
		WindowByIdx(i)->GetWindowInformation(info);
		if (holds_all(info, wanted))
			return WindowByIdx(i)->WindowID();
	}
	return 0;
}

void eWindowManager::AppendWindowClassInfo(const zRecord& info)
{
	for (int32_t i = 0; i < info.ChildCount(); i++)
		fClassInfo.Save(*info.Child(uint32_t(i)));
}

void eWindowManager::GetWindowClassInfo(zRecord& out, const std::vector<int32_t>& classes)
{
	out.MakeEmpty();
	for (int32_t i = 0; i < fClassInfo.Count(); i++) {
		const zRecord& stored = *fClassInfo.At(i);
		if (!contains(classes, stored.AsInt32(kRukWindowClass, 0)))
			continue;
		auto* copy = new zRecord();
		copy->Copy(stored, true, false);
		out.AddChild(copy);
	}
}

void eWindowManager::SetWindowInfoForClass(eWindow* window, int32_t windowClass)
{
	if (window == nullptr || windowClass == 0)
		return;
	zRecord own;
	window->GetWindowInformation(own);
	// Kept information is looked up by class and by the unique ID the window itself reports;
	// without a match the window stays as it is.
	const zRecord* stored = fClassInfo.Find(windowClass, own.AsCString(kRukWindowInfoUniqueId, ""));
	if (stored != nullptr)
		window->SetWindowInformation(*stored);
}
