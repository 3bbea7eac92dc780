/*
 * Owns a document together with the worker, watcher, editor model, tickers and audio output that
 * serve it. The constructor wires these to each other, and AttachApplication later adds the
 * application's side. The clock controller comes in as a plain pointer and is not destroyed here.
 */
#include "qoDocumentSession.h"

#include "bAssetManager.h"
#include "eWindow.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoChangeWatcher.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoEditorModel.h"
#include "qoNotifySink.h"
#include "qoTickerSet.h"
#include "qoWorkerThread.h"
#include "roMediaBuffer.h"
#include "zIDGenerator.h"

qoDocumentSession::qoDocumentSession(qoClockController* clocks, std::unique_ptr<qoDocument> document,
	zObserverHandler* mainHandler, std::unique_ptr<qoAssetIconService> icons, int32_t* result)
	: fClocks(clocks),
	  fTickers(std::make_unique<qoTickerSet>()),
	  fSessionID(zIDGenerator::Generate(98)),
	  fIcons(std::move(icons)),
	  fDocument(std::move(document))
{
	fActions = std::make_unique<qoActions>(this);
	fWorker = std::make_unique<qoWorkerThread>();
	fNotifySink = xRef<qoNotifySink>(new qoNotifySink(int32_t(fSessionID)));
	// Icons are optional, and the watcher below is then given null. The document is not: its
	// models are read without a check.
	if (fIcons != nullptr)
		fIcons->SetWorkerThread(fWorker.get());
	fWatcher = std::make_unique<qoChangeWatcher>(mainHandler, fDocument->LiveModel(), fDocument->AssetManager(),
		fIcons.get());
	fEditorModel = std::make_unique<qoEditorModel>(fDocument->AssetManager(), fDocument->SceneAssetSource(),
		fDocument->Theater());
	roMediaBuffer* audio = nullptr;
	// Failure here does not undo the session. The caller learns of it only through result, which
	// is -1 when there is no clock controller.
	const int32_t made = fClocks != nullptr ? fClocks->CreateAudioOutput(&audio) : -1;
	fAudioOutput.Reset(audio);
	if (result != nullptr)
		*result = made;
}

// The worker stops first, so that no job runs into what goes next; the
// models look at the document's theater, so the document goes after them.
qoDocumentSession::~qoDocumentSession()
{
	fWorker->Stop();
	fConduit.reset();
	fActions.reset();
	fTickers.reset();
	fEditorModel.reset();
	fWatcher.reset();
	fWorker.reset();
	fIcons.reset();
	fDocument.reset();
	fNotifySink.Reset();
	fAudioOutput.Reset();
}

void qoDocumentSession::AttachApplication(ePurse* purse, qoAppInterface* app, bAppInterface* library,
	std::unique_ptr<eHiero_OSConduit> conduit)
{
	// Only the conduit changes owner; the destructor lets it go right after the worker has
	// stopped.
	fPurse = purse;
	fApp = app;
	fLibrary = library;
	fConduit = std::move(conduit);
}

roBufferGroup* qoDocumentSession::BufferGroup() const
{
	return fDocument->BufferGroup();
}
