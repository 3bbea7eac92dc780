#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class qoDocumentSession;

// The session's output jobs, as the documents use them until the outputs
// arrive: the shot the next take puts on a layer (kept by the preview
// model), takes of a layer, and takes again of a shot on air. A take in
// mode 'sync' runs at once on the caller's thread; any other is posted
// at the front of the session's worker thread, keyed by its transition.
class qoActions {
public:
	static constexpr uint32_t kModeSync = 'sync';

	explicit qoActions(qoDocumentSession* session) : fSession(session) {}
	~qoActions();  // after the worker thread has stopped
	qoActions(const qoActions&) = delete;
	qoActions& operator=(const qoActions&) = delete;

	// The shot asset's shot is the next for the layer (a layer code).
	int32_t SetNextShot(uint32_t layerCode, int32_t shotAssetID);
	// Takes the layer's next shot with the transition asset (0: a cut)
	// over the duration. The result of a synchronous take; 0 once posted.
	int32_t TakeLayer(uint32_t layerCode, int32_t transitionID, uint32_t mode, int64_t micros);
	// The shot goes on air again on every layer that shows it.
	int32_t RetakeShot(int32_t shotAssetID);

private:
	struct Take {
		qoActions* actions;
		uint32_t layerCode;
		int32_t transitionID;
		int64_t micros;
	};
	static void take_job(void* object, const void* key);
	int32_t take_now(uint32_t layerCode, int32_t transitionID, int64_t micros);
	int64_t now() const;  // the session's clock time

	qoDocumentSession* fSession;
	std::mutex fLock;
	std::vector<Take*> fPosted;  // guarded by fLock; owned until run or freed
};
