/*
 * Starts and stops the recording, broadcast and other outputs and reports their state. A start is
 * listed in fStartingOutputs and queued as a job; the signal thread prepares, connects and counts
 * each output, which then moves to fRunningOutputs or is dropped. A stop removes the listed entry,
 * which the signal thread takes as a cancel. fOutputLock guards the session and fInFlight,
 * fStateLock the two lists, and fQueueLock the pending jobs; where the first two are held
 * together, fOutputLock is taken first. Notes are gathered under the locks and posted after they
 * are released.
 */
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bExportPresets.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bOutputErrors.h"
#include "bOutputLists.h"
#include "eMenuRecord.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoNotifySink.h"
#include "qoOutputPlayer.h"
#include "qoOutputTickers.h"
#include "qoServicePresets.h"
#include "zErrors.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zTrace.h"

namespace {

// The job that put an output's entry into the starting list.
constexpr zVarID kKeyTicket = 'qoTk';
// The output's unique id follows in decimal: output 12 has the command cmd_broadcast_toggle_12.
constexpr const char* kToggleCommand = "cmd_broadcast_toggle_";
constexpr int32_t kOutputTypeOther = 3;
// Failed starts kept for WaitForStarts: more than a start of every output.
constexpr size_t kKeptStartFailures = 64;

bool is_folder(const std::string& path)
{
	// stat follows symbolic links, so a link to a folder counts as a folder.
	struct stat status {};
	return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The user's Desktop: what xdg-user-dir says, else $HOME/Desktop, else $HOME.
std::string desktop_folder()
{
	char* argv[] = { const_cast<char*>("xdg-user-dir"), const_cast<char*>("DESKTOP"), nullptr };
	gchar* text = nullptr;
	gint status = 0;
	std::string folder;
	// The call waits for the program to end. Its text counts only if it exited with status 0.
	if (g_spawn_sync(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
			nullptr, &text, nullptr, &status, nullptr) && status == 0 && text != nullptr) {
		folder = text;
		// The program ends its answer with a newline, which would make the path name a folder that
		// does not exist.
		while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
			folder.pop_back();
	}
	// g_free accepts null, so this also covers a spawn that failed.
	g_free(text);
	if (is_folder(folder))
		return folder;
	const char* home = std::getenv("HOME");
	const std::string base = home != nullptr ? home : "";
	return is_folder(base + "/Desktop") ? base + "/Desktop" : base;
}

// A file output whose folder is missing records to the Desktop instead.
void use_desktop_when_folder_missing(moOutputAccessor& output)
{
	if (output.OutputType() != kMoOutputDiskFile || output.URL() == nullptr)
		return;
	const std::string path = output.URL();
	const size_t slash = path.rfind('/');
	// "/a/b.mov" gives "/a", "/b.mov" gives "/" because the slash itself is kept at position 0,
	// and a bare "b.mov" gives the current folder.
	const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
	if (is_folder(folder))
		return;
	// The file name is kept: "/gone/show.mov" becomes show.mov in the folder that desktop_folder
	// returns.
	output.SetURL((desktop_folder() + "/" + path.substr(slash + 1)).c_str());
}

// byType chooses which of the two values is compared. The other one is ignored, so callers pass 0
// for it.
bool matches(const zRecord& entry, int32_t outputType, uint32_t uniqueID, bool byType)
{
	const moOutputAccessor output(entry);
	return byType ? output.OutputType() == outputType : output.OutputUniqueID() == uniqueID;
}

}  // namespace

// A job type other than broadcast or other counts as a disk file, which makes recording the
// default.
int32_t qoActions::OutputTypeOfJob(int32_t jobType)
{
	if (jobType == kJobBroadcast)
		return kMoOutputNetworkStream;
	if (jobType == kJobOther)
		return kOutputTypeOther;
	return kMoOutputDiskFile;
}

// The reverse of OutputTypeOfJob, with recording again as the default.
int32_t qoActions::JobTypeOfOutput(int32_t outputType)
{
	if (outputType == kMoOutputNetworkStream)
		return kJobBroadcast;
	if (outputType == kOutputTypeOther)
		return kJobOther;
	return kJobRecording;
}

void qoActions::AddObserver(int32_t observerID)
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	fObservers.push_back(observerID);
}

void qoActions::SetServiceRunValues(const zRecord& values)
{
	// The values replace the earlier ones as a whole. queue_job puts them into a job when it is
	// queued, so jobs already waiting keep what they got.
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	fServiceRunValues.MakeEmpty();
	fServiceRunValues.Copy(values, true, false);
}

