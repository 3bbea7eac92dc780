/*
 * Queues records for observers and delivers them one at a time. PostNotification finds the handler
 * for an observer ID in a global lookup, enqueue appends the record and signals, and Main wakes
 * and drains the queue through ObserveOneMessage. A posted record belongs to the handler, which
 * deletes it after delivery, on a failed post, or when its observer is removed. Startup must run
 * before observers are added or records posted.
 */
#include "zObserverHandler.h"

#include <algorithm>

#include "zCriticalRW.h"
#include "zErrors.h"
#include "zObserver.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zSignal.h"

namespace {

// A record's 'what': a number, or a four-character code stored as its text
// (zRecord::Set4CCCC), as templates and records read from text hold it.
uint32_t message_what(const zRecord& record)
{
	// Text that reads as a nonzero number keeps that number; a zero reading is tried again as a
	// four-character code.
	const uint32_t what = record.AsUInt32(kVarWhat, 0);
	if (what != 0 || record.VariableTypeByID(kVarWhat) != zVariable::kTypeText)
		return what;
	return record.As4CCCC(kVarWhat, 0);
}

// Who receives an observer ID's records. Guarded by gLookupLock; both
// exist between Startup and Shutdown. The lookup's lock may be held while
// a handler's lock is taken, never the other way round.
std::unordered_map<int32_t, zObserverHandler*>* gLookup = nullptr;
zCriticalRW* gLookupLock = nullptr;

void delete_records(std::vector<zRecord*>& records)
{
	for (zRecord* record : records)
		delete record;
	records.clear();
}

// Erases the entry only if it still names this handler, so an ID registered elsewhere meanwhile
// keeps its entry.
void forget_in_lookup(int32_t observerID, const zObserverHandler* handler)
{
	if (gLookupLock == nullptr)
		return;
	zAutoCriticalWrite hold(gLookupLock);
	auto found = gLookup->find(observerID);
	if (found != gLookup->end() && found->second == handler)
		gLookup->erase(found);
}

}  // namespace

void zObserverHandler::Startup()
{
	gLookupLock = new zCriticalRW();
	gLookup = new std::unordered_map<int32_t, zObserverHandler*>();
}

void zObserverHandler::Shutdown()
{
	delete gLookup;
	gLookup = nullptr;
	delete gLookupLock;
	gLookupLock = nullptr;
}

zObserverHandler::zObserverHandler(const char* name)
	: fName(name), fSignal(zSignal::Factory())
{
}

zObserverHandler::~zObserverHandler()
{
	// The thread must be gone before fSignal is deleted, since Main waits on it.
	Stop();
	delete fSignal;
	// Emptied under fLock but worked through after its release: forget_in_lookup takes the
	// lookup's lock, which must not be taken while a handler's lock is held.
	std::vector<zObserver*> left;
	std::vector<zRecord*> queued;
	{
		std::lock_guard<std::mutex> hold(fLock);
		for (const auto& [id, observer] : fObservers)
			left.push_back(observer);
		fObservers.clear();
		queued.assign(fQueue.begin(), fQueue.end());
		fQueue.clear();
	}
	for (zObserver* observer : left) {
		forget_in_lookup(observer->ObserverID(), this);
		observer->SetOwner(nullptr);
	}
	delete_records(queued);
}

int32_t zObserverHandler::Run(const char* threadName)
{
	if (fThread != nullptr)
		return zerr_bad_state;
	// Set before the thread exists, or Main could find it false and return at once.
	fRunning.store(true);
	fThread = zThread::Factory(threadName, this, kThreadWaitStarted, 4);
	return fThread != nullptr ? 0 : zerr_failed;
}

void zObserverHandler::Stop()
{
	if (fThread == nullptr)
		return;
	// The flag is cleared before the signal, so a thread woken from Wait sees it and leaves.
	// Records still queued are not delivered; they stay in fQueue.
	fRunning.store(false);
	fSignal->Signal();
	fThread->WaitForExit();
	delete fThread;
	fThread = nullptr;
}

int32_t zObserverHandler::Main(int32_t, const char**)
{
	// A wake may stand for several records (a replaced record gives none,
	// a purged one leaves its signal behind), so each wake drains.
	while (fRunning.load()) {
		fSignal->Wait();
		while (fRunning.load() && ObserveOneMessage() == 0) {
		}
	}
	return 0;
}

void zObserverHandler::SignalQueue()
{
	fSignal->Signal();
}

int32_t zObserverHandler::AddObserver(zObserver* observer)
{
	if (observer == nullptr)
		return zerr_bad_argument;
	if (observer->Owner() != nullptr || gLookupLock == nullptr)
		return zerr_bad_state;
	// The observer enters fObservers before the lookup, so a post that finds this handler also
	// finds the observer. The two locks are taken one after the other, not nested.
	observer->SetOwner(this);
	{
		std::lock_guard<std::mutex> hold(fLock);
		fObservers[observer->ObserverID()] = observer;
	}
	zAutoCriticalWrite hold(gLookupLock);
	(*gLookup)[observer->ObserverID()] = this;
	return 0;
}

