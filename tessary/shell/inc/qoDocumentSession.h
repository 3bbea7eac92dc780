#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "xRef.h"

class bAppInterface;
class eHiero_OSConduit;
class qoActions;
class qoAppInterface;
class qoAssetIconService;
class qoChangeWatcher;
class qoClockController;
class qoDocument;
class qoEditorModel;
class qoNotifySink;
class qoWorkerThread;
class roBufferGroup;
class roMediaBuffer;
class zObserverHandler;
class qoTickerSet;
struct ePurse;

// One open document with everything that runs for it: its worker thread,
// output jobs, editor model, change watcher, notify sink, audio output and
// tickers, and its splash shot; the windows of the document find the
// application's services through it. Built and torn down on the main thread; the
// clock controller is the application's and outlives it.
class qoDocumentSession {
public:
	static constexpr int64_t kSplashTakeMicros = 1100000;

	// The document comes initialised and the icon service set up; both
	// are taken. result (may be null) gets that of making the audio
	// output: 0, or -1 without an audio group.
	qoDocumentSession(qoClockController* clocks, std::unique_ptr<qoDocument> document, zObserverHandler* mainHandler,
		std::unique_ptr<qoAssetIconService> icons, int32_t* result);
	~qoDocumentSession();
	qoDocumentSession(const qoDocumentSession&) = delete;
	qoDocumentSession& operator=(const qoDocumentSession&) = delete;

	// The application that opened the session: its GUI services, its two
	// interfaces (borrowed; they outlive the session) and the session's
	// scripting conduit (taken). Sessions made without an application
	// have none of them.
	void AttachApplication(ePurse* purse, qoAppInterface* app, bAppInterface* library,
		std::unique_ptr<eHiero_OSConduit> conduit);
	ePurse* Purse() const { return fPurse; }
	qoAppInterface* AppInterface() const { return fApp; }
	bAppInterface* LibraryInterface() const { return fLibrary; }
	eHiero_OSConduit* Conduit() const { return fConduit.get(); }
	qoNotifySink* NotifySink() const { return fNotifySink.Get(); }
	// The windows the session keeps: 0 while it has none.
	int32_t MainWindowID() const { return fMainWindowID; }
	void SetMainWindowID(int32_t id) { fMainWindowID = id; }
	int32_t OutputWindowID() const { return fOutputWindowID; }
	void SetOutputWindowID(int32_t id) { fOutputWindowID = id; }

	qoDocument* Document() const { return fDocument.get(); }
	roMediaBuffer* AudioOutput() const { return fAudioOutput.Get(); }
	qoTickerSet* TickerSet() const { return fTickers.get(); }
	qoEditorModel* EditorModel() const { return fEditorModel.get(); }
	qoClockController* ClockController() const { return fClocks; }
	qoActions* Actions() const { return fActions.get(); }
	qoAssetIconService* AssetIconService() const { return fIcons.get(); }
	qoWorkerThread* WorkerThread() const { return fWorker.get(); }
	uint32_t SessionId() const { return fSessionID; }
	roBufferGroup* BufferGroup() const;
	int32_t SplashAssetId() const { return fSplashAssetID; }
	void SetSplashAssetId(int32_t id) { fSplashAssetID = id; }

	// The splash shot: made the first time and brought up to date after,
	// with pictures from the resources folder; put on air on the normal
	// layer; rebuilt and put on air again when it shows.
	void UpdateSplashShot(const std::string& resources);
	void ShowSplashShot();
	void RefreshSplashShot(const std::string& resources);

private:
	qoClockController* fClocks;
	ePurse* fPurse = nullptr;
	qoAppInterface* fApp = nullptr;
	bAppInterface* fLibrary = nullptr;
	std::unique_ptr<eHiero_OSConduit> fConduit;
	int32_t fMainWindowID = 0;
	int32_t fOutputWindowID = 0;
	std::unique_ptr<qoTickerSet> fTickers;
	int32_t fSplashAssetID = 0;
	uint32_t fSessionID;
	std::unique_ptr<qoActions> fActions;
	std::unique_ptr<qoWorkerThread> fWorker;
	std::unique_ptr<qoAssetIconService> fIcons;
	std::unique_ptr<qoChangeWatcher> fWatcher;
	std::unique_ptr<qoEditorModel> fEditorModel;
	std::unique_ptr<qoDocument> fDocument;
	xRef<qoNotifySink> fNotifySink;
	xRef<roMediaBuffer> fAudioOutput;
};