// Sends the notes and empties the list. A note with an observer goes to that one alone, and a note
// with observer 0 goes to the whole list of observers. Callers release fOutputLock and fStateLock
// first, so nothing is posted while they are held.
void qoActions::post(Notes& notes)
{
	std::vector<int32_t> observers;
	{
		std::lock_guard<std::recursive_mutex> state(fStateLock);
		// Copied so that the posting below runs without the lock.
		observers = fObservers;
	}
	for (Note& note : notes) {
		note.record.SetUInt32(kVarWhat, note.what);
		if (note.observer != 0) {
			zObserverHandler::PostNotification(note.observer, new zRecord(note.record));
			continue;
		}
		for (int32_t observer : observers)
			zObserverHandler::PostNotification(observer, new zRecord(note.record));
	}
	notes.clear();
}

// The outputs the output window shows: the document's list or, for an
// older document, the entries its simple output makes, which the window
// shows enabled.
int32_t qoActions::get_output_list(zRecord& out, zRecord* annotations)
{
	out.MakeEmpty();
	qoDocument* document = fSession != nullptr ? fSession->Document() : nullptr;
	if (document == nullptr)
		return zerr_failed;
	document->GetAdvancedOutput(out);
	if (!out.IsEmpty()) {
		if (annotations != nullptr)
			document->GetOutputAnnotations(*annotations);
		return 0;
	}
	if (!document->HasOutputPreset())
		return zerr_failed;
	zRecord simpleAnnotations;
	// add_simple_output needs a record to write annotations to, so a local one stands in when the
	// caller wants none.
	add_simple_output(*document, out, annotations != nullptr ? *annotations : simpleAnnotations);
	return out.HasChildren() ? 0 : zerr_failed;
}

int32_t qoActions::StartOutputsOfType(int32_t jobType, zRecord*, int32_t observerID)
{
	zRecord list;
	zRecord annotations;
	// The whole list goes into the job. queue_job and SignalThread_Work each pick the enabled
	// outputs of the job's type from it.
	if (int32_t err = get_output_list(list, &annotations); err < 0)
		return err;
	return queue_job(jobType, list, &annotations, observerID);
}

int32_t qoActions::StartOutput(const moOutputAccessor& output, zRecord*, int32_t observerID)
{
	if (output.Record() == nullptr)
		return zerr_failed;
	zRecord list;
	// The list holds a copy of the one output. Its job type is derived from its own type, so the
	// type test in queue_job lets it through; a disabled output is still skipped.
	list.AddChild(new zRecord(*output.Record()));
	zRecord annotations;
	fSession->Document()->GetOutputAnnotations(annotations);
	return queue_job(JobTypeOfOutput(output.OutputType()), list, &annotations, observerID);
}

// Lists the matching outputs as starting, announces them and hands the job to the signal thread.
// The 0 returned means that the job was queued, not that an output started; the outcome arrives
// through notes and WaitForStarts.
int32_t qoActions::queue_job(int32_t jobType, const zRecord& list, const zRecord* annotations, int32_t observer)
{
	auto job = std::make_unique<OutputJob>();
	job->type = jobType;
	// Tickets count upwards, which lets WaitForStarts tell earlier starts from later ones.
	job->ticket = fNextTicket++;
	job->outputs.Copy(list, true, true);
	{
		std::lock_guard<std::recursive_mutex> state(fStateLock);
		// The run values go into the job's copy only; the starting entries and notes are made from
		// the list as it was passed in.
		put_run_values(fServiceRunValues, job->outputs);
	}
	if (annotations != nullptr)
		job->annotations = std::make_unique<zRecord>(*annotations);
	job->observer = observer;
	const int32_t outputType = OutputTypeOfJob(jobType);
	Notes notes;
	{
		std::lock_guard<std::recursive_mutex> state(fStateLock);
		for (const zRecord* child : list.Children()) {
			const moOutputAccessor output(*child);
			if (!output.OutputEnabled() || output.OutputType() != outputType)
				continue;
			// One that starts or runs already is not started twice.
			const uint32_t id = output.OutputUniqueID();
			if (state_has(fStartingOutputs, 0, id, false) || state_has(fRunningOutputs, 0, id, false))
				continue;
			auto* entry = new zRecord(*child);
			// The ticket ties the entry to this job. If job 7 queued an output that was then
			// stopped and queued again by job 8, the entry carries 8, and job 7 passes over the
			// output when its turn comes.
			entry->SetUInt32(kKeyTicket, job->ticket);
			fStartingOutputs.AddChild(entry);
			notes.push_back(Note{ 0, kNoteQueued, zRecord(*child) });
		}
	}
	// Posted before the job is queued, so the queued notes go out ahead of any started or failed
	// note. The entries must be listed by then too, since run_output drops an output that has
	// none.
	post(notes);
	{
		std::lock_guard<std::mutex> queue(fQueueLock);
		fPendingJobs.push_back(std::move(job));
	}
	SignalThread_Signal();
	return 0;
}

