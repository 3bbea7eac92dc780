#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "bOutputManager.h"
#include "moOutputAccessor.h"
#include "qoOutputActions.h"
#include "xRef.h"
#include "zRecord.h"
#include "zSignalThread.h"

class qoDocumentSession;
class qoOutputTickers;

// The session's actions: windows, scripting and the session start and stop
// outputs and take shots only through it.
//
// Takes: the shot the next take puts on a layer (kept by the preview
// model), takes of a layer, and takes again of a shot on air. A take in
// mode 'sync' runs at once on the caller's thread; any other is posted
// at the front of the session's worker thread, keyed by its transition.
//
// Outputs: a start queues a job (the output list and the document's
// annotations) for the object's own thread ("rpc renderer"), which starts
// the job's outputs of its type one by one on the output manager; stops and
// queries run on the caller's thread. Observers hear every change as
// notes: 'qoO+' queued, 'qoO~' running, 'qoO-' stopped or failed (to every
// observer), and 'qoOs' started or 'qoOE' failed (to the job's requester,
// the same result record for each output of the job, 'runi' naming it).
//
// Locks: the output lock (manager, session id, the start in flight), then
// the state lock (observers, starting and running outputs), never the
// reverse; the queue lock nests with neither. A network start connects
// without the output lock, so a stop or a query never waits for a server:
// a stop removes the output, which ends its connect. Notes are posted
// with no lock held. Every method may be called from any thread; the
// consumers never call in (they post 'stER').
class qoActions : public zSignalThread, public qoOutputActions {
public:
	static constexpr uint32_t kModeSync = 'sync';
	static constexpr uint8_t kDefaultPriority = 4;

	// Job types; each acts on one output type.
	static constexpr int32_t kJobRecording = 0;  // disk files
	static constexpr int32_t kJobBroadcast = 1;  // network streams
	static constexpr int32_t kJobOther = 2;      // output type 3

	static constexpr uint32_t kNoteQueued = 'qoO+';
	static constexpr uint32_t kNoteRunning = 'qoO~';
	static constexpr uint32_t kNoteStopped = 'qoO-';
	static constexpr uint32_t kNoteStarted = 'qoOs';
	static constexpr uint32_t kNoteFailed = 'qoOE';

	static int32_t OutputTypeOfJob(int32_t jobType);
	static int32_t JobTypeOfOutput(int32_t outputType);

	explicit qoActions(qoDocumentSession* session);
	// Cancels what waits to start or connects, stops the thread (a job
	// running finishes at once), then every output session.
	~qoActions() override;
	qoActions(const qoActions&) = delete;
	qoActions& operator=(const qoActions&) = delete;

	// The shot asset's shot is the next for the layer (a layer code).
	int32_t SetNextShot(uint32_t layerCode, int32_t shotAssetID);
	// Takes the layer's next shot with the transition asset (0: a cut)
	// over the duration. The result of a synchronous take; 0 once posted.
	int32_t TakeLayer(uint32_t layerCode, int32_t transitionID, uint32_t mode, int64_t micros);
	// The shot goes on air again on every layer that shows it.
	int32_t RetakeShot(int32_t shotAssetID);

	// The observer hears every output note from now on; never removed.
	void AddObserver(int32_t observerID) override;
	// Queue the enabled outputs of the job type's output type in the
	// session's output list (or the one output): 0 once queued; -1
	// without an output list, or an output record.
	int32_t StartOutputsOfType(int32_t jobType, zRecord* error, int32_t observerID) override;
	int32_t StartOutput(const moOutputAccessor& output, zRecord* error, int32_t observerID) override;
	// Stop what runs of the type (or the output) and cancel what waits to
	// start: 0 when something was stopped or cancelled; else the stop's
	// failure (-1 with a session where nothing of the type runs), whose
	// texts go into error (may be null). StopOutput marks the output disabled.
	int32_t StopOutputsOfType(int32_t jobType, zRecord* error) override;
	int32_t StopOutput(moOutputAccessor& output, zRecord* error) override;

