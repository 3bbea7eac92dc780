/*
 * Puts shots on air: a switch takes the shots of the preview model into the live model, and a
 * retake takes a shot that is already live once more. Both fill a table of take entries and end in
 * take(), which tells the watcher, calls the live model and bumps the document's switch count. A
 * switch runs in the caller or as a job on the session's worker thread, and fPosted, guarded by
 * fLock, lists the jobs that have not begun. The constructor and destructor also start and stop
 * the signal thread that starts the outputs.
 */
#include "qoActions.h"

#include <algorithm>
#include <cstring>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoOutputTickers.h"
#include "qoPreviewModel.h"
#include "qoTickerSet.h"
#include "qoWorkerThread.h"
#include "zRecord.h"
#include "zTable.h"

qoActions::qoActions(qoDocumentSession* session)
	: zSignalThread(kDefaultPriority), fSession(session),
	  fTickers(std::make_unique<qoOutputTickers>(session != nullptr ? session->TickerSet() : nullptr)),
	  fOutputManager(std::make_unique<bOutputManager>())
{
	// Started in the body, after the members above are built, because the thread works on them.
	SignalThread_Start();
}

qoActions::~qoActions()
{
	// The cancel comes before the stop so that a connect still in flight ends and does not keep
	// the signal thread busy.
	cancel_all_starts();
	SignalThread_Stop();
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		fOutputManager.reset();
	}
	// Jobs the stopped worker never ran.
	for (SwitchJob* job : fPosted)
		delete job;
}

int64_t qoActions::now() const
{
	qoClockController* clocks = fSession->ClockController();
	return clocks != nullptr ? clocks->CurrentTime() : 0;
}

namespace {

// A switch fills take position n with layer kind n + 1; a retake puts
// the audio layer first, then underlay, normal, overlay and text.
constexpr int32_t kRetakePosition[6] = { -1, 3, 2, 1, 0, 4 };

// The first record below the root (the root itself not counted) whose
// unique id is the text.
const zRecord* find_by_unique_id(const zRecord& root, const char* uniqueID)
{
	// Depth first: a child is compared before its own descendants, and the first match ends the
	// search.
	for (const zRecord* child : root.Children()) {
		if (std::strcmp(child->AsCString(kKeyUniqueID, ""), uniqueID) == 0)
			return child;
		if (const zRecord* found = find_by_unique_id(*child, uniqueID); found != nullptr)
			return found;
	}
	return nullptr;
}

}  // namespace

void qoActions::SetTakeWatcher(TakeWatcher watcher)
{
	fTakeWatcher = std::move(watcher);
}

void qoActions::take(int64_t time, int64_t duration, const bTakeEntry* table, int32_t programTransition,
	const zRecord* transitionData)
{
	// The watcher sees the arguments before the live model does. The table points to a local of
	// the caller, so it holds only during the call.
	if (fTakeWatcher)
		fTakeWatcher(TakeArgs{ time, duration, table, programTransition, transitionData });
	qoDocument* document = fSession->Document();
	document->LiveModel()->Take(time, duration, table, programTransition, transitionData);
	document->BumpSwitchCount();
}

int32_t qoActions::current_transition()
{
	zString uniqueID;
	fSession->Document()->CurrentTransition(uniqueID, "");
	if (uniqueID.Length() == 0)
		return 0;
	return fSession->Document()->AssetManager()->FindByUniqueId(uniqueID.String());
}

// A shot coming on air is rendered once first, so the take does not show
// its first frame late.
void qoActions::prepare_first_frame(bShotAccessor* shot, int32_t kind)
{
	bShotModel* live = fSession->Document()->LiveModel();
	qoClockController* clocks = fSession->ClockController();
	// A shot that its layer already shows needs no extra rendering, and without clocks or tickers
	// there is nothing to render with.
	if (clocks == nullptr || fSession->TickerSet() == nullptr || live->ShotOnLayer(kind) == shot->GetRecordID())
		return;
	clocks->RenderShotOnce(shot, live, *fSession->TickerSet());
}

