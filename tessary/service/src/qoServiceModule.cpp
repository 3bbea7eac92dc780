/*
 * Builds the calls that drive a recording on the server and keeps track of which stage the
 * recording has reached. User actions send a call through the first network-stream output and move
 * the state; notices then confirm, advance or reset it. The normal path is idle, starting,
 * running, stopping, waiting for metadata, saving and idle again. Each step hands back a
 * qoRecordEffect that tells the caller what to refresh, alert or ask. Tick reports the end of a
 * lost connection's countdown, and DisconnectTimedOut clears the recording state for that case.
 */
#include "qoServiceModule.h"

#include <algorithm>
#include <cstring>

#include "moOutputAccessor.h"
#include "qoActions.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kMethod = "method";
constexpr const char* kCallModule = "callModule";
constexpr const char* kValue = "value";
constexpr const char* kCommand = "command";
constexpr const char* kViewers = "viewers";
constexpr const char* kRemain = "remain";
// Counted in calls of Tick, not in time: the 1800th Tick after a disconnect notice reports the
// end, so the real length depends on how often the caller ticks.
constexpr int32_t kDisconnectTicks = 1800;
constexpr int32_t kButtonSave = 1;
constexpr int32_t kButtonCancel = 2;
constexpr const char* kButton = "bttn";

const char* operation_name(qoRecordCall call)
{
	switch (call) {
	case qoRecordCall::kStart:
		return "start";
	case qoRecordCall::kStop:
		return "stop";
	case qoRecordCall::kCancel:
		return "cancel";
	case qoRecordCall::kSave:
		break;
	}
	return "save";
}

zRecord* element(const char* tag)
{
	return new zRecord(tag);
}

// A null value is stored as an empty string, so the child has its key either way.
zRecord* text_element(const char* tag, const char* key, const char* value)
{
	zRecord* child = element(tag);
	child->SetCString(key, value != nullptr ? value : "");
	return child;
}

// Null metadata is read as an empty record, so the object has the same four children in the same
// order, filled with defaults. Two keys change on the way out: "description" becomes "desc" and
// "private" becomes "isprivate".
zRecord* metadata_object(const zRecord* metadata)
{
	const zRecord empty;
	const zRecord& from = metadata != nullptr ? *metadata : empty;
	zRecord* object = element("object");
	object->AddChild(text_element("string", "title", from.AsCString("title", "")));
	object->AddChild(text_element("string", "desc", from.AsCString("description", "")));
	zRecord* privacy = element("boolean");
	privacy->SetBool("isprivate", from.AsBool("private", false));
	object->AddChild(privacy);
	object->AddChild(text_element("string_array", "tags", from.AsCString("tags", "")));
	return object;
}

bool is_module_command(const char* command, const char* name)
{
	return std::strcmp(command, name) == 0;
}

qoRecordEffect alert(const char* title, const char* message)
{
	qoRecordEffect effect;
	effect.alertTitle = title;
	effect.alertMessage = message;
	return effect;
}

}  // namespace

// Clears the record first, so one can be reused. The order of the children carries the meaning:
// kStop gives the strings "record" and "stop", and kSave adds the metadata object as a third
// child.
void make_module_call(qoRecordCall call, const zRecord* metadata, zRecord& out)
{
	out.MakeEmpty();
	out.SetCString(kMethod, kCallModule);
	out.AddChild(text_element("string", kValue, "record"));
	out.AddChild(text_element("string", kValue, operation_name(call)));
	if (call == qoRecordCall::kSave)
		out.AddChild(metadata_object(metadata));
}

const char* recording_remain_text(zString& out, const zRecord* data)
{
	// The value is divided by 1000 to get seconds, so 45500 gives 45. Null data, a missing value
	// or anything below 1000 gives 0 and the text without a number.
	const int64_t seconds = data != nullptr ? data->AsInt64(kRemain, 0) / 1000 : 0;
	if (seconds <= 0)
		return out.SetString("Please save your recording on the server soon.");
	if (seconds <= 60)
		return out.sprintf("Your recording will stop in %ld seconds.", long(seconds));
	// Whole minutes, rounded down: 150000 in the record is 150 seconds and reads as 2 minutes.
	return out.sprintf("Your recording will stop in %ld minutes.", long(seconds / 60));
}

// Only the first network-stream output is considered; if its ID is 0 the search ends there. True
// means that a call was issued, not that the module accepted it, which is why the state machine
// waits for notices.
bool qoOutputModuleCaller::CallModule(zRecord& call)
{
	for (const zRecord* output : fOutputs.Children()) {
		const moOutputAccessor accessor(*output);
		if (accessor.OutputType() != kMoOutputNetworkStream)
			continue;
		const uint32_t uniqueID = accessor.OutputUniqueID();
		if (uniqueID == 0)
			return false;
		zRecord reply;
		fActions.ExecuteOutputRPC(uniqueID, call, reply);
		return true;
	}
	return false;
}

bool qoServerRecording::call(qoRecordCall operation, const zRecord* metadata)
{
	zRecord record;
	make_module_call(operation, metadata, record);
	return fCaller.CallModule(record);
}