void qoActions::SignalThread_Work()
{
	// The job is moved out of the queue so that fQueueLock is free while its outputs connect. One
	// call runs at most one job.
	std::unique_ptr<OutputJob> job;
	{
		std::lock_guard<std::mutex> queue(fQueueLock);
		if (fPendingJobs.empty())
			return;
		job = std::move(fPendingJobs.front());
		fPendingJobs.pop_front();
	}
	zRecord result;
	const int32_t outputType = OutputTypeOfJob(job->type);
	for (const zRecord* child : job->outputs.Children()) {
		const moOutputAccessor output(*child);
		if (!output.OutputEnabled() || output.OutputType() != outputType)
			continue;
		Notes notes;
		run_output(*job, *child, result, notes);
		// Posted after each output, when run_output has released its locks, so a slow later output
		// does not delay the news of an earlier one.
		post(notes);
	}
}

// True while the output is still listed under this very ticket. A stop removes the entry, and a
// later start lists it under another ticket, so both make an older job give up.
bool qoActions::is_starting_locked(uint32_t uniqueID, uint32_t ticket)
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	for (const zRecord* entry : fStartingOutputs.Children()) {
		if (moOutputAccessor(*entry).OutputUniqueID() == uniqueID && entry->AsUInt32(kKeyTicket, 0) == ticket)
			return true;
	}
	return false;
}

// Makes the session at the first start and gives it the encoder presets of the listed outputs. An
// output whose preset is not found is left out. Later calls return at once until
// destroy_idle_session_locked clears the id.
void qoActions::ensure_session_locked(int32_t observer)
{
	if (fOutputSessionID != 0)
		return;
	if (int32_t err = fOutputManager->CreateEmptySession(fTickers.get(), &fOutputSessionID, observer); err < 0) {
		zTrace::Default()->TraceNote("qoActions::Main() - CreateEmptySession() failed %ld\n", long(err));
		return;
	}
	// Without a list the new session is kept, just without a session record.
	zRecord list;
	if (get_output_list(list) < 0)
		return;
	zRecord encoders;
	for (const zRecord* child : list.Children()) {
		zRecord encoder;
		if (bExportPresets::Default().GetPreset(moOutputAccessor(*child).PresetName(), &encoder, nullptr) == 0)
			encoders.AddChild(new zRecord(encoder));
	}
	fOutputManager->SetSessionRecord(fOutputSessionID, encoders);
}

// Under the output lock: the preset's job (made when missing), the
// Desktop for a missing folder, and the first half of the start.
int32_t qoActions::begin_output_locked(OutputJob& job, zRecord& output, bOutputStart* start)
{
	moOutputAccessor accessor(output);
	zRecord encoder;
	zString uuid;
	const int32_t found = bExportPresets::Default().GetPreset(accessor.PresetName(), &encoder, &uuid);
	// Outputs that share a type and preset share one job in the session, so it is made for the
	// first of them only.
	if (found == 0 && !fOutputManager->HasJobForPreset(fOutputSessionID, accessor.OutputType(), uuid.String())) {
		if (int32_t err = fOutputManager->CreateJob(fOutputSessionID, encoder, uuid.String()); err < 0)
			return err;
	}
	(void)job;
	// This must precede BeginStart, which takes the URL from the accessor. It changes the copy
	// made in run_output, so the document's output keeps its own URL.
	use_desktop_when_folder_missing(accessor);
	return fOutputManager->BeginStart(fOutputSessionID, uuid.String(), accessor, start);
}

void qoActions::describe_start_error(int32_t err, const moOutputAccessor& output, zRecord& result)
{
	// These values end up in the failure note. The destination is left out unless the format, the
	// preset and the summary can all be had.
	result.SetInt32("port", output.GetRTSPPort());
	zString format;
	zRecord encoder;
	zString summary;
	if (output.PresetName() != nullptr &&
		bExportPresets::Default().GetPresetFormat(output.PresetName(), format) == 0 &&
		bExportPresets::Default().GetPreset(output.PresetName(), &encoder, nullptr) == 0 &&
		get_destination_summary(summary, format.String(), output, &encoder, true) == 0)
		result.SetCString("destination", summary.String());
	(void)err;
}

