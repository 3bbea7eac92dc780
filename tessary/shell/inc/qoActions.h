#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bOutputManager.h"
#include "moOutputAccessor.h"
#include "qoOutputActions.h"
#include "xRef.h"
#include "zRecord.h"
#include "zSignalThread.h"

class bShotAccessor;
class qoDocumentSession;
class qoOutputTickers;
class roEventAccessor;
struct bTakeEntry;

// The session's actions: windows, scripting and the session start and stop
// outputs and take shots only through it.
//
// Switches: the preview slots go live (Switch), a shot on air is taken
// again (RetakeShot, RetakeAsset), slots are filled (PreviewAsset,
// RestorePreviewSlots) and layers shown or hidden. A switch in mode 'sync'
// runs at once on the caller's thread; any other is posted at the front
// of the session's worker thread, keyed by its transition asset: while
// one with the same non-zero key waits, another is dropped. Every take
// writes the theater under its write lock; renderers only read it. The
// media filter lookups read the application's "filters.xml" and
// "criteria.xml" through the session's resources. None of these reports
// a missing piece: it is left out of what is done.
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

	static constexpr uint32_t kModeAsync = 'asnc';
	// Where a layer operation looks: the layer's preview slot, or the
	// layer of the live program.
	static constexpr int32_t kPlacePreview = 1;
	static constexpr int32_t kPlaceLive = 2;
	// ShotPlacement's answers besides 0.
	static constexpr uint32_t kPlacementLive = 'live';
	static constexpr uint32_t kPlacementPreview = 'prev';
	// GetDefaultCriteria's contexts.
	static constexpr uint32_t kContextFilter = 'vFlt';
	static constexpr uint32_t kContextEditor = 'vEdt';
	static constexpr uint32_t kContextDocument = 'vDoc';

	// What every take is given, on the thread that takes: for tests and
	// measurements that follow switches.
	struct TakeArgs {
		int64_t time;
		int64_t duration;
		const bTakeEntry* table;  // five entries
		int32_t programTransition;
		const zRecord* transitionData;  // may be null
	};
	using TakeWatcher = std::function<void(const TakeArgs&)>;
	// Set before switches run; null removes it.
	void SetTakeWatcher(TakeWatcher watcher);

	// The preview goes live: every filled preview slot in one take, the
	// requested layer (and with applyToAll every layer) with the
	// transition asset (0: the document's current one), the others cut;
	// micros below 0 takes the document's transition duration.
	void Switch(uint32_t layerCode, bool applyToAll, int32_t transitionID, uint32_t mode, int64_t micros);
	// Each layer's kept selection goes into its preview slot.
	void RestorePreviewSlots();
	// The shot asset's shot goes into the layer's preview slot.
	void PreviewAsset(int32_t assetID, uint32_t layerCode);
	// The accessor on the layer's preview slot event or live event
	// (GetLayerEvent), or on the shot in that slot or on air there
	// (GetLayerShot); other places leave it. 0.
	int32_t GetLayerEvent(roEventAccessor* event, uint32_t layerCode, int32_t place);
	int32_t GetLayerShot(roEventAccessor* shot, uint32_t layerCode, int32_t place);
	bool IsLayerVisible(uint32_t layerCode, int32_t place);
	// Live: a copy of what is on air goes on air shown or hidden. Preview:
	// the slot is marked, and with auto-live on the layer switches.
	void SetLayerVisible(uint32_t layerCode, bool visible, int32_t place);
	// kPlacementLive, kPlacementPreview or 0.
	uint32_t ShotPlacement(int32_t shotAssetID);
	// The shot event, when a live layer shows it, is cut on air again.
	void RetakeShot(int32_t shotEventID);
	void RetakeAsset(int32_t assetID);
	// A copy of the shot asset with its own shot and its own titles.
	void DuplicateShot(int32_t shotAssetID);
	// The first two items stay; then one item per transition the main
	// window offers ("cmd_switch_1" to "cmd_switch_3").
	void BuildSwitchMenu(zRecord& menu);
	// 0, or -1 for an unknown context.
	int32_t GetDefaultCriteria(uint32_t context, zRecord* criteria);
	// The named filter of "filters.xml", or the first child of the named
	// entry of "criteria.xml": 0, or -1 with out empty.
	int32_t FilterByName(const char* name, zRecord& out);
	int32_t CriteriaByName(const char* name, zRecord& out);
	// A PNG of the live display at an absolute path that does not exist
	// yet (links not followed): 0 without a video ticker; -48 when the
	// path exists, -43 for a path that cannot be made; else the display's
	// answer (the reserved file goes again on failure).
	int32_t SnapshotLiveDisplay(const char* path);
	bool IsAudioPaused();
	void SetAudioPaused(bool paused);
	// References to outside pages open nothing here.
	void OpenExternalReference(const char*) {}

	// The observer hears every output note from now on; never removed.
	void AddObserver(int32_t observerID) override;
	// The values of this run and login (the web session id, the "rpin",
	// the notices' observer) that the service's network outputs carry
	// while they run: kept in memory only and put into each such output
	// as it is queued to start, never into the document. Main thread.
	void SetServiceRunValues(const zRecord& values);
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
	// What WaitForStarts waits for: the starts queued from now on.
	uint32_t StartMark() const { return fNextTicket.load(); }
	// Waits, up to timeoutMillis, until the outputs of the job type queued
	// since the mark have started or failed: the first failure's code in
	// the order they were tried, or 0 when they all started, were
	// cancelled or still connect at the deadline (their note tells the
	// outcome). Not from the output job thread.
	int32_t WaitForStarts(int32_t jobType, uint32_t mark, int64_t timeoutMillis);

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
	struct SwitchJob {
		qoActions* actions;
		uint32_t layerCode;
		bool applyToAll;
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

	static void switch_job(void* object, const void* key);
	void switch_now(uint32_t layerCode, bool applyToAll, int32_t transitionID, int64_t micros);
	int32_t current_transition();
	void take(int64_t time, int64_t duration, const bTakeEntry* table, int32_t programTransition,
		const zRecord* transitionData);
	void prepare_first_frame(bShotAccessor* shot, int32_t kind);
	int32_t read_entry(const char* file, const char* name, zRecord& out);
	void give_copy_its_titles(bShotAccessor* copy);
	int64_t now() const;  // the session's clock time

	int32_t get_output_list(zRecord& out, zRecord* annotations = nullptr);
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
	void note_start_failed_locked(const zRecord& output, uint32_t ticket, int32_t err, Notes& notes);
	void post(Notes& notes);
	bool state_has(const zRecord& list, int32_t outputType, uint32_t uniqueID, bool byType);

	qoDocumentSession* fSession;
	std::mutex fLock;
	std::vector<SwitchJob*> fPosted;  // guarded by fLock; owned until run or freed
	TakeWatcher fTakeWatcher;         // set before switches run

	std::unique_ptr<qoOutputTickers> fTickers;
	std::recursive_mutex fOutputLock;
	std::unique_ptr<bOutputManager> fOutputManager;  // guarded by fOutputLock
	int32_t fOutputSessionID = 0;                    // guarded by fOutputLock
	std::vector<InFlight*> fInFlight;                // guarded by fOutputLock; not owned

	std::recursive_mutex fStateLock;
	std::vector<int32_t> fObservers;  // guarded by fStateLock
	zRecord fStartingOutputs;         // guarded by fStateLock; a copy per queued output, with its ticket
	zRecord fRunningOutputs;          // guarded by fStateLock
	zRecord fServiceRunValues;        // guarded by fStateLock
	// The latest failed starts, in the order they failed.
	struct StartFailure {
		uint32_t ticket;
		int32_t outputType;
		int32_t code;
	};
	std::deque<StartFailure> fStartFailures;  // guarded by fStateLock
	std::condition_variable_any fStartsEnded;  // with fStateLock: a starting entry went

	std::mutex fQueueLock;
	std::deque<std::unique_ptr<OutputJob>> fPendingJobs;  // guarded by fQueueLock; freed once run
	std::atomic<uint32_t> fNextTicket{1};
};