qoRecordEffect qoServerRecording::StartRecording(bool broadcastActive, bool broadcastStarting)
{
	// A start counts from idle only, so pressing again while a recording is starting or running
	// sends no second call.
	if (fState != kRecordIdle)
		return {};
	if (!broadcastActive)
		return alert("You Must Be Broadcasting To Record", "Please press the Broadcast button first.");
	if (broadcastStarting)
		return alert("You Must Be Broadcasting To Record", "Please wait for the broadcast to start before recording.");
	qoRecordEffect effect;
	// Without an output to take the call the state stays idle, and the user can simply try again.
	if (call(qoRecordCall::kStart, nullptr)) {
		fState = kRecordStarting;
		effect.refresh = true;
	}
	return effect;
}

qoRecordEffect qoServerRecording::StopRecording()
{
	qoRecordEffect effect;
	if (fState != kRecordRunning) {
		fState = kRecordIdle;
		return effect;
	}
	// The state leaves kRecordRunning only if the call went out, so a failed stop can be repeated.
	if (call(qoRecordCall::kStop, nullptr)) {
		fState = kRecordStopping;
		effect.refresh = true;
	}
	return effect;
}

qoRecordEffect qoServerRecording::MetadataAnswer(const zRecord& result, zRecord& metadata)
{
	qoRecordEffect effect;
	// An answer counts once: a late or second one finds another state and changes nothing.
	if (fState != kRecordWaiting)
		return effect;
	if (result.AsInt32(kButton, kButtonCancel) == kButtonSave) {
		// The edited fields replace the old metadata as a whole, hence the emptying before the
		// copy. If the answer has no child, the metadata passed in is saved as it was.
		if (const zRecord* edited = result.Child(0)) {
			metadata.MakeEmpty();
			metadata.Copy(*edited, true, true);
		}
		call(qoRecordCall::kSave, &metadata);
		fState = kRecordSaving;
		return effect;
	}
	// A cancel goes back to idle at once, while a save stays in kRecordSaving for the recordSaved
	// notice to end it.
	call(qoRecordCall::kCancel, nullptr);
	fState = kRecordIdle;
	effect.refresh = true;
	return effect;
}

// An unknown command gives an empty effect. The ready, saved and limit notices count in one state
// each, so a stray one cannot skip a stage; the others apply in any state.
qoRecordEffect qoServerRecording::HandleNotice(const zRecord& notice)
{
	qoRecordEffect effect;
	const char* command = notice.AsCString(kCommand, "");
	const zRecord* data = notice.Child(0);
	if (is_module_command(command, "moduleInfo")) {
		if (data == nullptr || !data->ExistsName(kViewers))
			return effect;
		fViewers = data->AsInt32(kViewers, 0);
		fViewersMax = std::max(fViewersMax, fViewers);
		effect.statusChanged = true;
	} else if (is_module_command(command, "recordStarted")) {
		fState = kRecordRunning;
		effect.refresh = true;
	} else if (is_module_command(command, "recordTimeout") || is_module_command(command, "recordError")) {
		// Assigning the alert replaces the whole effect, so the refresh flag has to be set after
		// it.
		effect = alert(is_module_command(command, "recordTimeout") ? "Timeout detected attempting to start recording"
													 : "Error detected attempting to start recording",
			"Please try again.");
		fState = kRecordIdle;
		effect.refresh = true;
	} else if (is_module_command(command, "recordReady")) {
		if (fState != kRecordStopping)
			return effect;
		fState = kRecordWaiting;
		effect.showMetadataDialog = true;
	} else if (is_module_command(command, "recordSaved")) {
		if (fState != kRecordSaving)
			return effect;
		fState = kRecordIdle;
		effect.refresh = true;
	} else if (is_module_command(command, "recordTimerWarning")) {
		zString remain;
		effect = alert("Nearing Recording Limit", recording_remain_text(remain, data));
	} else if (is_module_command(command, "recordLimitExceeded")) {
		if (fState != kRecordRunning)
			return effect;
		effect = alert("Recording Limit Exceeded",
			"Please save your recording on the server and restart your recording.");
		// No stop call is sent here. Moving to kRecordStopping lets the next recordReady pass its
		// state check and open the metadata dialog.
		fState = kRecordStopping;
		effect.refresh = true;
	} else if (is_module_command(command, kPublisherConnected)) {
		fReconnecting = false;
		fDisconnectCountdown = 0;
		effect.refresh = true;
		effect.statusChanged = true;
	} else if (is_module_command(command, kPublisherDisconnected)) {
		// A repeated disconnect notice starts the countdown again from its full length.
		fDisconnectCountdown = kDisconnectTicks;
		fReconnecting = true;
		effect.refresh = true;
		effect.statusChanged = true;
	}
	return effect;
}

bool qoServerRecording::Tick(bool broadcastActive)
{
	if (fState == kRecordRunning && !broadcastActive) {
		fReconnecting = false;
		fDisconnectCountdown = 0;
		fState = kRecordIdle;
	}
	if (fDisconnectCountdown <= 0)
		return false;
	// True comes once, on the step from 1 to 0; later calls return above because the countdown is
	// no longer positive.
	return --fDisconnectCountdown == 0;
}

qoRecordEffect qoServerRecording::DisconnectTimedOut()
{
	qoRecordEffect effect = alert("Disconnected from server.", "");
	fState = kRecordIdle;
	fReconnecting = false;
	fDisconnectCountdown = 0;
	effect.refresh = true;
	effect.statusChanged = true;
	return effect;
}