	bool IsOutputTypeBusy(int32_t jobType) override;
	bool IsOutputTypeStarting(int32_t jobType) override;
	bool HasRunningOutputs();
	bool HasStartingOutputs();
	bool IsOutputBusy(const moOutputAccessor& output) override;
	bool IsOutputStarting(const moOutputAccessor& output) override;
	// "cmd_broadcast_toggle_<id>" with an id above 0: the output of that id.
	bool ToggleBroadcastCommand(zRecord& out, const char* command) override;
	bool GetOutputByID(zRecord& out, uint32_t uniqueID) override;
	void DescribeOutputError(int32_t code, zRecord& record) override;
	bool OutputReconnectsOnError(uint32_t uniqueID, int32_t code) override;
	int32_t CountEnabledOutputs(int32_t jobType) override;
	// -1 while a network output starts, or without an output session.
	int32_t GetOutputStatistics(bOutputStatistics* out) override;
	bool ExecuteOutputRPC(uint32_t uniqueID, zRecord& request, zRecord& reply);
	void OpenNetworkOutputsInPlayer();
	// The broadcast panel's output pop-up: the first item kept, then a
	// separator and an item per enabled output of the type.
	void BuildOutputMenu(zRecord& menu, int32_t jobType, const std::vector<uint32_t>& reconnecting) override;

	// The output job thread: runs the oldest pending job.
	void SignalThread_Work() override;

private:
	struct Take {
		qoActions* actions;
		uint32_t layerCode;
		int32_t transitionID;
		int64_t micros;
	};
	struct OutputJob {
		int32_t type = kJobRecording;
		uint32_t ticket = 0;  // marks its outputs' starting entries
		zRecord outputs;
		std::unique_ptr<zRecord> annotations;
		int32_t observer = 0;
	};
	// The start that connects without the output lock.
	struct InFlight {
		uint32_t ticket = 0;
		uint32_t uniqueID = 0;
		int32_t type = 0;
		xRef<moMovie> movie;
		zRecord output;
	};
	struct Note {
		int32_t observer;  // 0: every observer
		uint32_t what;
		zRecord record;
	};
	using Notes = std::vector<Note>;

	static void take_job(void* object, const void* key);
	int32_t take_now(uint32_t layerCode, int32_t transitionID, int64_t micros);
	int64_t now() const;  // the session's clock time

	int32_t get_output_list(zRecord& out);
	int32_t queue_job(int32_t jobType, const zRecord& list, const zRecord* annotations, int32_t observer);
	void run_output(OutputJob& job, const zRecord& output, zRecord& result, Notes& notes);
	int32_t begin_output_locked(OutputJob& job, zRecord& output, bOutputStart* start);
	void ensure_session_locked(int32_t observer);
	void describe_start_error(int32_t err, const moOutputAccessor& output, zRecord& result);
	void destroy_idle_session_locked();
	int32_t stop_running_locked(int32_t jobType, zRecord* error, Notes& notes, bool* stopped);
	int32_t cancel_starting(int32_t outputType, uint32_t uniqueID, Notes& notes);
	void remove_pending_jobs(int32_t jobType);
	bool is_starting_locked(uint32_t uniqueID, uint32_t ticket);
	bool is_in_flight_locked(uint32_t uniqueID);
	// Every start waiting or connecting ends, unheard (the object goes).
	void cancel_all_starts();
	void note_running_locked(const zRecord& output, Notes& notes);
	void note_stopped_locked(const zRecord& output, Notes& notes);
	void post(Notes& notes);
	bool state_has(const zRecord& list, int32_t outputType, uint32_t uniqueID, bool byType);

	qoDocumentSession* fSession;
	std::mutex fLock;
	std::vector<Take*> fPosted;  // guarded by fLock; owned until run or freed

	std::unique_ptr<qoOutputTickers> fTickers;
	std::recursive_mutex fOutputLock;
	std::unique_ptr<bOutputManager> fOutputManager;  // guarded by fOutputLock
	int32_t fOutputSessionID = 0;                    // guarded by fOutputLock
	std::vector<InFlight*> fInFlight;                // guarded by fOutputLock; not owned

	std::recursive_mutex fStateLock;
	std::vector<int32_t> fObservers;  // guarded by fStateLock
	zRecord fStartingOutputs;         // guarded by fStateLock; a copy per queued output, with its ticket
	zRecord fRunningOutputs;          // guarded by fStateLock

	std::mutex fQueueLock;
	std::deque<std::unique_ptr<OutputJob>> fPendingJobs;  // guarded by fQueueLock; freed once run
	std::atomic<uint32_t> fNextTicket{1};
};
