#pragma once
#include <atomic>
#include <cstdint>

class zObserverHandler;
class zRecord;

// A receiver of notification records. Senders address it by its observer
// ID through zObserverHandler::PostNotification; the handler it is added
// to delivers the records to HandleMessage on its delivering thread.
//
// The owner of an observer calls RemoveFromOwner before deleting it: the
// destructor does not unregister. IsRunning, StopRunning and the owner are
// safe from any thread.
class zObserver {
public:
	zObserver();  // a fresh process-unique ID, running, no owner
	virtual ~zObserver() = default;
	zObserver(const zObserver&) = delete;
	zObserver& operator=(const zObserver&) = delete;

	int32_t ObserverID() const { return fObserverID; }

	// A stopped observer still counts as registered, but records for it,
	// queued or posted later, are deleted unread.
	bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }
	void StopRunning() { fRunning.store(false, std::memory_order_release); }

	zObserverHandler* Owner() const { return fOwner.load(std::memory_order_acquire); }
	void SetOwner(zObserverHandler* owner) { fOwner.store(owner, std::memory_order_release); }
	// Asks the owner to remove this observer (see RemoveObserver), then
	// clears the owner. Nothing when there is none.
	void RemoveFromOwner();

	// Called on the delivering thread with no lock held, so it may post,
	// add and remove observers. The message and its children (new values
	// child 0, old values child 1, null when absent) belong to the handler
	// and are deleted when this returns.
	virtual void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues,
		zRecord* oldValues) = 0;

private:
	const int32_t fObserverID;
	std::atomic<bool> fRunning{true};
	std::atomic<zObserverHandler*> fOwner{nullptr};
};