void zObserverHandler::RemoveObserver(int32_t observerID)
{
	// Comes first so that no new post can reach this handler for the ID: the write lock waits for
	// posts under way, whose records are then purged below.
	forget_in_lookup(observerID, this);

	std::vector<zRecord*> purged;
	zObserver* observer = nullptr;
	{
		std::unique_lock<std::mutex> hold(fLock);
		// Records to keep move to the front in their old order; those from keep onward belong to
		// the removed observer.
		auto keep = std::stable_partition(fQueue.begin(), fQueue.end(), [&](zRecord* record) {
			return record->AsInt32(kVarObserverID, 0) != observerID;
		});
		purged.assign(keep, fQueue.end());
		fQueue.erase(keep, fQueue.end());

		auto found = fObservers.find(observerID);
		if (found != fObservers.end()) {
			observer = found->second;
			fObservers.erase(found);
			// Waits until a delivery running on another thread has ended, so the caller may delete
			// the observer afterwards. The wait lets go of fLock, which ObserveOneMessage needs to
			// report the end.
			fDeliveryDone.wait(hold, [&] { return !is_delivering_to_locked(observer); });
		}
	}
	if (observer != nullptr)
		observer->SetOwner(nullptr);
	delete_records(purged);
}

// Called with fLock held. On the delivering thread the answer is false, because an observer that
// removes itself inside HandleMessage would otherwise wait for its own return.
bool zObserverHandler::is_delivering_to_locked(const zObserver* observer) const
{
	if (fDelivering.empty() || fDeliveringThread == std::this_thread::get_id())
		return false;
	return std::find(fDelivering.begin(), fDelivering.end(), observer) != fDelivering.end();
}

// Takes over the note whatever the outcome: on failure it is deleted here or in enqueue, so the
// caller must not use it again.
int32_t zObserverHandler::PostNotification(int32_t observerID, zRecord* note, zVarID coalesceID)
{
	if (gLookupLock == nullptr) {
		delete note;
		return zerr_failed;
	}
	// The read hold keeps the handler alive: removing its last observer,
	// which must come before deleting it, waits for the write lock.
	zAutoCriticalRead hold(gLookupLock);
	auto found = gLookup->find(observerID);
	if (found == gLookup->end() || note == nullptr) {
		delete note;
		return zerr_failed;
	}
	return found->second->enqueue(observerID, note, coalesceID);
}

int32_t zObserverHandler::enqueue(int32_t observerID, zRecord* note, zVarID coalesceID)
{
	zRecord* replaced = nullptr;
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (fObservers.find(observerID) == fObservers.end()) {
			// Removed between the lookup and here.
			delete note;
			return zerr_failed;
		}
		// This stamp is what ObserveOneMessage and RemoveObserver later read to tell whose record
		// it is.
		note->SetInt32(kVarObserverID, observerID, kNotifyNever);
		// Only the last record can be replaced, so the order of the others holds. If the tail is
		// for observer 7 with value 3 under coalesceID, a new note for 7 with value 3 takes its
		// place; with value 4 both stay. A coalesceID of 0 turns this off.
		if (coalesceID != 0 && !fQueue.empty()) {
			zRecord* tail = fQueue.back();
			if (tail->AsInt32(kVarObserverID, 0) == observerID && tail->ExistsID(coalesceID)
				&& note->ExistsID(coalesceID) && tail->VariableCompare(*note, coalesceID) == 0) {
				replaced = tail;
				fQueue.pop_back();
			}
		}
		fQueue.push_back(note);
	}
	// The replaced record's wake stands for its successor.
	if (replaced != nullptr)
		delete replaced;
	else
		SignalQueue();
	return 0;
}

// Returns 0 when a record was taken off the queue, even if it was dropped because its observer is
// gone or not running; an error means the queue was empty, which ends Main's drain.
int32_t zObserverHandler::ObserveOneMessage()
{
	zRecord* record = nullptr;
	zObserver* observer = nullptr;
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (fQueue.empty())
			return zerr_failed;
		record = fQueue.front();
		fQueue.pop_front();
		auto found = fObservers.find(record->AsInt32(kVarObserverID, 0));
		if (found != fObservers.end() && found->second->IsRunning()) {
			observer = found->second;
			// Kept as a stack, since HandleMessage may itself call ObserveOneMessage; the matching
			// pop_back removes the innermost delivery.
			fDelivering.push_back(observer);
			fDeliveringThread = std::this_thread::get_id();
		}
	}
	if (observer != nullptr) {
		// HandleMessage runs without fLock, so it may post records or remove observers. The
		// record's first two children go along as separate arguments, null where absent.
		const int32_t children = record->ChildCount();
		observer->HandleMessage(message_what(*record), record,
			children > 0 ? record->Child(0) : nullptr, children > 1 ? record->Child(1) : nullptr);
		std::lock_guard<std::mutex> hold(fLock);
		fDelivering.pop_back();
		fDeliveryDone.notify_all();
	}
	delete record;
	return 0;
}