// One output of a job, in three steps: prepared under the output lock,
// started without it (a network output connects then), counted under it.
void qoActions::run_output(OutputJob& job, const zRecord& source, zRecord& result, Notes& notes)
{
	zRecord output(source);
	const moOutputAccessor accessor(output);
	const uint32_t uniqueID = accessor.OutputUniqueID();
	bOutputStart start;
	InFlight flight;
	int32_t err = 0;
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		// Tested under the output lock, which a stop also holds while it removes entries, so the
		// output cannot be cancelled between this test and its listing in fInFlight.
		if (!is_starting_locked(uniqueID, job.ticket))
			return;  // stopped while it waited; its 'qoO-' is out
		ensure_session_locked(job.observer);
		err = begin_output_locked(job, output, &start);
		if (start.movie) {
			flight.ticket = job.ticket;
			flight.uniqueID = uniqueID;
			flight.type = accessor.OutputType();
			flight.movie = start.movie;
			flight.output.Copy(start.output, true, true);
			// The list holds the address of a local, so the entry must be taken out again before
			// this function returns; no path between here and the erase below leaves early.
			fInFlight.push_back(&flight);
		}
	}
	// No lock is held during the connect. That lets a stop take fOutputLock, find the flight and
	// end it.
	if (err == 0)
		err = bOutputManager::RunStart(start, job.annotations.get(), result);
	bool cancelled = false;
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		fInFlight.erase(std::remove(fInFlight.begin(), fInFlight.end(), &flight), fInFlight.end());
		// Read before FinishStart counts this output. If nothing ran before and something runs
		// after, this was the first output and the session itself must be started.
		const bool idleBefore = fOutputSessionID == 0 || fOutputManager->RunningCount(fOutputSessionID) <= 0;
		// FinishStart also gets the error of a failed start, and its own result replaces it.
		if (start.job != nullptr)
			err = fOutputManager->FinishStart(start, err);
		// The entry has gone if a stop came during the connect.
		cancelled = !is_starting_locked(uniqueID, job.ticket);
		if (cancelled && err == 0) {
			// It started as it was stopped: stop it now.
			zRecord stopResult;
			moOutputAccessor(output).SetOutputEnabled(false);
			fOutputManager->StartStopOutput(fOutputSessionID, nullptr, moOutputAccessor(start.output), nullptr,
				kMoOutputRemove, stopResult, nullptr);
		}
		if (err != 0 && !cancelled)
			describe_start_error(err, accessor, result);
		if (err != 0 || cancelled) {
			// The session goes only when nothing runs and nothing is starting in it, so a failure
			// does not take other outputs down.
			if (fOutputSessionID != 0 && fOutputManager->RunningCount(fOutputSessionID) <= 0 &&
				fOutputManager->StartingCount(fOutputSessionID) == 0) {
				zTrace::Default()->TraceNote("qoActions::start_output_with_list() - closing the session on an error\n");
				destroy_idle_session_locked();
			}
		} else if (idleBefore && fOutputSessionID != 0 && fOutputManager->RunningCount(fOutputSessionID) > 0) {
			// An error here turns the start into a failure, which is then reported like one of the
			// connect.
			err = fOutputManager->StartSession(fOutputSessionID, 0);
			if (err == 0)
				qoOutputHooks::Default().OutputsStarted();
		}
		if (err != 0)
			zTrace::Default()->TraceNote("qoActions::start_output_with_list() - return err %ld\n", long(err));
		// A cancelled start adds no notes, because the stop that removed its entry has already
		// made the stopped note.
		if (!cancelled) {
			result.SetUInt32(kKeyUniqueID, uniqueID);
			if (err != 0) {
				DescribeOutputError(err, result);
				// The first note carries the details and goes to the job's observer; the call
				// after it adds the stopped note for the whole list of observers.
				notes.push_back(Note{ job.observer, kNoteFailed, zRecord(result) });
				note_start_failed_locked(source, job.ticket, err, notes);
			} else {
				notes.push_back(Note{ job.observer, kNoteStarted, zRecord(result) });
				note_running_locked(source, notes);
			}
		}
	}
}

void qoActions::destroy_idle_session_locked()
{
	if (fOutputSessionID == 0)
		return;
	fOutputManager->DestroySession(fOutputSessionID);
	// The cleared id makes ensure_session_locked create a new session for the next start.
	fOutputSessionID = 0;
}

