#pragma once
#include <cstdint>

class qoDocumentSession;
class qoTickerSet;
class zObserver;
class zRecord;

// What the studio's windows and sessions ask of the application: its
// window openers, saving a document under a new name, the window
// manager's switches, the main-thread observers, the dialog check boxes
// and the presenter settings. The application implements it; a session
// holds it (qoDocumentSession::AppInterface). Main thread only.
class qoAppInterface {
public:
	virtual ~qoAppInterface() = default;

	virtual bool AnyOutputsRunning() = 0;
	virtual void OpenStartupMedia() = 0;
	virtual void OpenTutorial() = 0;
	// Each opener answers 0, or -1 when its window could not be made.
	virtual int32_t OpenMainWindow(qoDocumentSession* session) = 0;
	// saved (may be null) is the window information the window restores.
	virtual int32_t OpenShotEditor(qoDocumentSession* session, int32_t assetID, bool inspector, uint32_t layer,
		const zRecord* saved) = 0;
	virtual int32_t OpenLayerWindow(qoDocumentSession* session, uint32_t layer, const zRecord* saved) = 0;
	virtual int32_t OpenCameraAliasSelector(qoDocumentSession* session) = 0;
	virtual int32_t OpenMediaAliasSelector(qoDocumentSession* session) = 0;
	// The save's result; on success the window follows the new path and
	// the path joins the recent files.
	virtual int32_t SaveDocumentAs(qoDocumentSession* session, const char* path) = 0;
	virtual void SetWindowAsDirty(int32_t windowID, bool dirty) = 0;
	virtual void SetLiveWindowResizing(bool live) = 0;
	virtual int32_t OpenOutputWindow(qoDocumentSession* session, uint32_t options, uint32_t moreOptions) = 0;
	// preset (may be null) is the preset shown first.
	virtual int32_t OpenEncoderDetails(const char* preset) = 0;
	virtual void AddMainThreadObserver(zObserver* observer) = 0;
	virtual void RemoveMainThreadObserver(zObserver* observer) = 0;
	virtual bool GetDialogCheckbox(const char* name) = 0;
	// Saves and re-applies the preferences.
	virtual void SetDialogCheckbox(const char* name, bool checked) = 0;
	// The session's windows as the document keeps them, from its window.
	virtual void SaveSessionWindows(qoDocumentSession* session, int32_t windowID) = 0;
	virtual void DocumentMoved(qoDocumentSession* session) = 0;
	virtual int32_t OpenTransitionWindow(qoDocumentSession* session, qoTickerSet* tickers, int32_t parentID,
		const zRecord* preselection) = 0;
	virtual bool IsServiceEdition() = 0;
	// Either output may be null.
	virtual void GetPresenterQuality(int32_t* quality, int32_t* fps) = 0;

	// Whether the program's sound reaches a sound device: without one it
	// runs into a silent device, and recordings and broadcasts carry a
	// silent sound track.
	virtual bool HasSoundDevice() { return true; }
	// True for one caller a run, and only without a sound device: the main
	// window that tells the user so.
	virtual bool TakeNoSoundNotice() { return false; }
	// The service login put off ("Log In Later") in this run: the main
	// windows opened after it do not ask again.
	virtual bool IsLoginPutOff() { return false; }
	virtual void PutOffLogin() {}
};
