#pragma once
#include <cstdint>

#include "zString.h"

class qoActions;
class zRecord;

// The streaming service's publishing module, seen from the main window:
// the module calls that start, stop, cancel and save a recording on the
// service's server, the notices the module posts back (viewer counts,
// recording events, the connection), and the server recording's states
// that both drive. Main thread only: the calls go out and the notices
// come in on it.

// The operations of a module call.
enum class qoRecordCall : uint8_t { kStart, kStop, kCancel, kSave };

// The call record of an operation: "method" = "callModule", then the
// children "string" "record", "string" with the operation and, for a save
// only, an "object" holding exactly the metadata's title ("title"),
// description ("desc"), privacy flag (bool "isprivate") and tags ("tags"),
// in that order. out is emptied first.
void make_module_call(qoRecordCall call, const zRecord* metadata, zRecord& out);

// The second line of "Nearing Recording Limit" for a notice's data (its
// first child, null when it has none), by its "remain" milliseconds.
const char* recording_remain_text(zString& out, const zRecord* data);

// Sends a module call to the service's running output. The window sends it
// to the network output of its outputs list that has a unique id, through
// the session's output job; it answers false when there is no such output.
class qoModuleCaller {
public:
	virtual ~qoModuleCaller() = default;
	virtual bool CallModule(zRecord& call) = 0;
};

// The window's caller: the first output of its outputs list of the network
// type, when it has a unique id ('runi', given by the document), through
// the session's output job. The reply is not read.
class qoOutputModuleCaller : public qoModuleCaller {
public:
	qoOutputModuleCaller(qoActions& actions, const zRecord& outputs) : fActions(actions), fOutputs(outputs) {}
	bool CallModule(zRecord& call) override;

private:
	qoActions& fActions;      // the session's, outlives this
	const zRecord& fOutputs;  // the window's list, read at each call
};

// The module's connection notices ("command" of a notice).
constexpr const char* kPublisherConnected = "publisher:connected";
constexpr const char* kPublisherDisconnected = "publisher:disconnected";

// States of the server recording.
constexpr uint32_t kRecordIdle = 'idle';
constexpr uint32_t kRecordStarting = 'strt';
constexpr uint32_t kRecordRunning = 'runn';
constexpr uint32_t kRecordStopping = 'stop';
constexpr uint32_t kRecordWaiting = 'wait';  // for the metadata dialog's answer
constexpr uint32_t kRecordSaving = 'save';

// What the window does after an event, besides the module call made here.
struct qoRecordEffect {
	bool refresh = false;         // redraw the record button and menu
	bool statusChanged = false;   // redraw the status line (viewers, connection)
	bool showMetadataDialog = false;
	zString alertTitle;           // a window-modal alert when not empty
	zString alertMessage;
};

// The server recording's state machine, with the viewer counts and the
// connection state that the notices carry.
class qoServerRecording {
public:
	explicit qoServerRecording(qoModuleCaller& caller) : fCaller(caller) {}

	uint32_t State() const { return fState; }
	int32_t Viewers() const { return fViewers; }
	int32_t ViewersMax() const { return fViewersMax; }
	bool Reconnecting() const { return fReconnecting; }
	int32_t DisconnectCountdown() const { return fDisconnectCountdown; }

	// The record button in 'idle': alerts unless the broadcast runs (a
	// network output queued or running, and none still queued to start).
	qoRecordEffect StartRecording(bool broadcastActive, bool broadcastStarting);
	// The record button in 'runn', or the broadcast stopping: "stop" in
	// 'runn', else back to 'idle'.
	qoRecordEffect StopRecording();
	// The metadata dialog's result (button "bttn", the edited metadata as
	// its first child); ignored outside 'wait'. Button 1 keeps a copy of
	// the edited metadata in metadata and saves, any other cancels.
	qoRecordEffect MetadataAnswer(const zRecord& result, zRecord& metadata);
	// A notice record of the module ('what' 'glCB' and its "command").
	qoRecordEffect HandleNotice(const zRecord& notice);
	// A redrawing tick: a running recording whose broadcast is gone ends.
	// The countdown after a disconnect runs down one per tick; true when it
	// has just run out, and the window then stops the broadcast.
	bool Tick(bool broadcastActive);
	// The disconnect time-out, and a press that starts a broadcast.
	qoRecordEffect DisconnectTimedOut();
	void BroadcastStarting() { fState = kRecordIdle; }
	// A broadcast starting, or the account logged out.
	void ResetViewers() { fViewers = fViewersMax = 0; }

private:
	bool call(qoRecordCall operation, const zRecord* metadata);

	qoModuleCaller& fCaller;
	uint32_t fState = kRecordIdle;
	int32_t fViewers = 0;
	int32_t fViewersMax = 0;
	bool fReconnecting = false;
	int32_t fDisconnectCountdown = 0;  // ticks left, 0 when connected
};