// Moves the output from the starting to the running list under one hold of fStateLock, so a reader
// of both lists does not miss it in between.
void qoActions::note_running_locked(const zRecord& output, Notes& notes)
{
	const uint32_t uniqueID = moOutputAccessor(output).OutputUniqueID();
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	for (int32_t i = fStartingOutputs.ChildCount() - 1; i >= 0; i--) {
		if (moOutputAccessor(*fStartingOutputs.Child(uint32_t(i))).OutputUniqueID() == uniqueID) {
			delete fStartingOutputs.RemoveChild(uint32_t(i));
			break;
		}
	}
	notes.push_back(Note{ 0, kNoteRunning, zRecord(output) });
	// Copied from the source, so the running entry carries no ticket.
	fRunningOutputs.AddChild(new zRecord(output));
	fStartsEnded.notify_all();
}

void qoActions::note_start_failed_locked(const zRecord& output, uint32_t ticket, int32_t err, Notes& notes)
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	// Recorded before the entry is removed. fStateLock is held throughout, so WaitForStarts cannot
	// find the entry gone and the failure not yet there. The mutex is recursive, which lets
	// note_stopped_locked take it again.
	fStartFailures.push_back(StartFailure{ ticket, moOutputAccessor(output).OutputType(), err });
	// The oldest failure goes when a 65th is added.
	if (fStartFailures.size() > kKeptStartFailures)
		fStartFailures.pop_front();
	note_stopped_locked(output, notes);
}

void qoActions::note_stopped_locked(const zRecord& output, Notes& notes)
{
	const uint32_t uniqueID = moOutputAccessor(output).OutputUniqueID();
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	for (zRecord* list : { &fStartingOutputs, &fRunningOutputs }) {
		// Runs backwards so that a removal does not move entries still to be looked at.
		for (int32_t i = list->ChildCount() - 1; i >= 0; i--) {
			if (moOutputAccessor(*list->Child(uint32_t(i))).OutputUniqueID() == uniqueID)
				delete list->RemoveChild(uint32_t(i));
		}
	}
	notes.push_back(Note{ 0, kNoteStopped, zRecord(output) });
	fStartsEnded.notify_all();
}

void qoActions::remove_pending_jobs(int32_t jobType)
{
	// Declared before the lock guard and so destroyed after it: the removed jobs are freed once
	// fQueueLock is released. A job that the signal thread has already taken is not found here;
	// cancel_starting deals with its outputs.
	std::deque<std::unique_ptr<OutputJob>> removed;
	std::lock_guard<std::mutex> queue(fQueueLock);
	for (auto job = fPendingJobs.begin(); job != fPendingJobs.end();) {
		if ((*job)->type == jobType) {
			removed.push_back(std::move(*job));
			job = fPendingJobs.erase(job);
		} else {
			++job;
		}
	}
}

// Under the output lock: the starting entries of the type (or the output)
// go, each with its 'qoO-', and a connect in flight for one ends. The
// number cancelled.
int32_t qoActions::cancel_starting(int32_t outputType, uint32_t uniqueID, Notes& notes)
{
	// An id of 0 means every output of the type.
	const bool byType = uniqueID == 0;
	int32_t cancelled = 0;
	{
		std::lock_guard<std::recursive_mutex> state(fStateLock);
		for (int32_t i = fStartingOutputs.ChildCount() - 1; i >= 0; i--) {
			zRecord* entry = fStartingOutputs.Child(uint32_t(i));
			if (!matches(*entry, outputType, uniqueID, byType))
				continue;
			std::unique_ptr<zRecord> gone(fStartingOutputs.RemoveChild(uint32_t(i)));
			// The ticket is internal, so the entry goes into the note without it.
			gone->RemoveID(kKeyTicket);
			notes.push_back(Note{ 0, kNoteStopped, zRecord(*gone) });
			cancelled++;
		}
		fStartsEnded.notify_all();
	}
	// The flights are locals of run_output, which removes them under the same output lock, so the
	// pointers hold while the caller has it.
	for (InFlight* flight : fInFlight) {
		if (byType ? flight->type != outputType : flight->uniqueID != uniqueID)
			continue;
		// Removing the output ends its connect; the job thread then finds
		// its entry gone and stops what started meanwhile.
		zRecord ignored;
		flight->movie->UpdateOutput(moOutputAccessor(flight->output), nullptr, ignored, kMoOutputRemove);
	}
	return cancelled;
}