void qoActions::switch_now(uint32_t layerCode, bool applyToAll, int32_t transitionID, int64_t micros)
{
	qoDocument* document = fSession->Document();
	qoPreviewModel* preview = document->PreviewModel();
	const int32_t requested = qoDocument::LayerKindFromCode(layerCode);
	if (transitionID == 0)
		transitionID = current_transition();

	int32_t layerTransition = transitionID;
	int32_t programTransition = 0;
	zRecord transitionData;
	bool hasData = false;
	zRecord asset;
	// An effect transition runs on the whole program, not on the layers. If asset 42 has that
	// media type, layerTransition becomes 0 and programTransition 42; otherwise 42 stays on the
	// layers and the program gets 0.
	if (transitionID != 0 && document->AssetManager()->GetAsset(transitionID, &asset) == 0
		&& asset.AsInt32(kKeyMediaType, 0) == kMediaEffectTransition) {
		layerTransition = 0;
		programTransition = transitionID;
		const char* uniqueID = asset.AsCString(kKeyUniqueID, "");
		// The transition editor replaces the record under the table's
		// write lock while a switch may run on a worker.
		document->Table()->LockRead();
		// A record without a unique id reads as an empty string, so an empty uniqueID would match
		// it; the test of the first character rules that out. The copy lets the take use the data
		// after the lock is released.
		if (const zRecord* found = find_by_unique_id(document->TransitionData(), uniqueID);
			uniqueID[0] != '\0' && found != nullptr) {
			transitionData.Copy(*found, true, true);
			hasData = true;
		}
		document->Table()->UnlockRead();
	}

	bShotAccessor shots[kTakeEntryCount];
	bTakeEntry table[kTakeEntryCount];
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		const int32_t position = kind - 1;
		// A layer without a preview shot keeps its default entry, so a position depends on the
		// kind alone.
		if (preview->GetSlotShot(&shots[position], kind) != 0)
			continue;
		bTakeEntry& entry = table[position];
		entry.kind = kind;
		entry.shot = &shots[position];
		// Layers other than the requested one change without a transition unless applyToAll is
		// set.
		entry.transition = kind == requested || applyToAll ? layerTransition : 0;
		roEventAccessor slot;
		entry.invisible = preview->GetSlot(&slot, kind) == 0 && slot.IsInvisible();
		prepare_first_frame(entry.shot, kind);
	}
	// A negative micros asks for the document's own duration; 0 is used as given.
	const int64_t duration = micros >= 0 ? micros : document->TransitionDuration(qoDocument::kDefaultTransitionDuration);
	take(now(), duration, table, programTransition, hasData ? &transitionData : nullptr);
}

void qoActions::switch_job(void* object, const void*)
{
	auto* job = static_cast<SwitchJob*>(object);
	qoActions* actions = job->actions;
	{
		// The job leaves fPosted before it runs: the destructor deletes what is still listed, and
		// this function deletes the job itself.
		std::lock_guard<std::mutex> hold(actions->fLock);
		actions->fPosted.erase(std::remove(actions->fPosted.begin(), actions->fPosted.end(), job),
			actions->fPosted.end());
	}
	actions->switch_now(job->layerCode, job->applyToAll, job->transitionID, job->micros);
	delete job;
}

void qoActions::Switch(uint32_t layerCode, bool applyToAll, int32_t transitionID, uint32_t mode, int64_t micros)
{
	qoWorkerThread* worker = fSession->WorkerThread();
	if (mode == kModeSync || worker == nullptr) {
		switch_now(layerCode, applyToAll, transitionID, micros);
		return;
	}
	auto* job = new SwitchJob{ this, layerCode, applyToAll, transitionID, micros };
	{
		// Listed before it is posted, because the worker may run and delete the job before Post
		// returns.
		std::lock_guard<std::mutex> hold(fLock);
		fPosted.push_back(job);
	}
	// A job dropped as a duplicate of one waiting is freed here; the
	// worker only ever sees the one it queued.
	if (!worker->Post(switch_job, job, reinterpret_cast<const void*>(intptr_t(transitionID)), true)) {
		std::lock_guard<std::mutex> hold(fLock);
		fPosted.erase(std::remove(fPosted.begin(), fPosted.end(), job), fPosted.end());
		delete job;
	}
}

void qoActions::RetakeShot(int32_t shotEventID)
{
	if (shotEventID == 0)
		return;
	qoDocument* document = fSession->Document();
	const int32_t kind = document->LiveModel()->LayerShowingShot(shotEventID);
	// A shot that is not live is ignored, and the check keeps kind a valid index into
	// kRetakePosition.
	if (kind < kLayerOverlay || kind > kLayerText)
		return;
	bShotAccessor shot(shotEventID, document->Theater(), roEventAccessor::kLockPerCall, nullptr);
	bTakeEntry table[kTakeEntryCount];
	// A shot on layer kind 1 goes to position 3; the other entries keep their defaults.
	bTakeEntry& entry = table[kRetakePosition[kind]];
	entry.kind = kind;
	entry.shot = &shot;
	take(now(), 0, table, 0, nullptr);
}

void qoActions::RetakeAsset(int32_t assetID)
{
	zRecord asset;
	if (fSession->Document()->AssetManager()->GetAsset(assetID, &asset) != 0)
		return;
	// An asset without a shot id gives 0, which RetakeShot ignores.
	RetakeShot(asset.AsInt32(kKeyShotID, 0));
}
