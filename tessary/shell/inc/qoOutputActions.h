#pragma once
#include <cstdint>
#include <vector>

class moOutputAccessor;
class zRecord;
struct bOutputStatistics;

// What a window asks of a session's output jobs: start and stop outputs
// by job type or one by one, ask what runs, describe failures and read
// the statistics. qoActions answers it for a session; a window's tests
// answer it with a fake. Job types: 0 recording (file outputs), 1
// broadcast (network outputs). Every method may be called from any
// thread; observers hear the results as notes ('qoO+', 'qoO~', 'qoO-',
// and 'qoOs' or 'qoOE' to the requester, 'runi' naming the output).
class qoOutputActions {
public:
	virtual ~qoOutputActions() = default;

	// The observer hears every output note from now on.
	virtual void AddObserver(int32_t observerID) = 0;
	// 0 once queued; else the failure, whose texts go into error (may be null).
	virtual int32_t StartOutputsOfType(int32_t jobType, zRecord* error, int32_t observerID) = 0;
	virtual int32_t StartOutput(const moOutputAccessor& output, zRecord* error, int32_t observerID) = 0;
	// 0 when something was stopped or cancelled; else the failure, with
	// its texts in error (may be null).
	virtual int32_t StopOutputsOfType(int32_t jobType, zRecord* error) = 0;
	virtual int32_t StopOutput(moOutputAccessor& output, zRecord* error) = 0;

	// Busy: starting or running.
	virtual bool IsOutputTypeBusy(int32_t jobType) = 0;
	virtual bool IsOutputTypeStarting(int32_t jobType) = 0;
	virtual bool IsOutputBusy(const moOutputAccessor& output) = 0;
	virtual bool IsOutputStarting(const moOutputAccessor& output) = 0;
	// "cmd_broadcast_toggle_<id>" with an id above 0: a copy of that output.
	virtual bool ToggleBroadcastCommand(zRecord& out, const char* command) = 0;
	virtual bool GetOutputByID(zRecord& out, uint32_t uniqueID) = 0;
	// "first_error" and "second_error" for the code.
	virtual void DescribeOutputError(int32_t code, zRecord& record) = 0;
	// Whether the output's stream comes back by itself after the error.
	virtual bool OutputReconnectsOnError(uint32_t uniqueID, int32_t code) = 0;
	// The enabled outputs of the job's kind among those the output window
	// shows (an older document's simple output among them).
	virtual int32_t CountEnabledOutputs(int32_t jobType) = 0;
	// 0, or -1 while a network output starts or nothing runs.
	virtual int32_t GetOutputStatistics(bOutputStatistics* out) = 0;
	// The menu's first item kept, then a separator and an item per
	// enabled output of the type; those reconnecting say so.
	virtual void BuildOutputMenu(zRecord& menu, int32_t jobType, const std::vector<uint32_t>& reconnecting) = 0;
};