// A start the job thread has not counted yet: its cancel stops it.
bool qoActions::is_in_flight_locked(uint32_t uniqueID)
{
	return std::any_of(fInFlight.begin(), fInFlight.end(),
		[uniqueID](const InFlight* flight) { return flight->uniqueID == uniqueID; });
}

void qoActions::cancel_all_starts()
{
	// The waiting jobs go first, so the signal thread finds no further job once the current starts
	// are cancelled.
	for (int32_t jobType : { kJobRecording, kJobBroadcast, kJobOther })
		remove_pending_jobs(jobType);
	Notes unposted;  // nobody listens any more
	std::lock_guard<std::recursive_mutex> hold(fOutputLock);
	for (int32_t jobType : { kJobRecording, kJobBroadcast, kJobOther })
		cancel_starting(OutputTypeOfJob(jobType), 0, unposted);
}

// Stops the running outputs of the type, job by job; the caller has checked that there is a
// session. The result is that of the last stop, or zerr_failed when there was nothing to stop,
// which is why stopped is reported separately.
int32_t qoActions::stop_running_locked(int32_t jobType, zRecord* error, Notes& notes, bool* stopped)
{
	*stopped = false;
	const int32_t outputType = OutputTypeOfJob(jobType);
	int32_t result = zerr_failed;
	int32_t count = fOutputManager->JobCount(fOutputSessionID);
	for (int32_t i = 0; i < count; i++) {
		zRecord outputs;
		zString uuid;
		if (fOutputManager->GetJobAt(fOutputSessionID, i, outputs, &uuid) < 0)
			continue;
		moOutputAccessor output;
		if (moOutputAccessor::FindOutputForType(outputs, output, outputType, false) < 0 || !output.OutputEnabled() ||
			!fOutputManager->IsOutputRunning(fOutputSessionID, output) || is_in_flight_locked(output.OutputUniqueID()))
			continue;
		output.SetOutputEnabled(false);
		zRecord record;
		bool removed = false;
		result = fOutputManager->StartStopOutput(fOutputSessionID, uuid.String(), output, nullptr, kMoOutputRemove,
			error != nullptr ? *error : record, &removed);
		*stopped = true;
		note_stopped_locked(*output.Record(), notes);
		// The later jobs have moved down one place. If job 1 of 3 is removed, i goes back to 0 and
		// count to 2, and the loop goes on with the new job 1.
		if (removed) {
			i--;
			count--;
		}
	}
	return result;
}

// Drops the waiting jobs of the type, cancels its starts and stops what runs. Without a session
// the result is 0; with one but nothing of the type to stop or cancel it is zerr_failed.
int32_t qoActions::StopOutputsOfType(int32_t jobType, zRecord* error)
{
	remove_pending_jobs(jobType);
	Notes notes;
	int32_t result = 0;
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		const int32_t cancelled = cancel_starting(OutputTypeOfJob(jobType), 0, notes);
		if (fOutputSessionID != 0) {
			bool stopped = false;
			result = stop_running_locked(jobType, error, notes, &stopped);
			// Only waiting or connecting outputs were cancelled, which counts as success although
			// nothing was running.
			if (!stopped && cancelled > 0)
				result = 0;
			// A connect still in flight keeps StartingCount above zero, so the session stays until
			// run_output has finished with it.
			if (fOutputManager->RunningCount(fOutputSessionID) <= 0 &&
				fOutputManager->StartingCount(fOutputSessionID) == 0) {
				destroy_idle_session_locked();
				qoOutputHooks::Default().OutputsStopped();
			}
		}
	}
	post(notes);
	if (result != 0 && error != nullptr)
		DescribeOutputError(result, *error);
	return result;
}

int32_t qoActions::StopOutput(moOutputAccessor& output, zRecord* error)
{
	// Stopping an output that neither starts nor runs is a success without any effect.
	if (output.Record() == nullptr || !IsOutputBusy(output))
		return 0;
	Notes notes;
	int32_t result = 0;
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		const uint32_t uniqueID = output.OutputUniqueID();
		// An id of 0 would make cancel_starting cancel the whole type, so it is not called then.
		// The job stays in the queue, but run_output finds the entry gone and skips the output.
		const int32_t cancelled = uniqueID != 0 ? cancel_starting(output.OutputType(), uniqueID, notes) : 0;
		if (fOutputSessionID != 0 && fOutputManager->IsOutputRunning(fOutputSessionID, output)) {
			zRecord encoder;
			zString uuid;
			// The preset's uuid names the job that the output belongs to. If the preset is not
			// found, the error is returned and the output runs on.
			result = bExportPresets::Default().GetPreset(output.PresetName(), &encoder, &uuid);
			if (result == 0) {
				// This also marks the caller's own output as disabled.
				output.SetOutputEnabled(false);
				zRecord record;
				result = fOutputManager->StartStopOutput(fOutputSessionID, uuid.String(), output, nullptr,
					kMoOutputRemove, error != nullptr ? *error : record, nullptr);
				note_stopped_locked(*output.Record(), notes);
			}
		} else if (cancelled > 0) {
			output.SetOutputEnabled(false);
		}
		if (fOutputSessionID != 0 && fOutputManager->RunningCount(fOutputSessionID) <= 0 &&
			fOutputManager->StartingCount(fOutputSessionID) == 0) {
			destroy_idle_session_locked();
			qoOutputHooks::Default().OutputsStopped();
		}
	}
	post(notes);
	if (result != 0 && error != nullptr)
		DescribeOutputError(result, *error);
	return result;
}

// Waits until no output of the type with a ticket of at least mark is starting, then returns the
// code of the oldest kept failure among them, or 0. With mark 5, the starts of job 4 are ignored.
// A cancelled start leaves no failure, and a timeout also gives 0 if none has failed so far.
int32_t qoActions::WaitForStarts(int32_t jobType, uint32_t mark, int64_t timeoutMillis)
{
	const int32_t outputType = OutputTypeOfJob(jobType);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
	std::unique_lock<std::recursive_mutex> state(fStateLock);
	// The wait gives up one hold of the recursive fStateLock, so a caller that already holds it
	// would block the threads that end the starts.
	fStartsEnded.wait_until(state, deadline, [&] {
		for (const zRecord* entry : fStartingOutputs.Children()) {
			if (moOutputAccessor(*entry).OutputType() == outputType && entry->AsUInt32(kKeyTicket, 0) >= mark)
				return false;
		}
		return true;
	});
	for (const StartFailure& failure : fStartFailures) {
		if (failure.outputType == outputType && failure.ticket >= mark)
			return failure.code;
	}
	return 0;
}

// The callers hold fStateLock while the list is read.
bool qoActions::state_has(const zRecord& list, int32_t outputType, uint32_t uniqueID, bool byType)
{
	for (const zRecord* entry : list.Children()) {
		if (matches(*entry, outputType, uniqueID, byType))
			return true;
	}
	return false;
}

bool qoActions::IsOutputTypeBusy(int32_t jobType)
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	const int32_t type = OutputTypeOfJob(jobType);
	// Both lists are read under one lock, so an output moving from starting to running is seen in
	// one of them.
	return state_has(fStartingOutputs, type, 0, true) || state_has(fRunningOutputs, type, 0, true);
}

bool qoActions::IsOutputTypeStarting(int32_t jobType)
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	return state_has(fStartingOutputs, OutputTypeOfJob(jobType), 0, true);
}

bool qoActions::HasRunningOutputs()
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	return fRunningOutputs.HasChildren();
}

bool qoActions::HasStartingOutputs()
{
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	return fStartingOutputs.HasChildren();
}

bool qoActions::IsOutputBusy(const moOutputAccessor& output)
{
	if (output.Record() == nullptr)
		return false;
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	const uint32_t id = output.OutputUniqueID();
	return state_has(fStartingOutputs, 0, id, false) || state_has(fRunningOutputs, 0, id, false);
}

bool qoActions::IsOutputStarting(const moOutputAccessor& output)
{
	if (output.Record() == nullptr)
		return false;
	std::lock_guard<std::recursive_mutex> state(fStateLock);
	return state_has(fStartingOutputs, 0, output.OutputUniqueID(), false);
}

bool qoActions::ToggleBroadcastCommand(zRecord& out, const char* command)
{
	const size_t prefix = std::strlen(kToggleCommand);
	if (command == nullptr || std::strncmp(command, kToggleCommand, prefix) != 0)
		return false;
	long id = 0;
	char rest = 0;
	// The trailing %c catches anything after the number: "12" gives one conversion and passes,
	// "12x" gives two and "x" none, so both are refused.
	if (std::sscanf(command + prefix, "%ld%c", &id, &rest) != 1 || id <= 0)
		return false;
	return GetOutputByID(out, uint32_t(id));
}

bool qoActions::GetOutputByID(zRecord& out, uint32_t uniqueID)
{
	zRecord list;
	if (get_output_list(list) < 0)
		return false;
	const zRecord* found = list.FindChildByInt32Variable(kKeyUniqueID, int32_t(uniqueID), false, UINT32_MAX);
	if (found == nullptr)
		return false;
	// The found record belongs to the local list, so it is copied out.
	out.Copy(*found, true, true);
	return true;
}

void qoActions::DescribeOutputError(int32_t code, zRecord& record)
{
	map_output_error(code, record);
}

bool qoActions::OutputReconnectsOnError(uint32_t uniqueID, int32_t code)
{
	std::lock_guard<std::recursive_mutex> hold(fOutputLock);
	return fOutputSessionID != 0 && fOutputManager->OutputReconnectsOnError(fOutputSessionID, uniqueID, code);
}

int32_t qoActions::CountEnabledOutputs(int32_t jobType)
{
	zRecord list;
	// The result can be ignored because a failure leaves the list without entries.
	get_output_list(list);
	return count_enabled_outputs(list, OutputTypeOfJob(jobType));
}

int32_t qoActions::GetOutputStatistics(bOutputStatistics* out)
{
	// Refused while a broadcast is starting. This test needs fStateLock alone and comes before the
	// wait for fOutputLock, which the signal thread holds while it prepares a start.
	if (IsOutputTypeStarting(kJobBroadcast))
		return zerr_failed;
	std::lock_guard<std::recursive_mutex> hold(fOutputLock);
	if (fOutputSessionID == 0)
		return zerr_failed;
	return fOutputManager->GetStatistics(fOutputSessionID, out);
}

bool qoActions::ExecuteOutputRPC(uint32_t uniqueID, zRecord& request, zRecord& reply)
{
	std::lock_guard<std::recursive_mutex> hold(fOutputLock);
	return fOutputSessionID != 0 && fOutputManager->ExecuteOutputRPC(fOutputSessionID, uniqueID, request, reply);
}

void qoActions::OpenNetworkOutputsInPlayer()
{
	// Copies are collected under the lock and opened after it, so opening a player does not hold
	// up starts and stops.
	std::vector<zRecord> outputs;
	{
		std::lock_guard<std::recursive_mutex> hold(fOutputLock);
		const int32_t count = fOutputSessionID != 0 ? fOutputManager->JobCount(fOutputSessionID) : 0;
		for (int32_t i = 0; i < count; i++) {
			zRecord job;
			moOutputAccessor network;
			if (fOutputManager->GetJobAt(fOutputSessionID, i, job, nullptr) == 0 &&
				moOutputAccessor::FindOutputForType(job, network, kMoOutputNetworkStream, false) == 0 &&
				network.OutputEnabled())
				outputs.emplace_back(*network.Record());
		}
	}
	for (const zRecord& output : outputs)
		OpenOutputInPlayer(moOutputAccessor(output));
}

void qoActions::BuildOutputMenu(zRecord& menu, int32_t jobType, const std::vector<uint32_t>& reconnecting)
{
	// The first item stays; the others are removed from the end and freed here.
	while (menu.ChildCount() > 1)
		delete menu.RemoveChild(uint32_t(menu.ChildCount() - 1));
	zRecord list;
	get_output_list(list);
	eMenuRecord items(menu);
	bool first = true;
	for (const zRecord* child : list.Children()) {
		const moOutputAccessor output(*child);
		zString format;
		zString summary;
		if (output.OutputType() != OutputTypeOfJob(jobType) || !output.OutputEnabled() ||
			bExportPresets::Default().GetPresetFormat(output.PresetName(), format) < 0 ||
			get_destination_summary(summary, format.String(), output, nullptr, false) < 0)
			continue;
		const uint32_t id = output.OutputUniqueID();
		// The key is settled in order of precedence: reconnecting wins over starting, and starting
		// over running. IsOutputBusy is also true for a starting output, so the later test has to
		// replace its key.
		const char* key = IsOutputBusy(output) ? "output_stop_one" : "output_start_one";
		if (std::find(reconnecting.begin(), reconnecting.end(), id) != reconnecting.end())
			key = "output_stop_reconnecting";
		else if (IsOutputStarting(output))
			key = "output_connecting_to";
		const zString label = bGuiHooks::Current().Lookup(key);
		zString title;
		title.sprintf("%s %s %s", label.String(), format.String(), summary.String());
		zString command;
		// ToggleBroadcastCommand reads the id back from this text.
		command.sprintf("%s%ld", kToggleCommand, long(id));
		// The separator goes in with the first output, so a menu without outputs ends after its
		// kept item.
		if (first)
			items.Item_Add("---", false, "", nullptr, zRecord::kAppend);
		first = false;
		items.Item_Add(title.String(), false, command.String(), nullptr, zRecord::kAppend);
	}
}
