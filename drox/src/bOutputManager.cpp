/*
 * Runs recording and streaming sessions. A session owns its jobs and at most one video and one
 * audio consumer, and those two feed the streams of every job's movie. Creating a job connects its
 * streams and picks up the tickers' current targets as sources; StartSession then starts the
 * consumers and the movies and hands the consumers to the tickers. Adding an output goes through
 * BeginStart, RunStart and FinishStart, and fStarting keeps the job from being removed in between.
 * Each output that comes or goes passes through count_change, which retains or releases the job's
 * streams and switches streaming when the session's first output starts or its last one ends.
 */
#include "bOutputManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "bCPUMonitor.h"
#include "bGuiHooks.h"
#include "bOutputJob.h"
#include "moClock.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moUtils.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "roMediaFormat.h"
#include "roVideoConsumer.h"
#include "zErrors.h"
#include "zIDGenerator.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr int32_t kTicksPerSecond = 30;
constexpr int32_t kVideoRateArgument = 100;
constexpr int32_t kMicrosPerSecond = 1000000;
constexpr int32_t kAudioBuffers = 20;
constexpr int32_t kAsyncVideoBuffers = 3;

// Gives 0 when there is no source, no output format or no sample rate in it, so a caller has to
// take 0 as "unknown" and not as a rate.
int64_t audio_rate(roMediaBuffer* source)
{
	zRecord format;
	if (source == nullptr || !source->GetOutputFormat(&format, 0))
		return 0;
	return format.AsInt32(kMoSampleRate, 0);
}

// The summaries are short-lived: one text per thread keeps each valid
// until that thread's next lookup.
const char* localized_text(const char* key)
{
	thread_local zString text;
	text = bGuiHooks::Current().Lookup(key);
	return text.String();
}

// A dangling link takes its name as well as a file does.
bool name_taken(const char* path)
{
	struct stat status {};
	return lstat(path, &status) == 0;
}

// "path without extension_counter.extension" (a path without extension
// keeps a point at its end); the counter goes up.
void make_numbered_file_name(const char* path, int32_t* counter, zString& out)
{
	const std::string text = path != nullptr ? path : "";
	const size_t slash = text.rfind('/');
	const size_t dot = text.rfind('.');
	// A point counts only behind the last slash; in "/a.b/clip" it belongs to the folder. With the
	// counter at 3, "/v/clip.mov" becomes "/v/clip_3.mov" and "/v/clip" becomes "/v/clip_3.".
	const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
	const std::string stem = hasExtension ? text.substr(0, dot) : text;
	const std::string extension = hasExtension ? text.substr(dot + 1) : "";
	out.SetString((stem + "_" + std::to_string(*counter) + "." + extension).c_str());
	(*counter)++;
}

}  // namespace

// The movie finishes while the job still holds its streams. The job's hold on the movie ends after
// this body, when the members are destroyed.
bOutputJob::~bOutputJob()
{
	if (fMovie)
		fMovie->FinishWriting();
	for (moStream* stream : fStreams)
		stream->Release();
}

bOutputSession::~bOutputSession()
{
	// The consumers hand what they hold to the outputs before the movies finish.
	if (fVideoConsumer != nullptr && fVideoConsumer->IsRunning())
		fVideoConsumer->Stop(true);
	if (fAudioConsumer != nullptr && fAudioConsumer->IsRunning())
		fAudioConsumer->Stop(true);
	// All jobs leave the consumers before the first one is deleted. The consumers are members, so
	// they still exist here and go after this body.
	for (bOutputJob* job : fJobs)
		release_streams(*job);
	for (bOutputJob* job : fJobs)
		delete job;
}

// Takes the streams off the consumers only. They stay in fStreams, and the job's own references
// are given up in its destructor.
void bOutputSession::release_streams(bOutputJob& job)
{
	for (moStream* stream : job.fStreams) {
		roMediaConsumer* consumer = ConsumerFor(stream);
		if (consumer != nullptr)
			consumer->ReleaseOutput(stream);
	}
}

// Null for a type other than video and audio, and also while the consumer of that type has not
// been made: Connect makes it for the first stream that needs it. Callers therefore have to test
// the result.
roMediaConsumer* bOutputSession::ConsumerFor(moStream* stream) const
{
	const uint32_t type = stream->CreationFormat()->AsUInt32(kMoType, 0);
	if (type == kMoTypeVideo)
		return fVideoConsumer.get();
	if (type == kMoTypeAudio)
		return fAudioConsumer.get();
	return nullptr;
}

bOutputManager::bOutputManager() = default;

bOutputManager::~bOutputManager()
{
	// DestroySession erases the entry it is given, so begin() is another session on each pass and
	// the loop ends.
	while (!fSessions.empty())
		DestroySession(fSessions.begin()->first);
}

// The map keeps ownership: the pointer is good only until DestroySession runs for the same id.
bOutputSession* bOutputManager::session(int32_t id)
{
	const auto found = fSessions.find(id);
	return found != fSessions.end() ? found->second.get() : nullptr;
}

int32_t bOutputManager::CreateEmptySession(bOutputTickers* tickers, int32_t* outID, int32_t errorObserver)
{
	if (outID == nullptr)
		return zerr_bad_argument;
	*outID = 0;
	auto made = std::make_unique<bOutputSession>();
	made->fTickers = tickers;
	made->fID = int32_t(zIDGenerator::Generate('x'));
	made->fErrorObserver = errorObserver;
	// Read before the move, which leaves made empty.
	const int32_t id = made->fID;
	fSessions[id] = std::move(made);
	*outID = id;
	return 0;
}

int32_t bOutputManager::DestroySession(int32_t id)
{
	const auto found = fSessions.find(id);
	if (found == fSessions.end())
		return zerr_bad_argument;
	// The session leaves the map first, so lookups by id fail from here on. It lives until the
	// return, long enough for the tickers to be told to let go of its consumers before the
	// destructor stops them.
	std::unique_ptr<bOutputSession> gone = std::move(found->second);
	fSessions.erase(found);
	set_session_streaming(*gone, false, false);
	return 0;
}

int32_t bOutputManager::SetSessionRecord(int32_t id, const zRecord& record)
{
	bOutputSession* found = session(id);
	if (found == nullptr)
		return zerr_failed;
	// StartSession passes this record to each consumer it starts.
	found->fRecord.Copy(record, true, false);
	return 0;
}

int32_t bOutputManager::JobCount(int32_t id)
{
	bOutputSession* found = session(id);
	// An unknown id gives an error code and not 0, which would look like a session without jobs.
	return found != nullptr ? int32_t(found->fJobs.size()) : zerr_failed;
}

int32_t bOutputManager::GetJobAt(int32_t id, int32_t index, zRecord& out, zString* uuidOut)
{
	bOutputSession* found = session(id);
	if (found == nullptr || index < 0 || size_t(index) >= found->fJobs.size())
		return zerr_failed;
	const bOutputJob& job = *found->fJobs[size_t(index)];
	out.Copy(job.fOutputs, true, true);
	if (uuidOut != nullptr)
		uuidOut->SetString(job.fPresetUUID.String());
	return 0;
}

// Finds a job of the preset that can still take an output of this type. One job may serve a disk
// file and a network stream at once, but a second output of a type that is already active needs
// another job.
bOutputJob* bOutputSession::FindJobForPreset(int32_t type, const char* uuid) const
{
	for (bOutputJob* job : fJobs) {
		if (job->fPresetUUID == (uuid != nullptr ? uuid : "") && job->fMovie && !job->fMovie->IsOutputActive(type))
			return job;
	}
	return nullptr;
}

// Looks through fOutputs, which the starts fill. A job that has only been created, with no output
// started yet, is not found this way.
bOutputJob* bOutputSession::FindJobByOutputID(uint32_t uniqueID) const
{
	for (bOutputJob* job : fJobs) {
		for (const zRecord* output : job->fOutputs.Children()) {
			if (moOutputAccessor(*output).OutputUniqueID() == uniqueID)
				return job;
		}
	}
	return nullptr;
}

bool bOutputManager::HasJobForPreset(int32_t id, int32_t type, const char* uuid)
{
	bOutputSession* found = session(id);
	return found != nullptr && found->FindJobForPreset(type, uuid) != nullptr;
}

int32_t bOutputManager::CreateJob(int32_t id, const zRecord& encoder, const char* uuid)
{
	bOutputSession* found = session(id);
	if (found == nullptr)
		return zerr_failed;
	bOutputJob* job = nullptr;
	if (int32_t err = create_output_for_job(*found, encoder, &job); err < 0)
		return err;
	// A null uuid is kept as empty text, the same text FindJobForPreset puts in place of a null
	// uuid, so such jobs can be found again.
	job->fPresetUUID.SetString(uuid != nullptr ? uuid : "");
	return 0;
}

// On an error *out stays null and the half-made job goes with its unique_ptr. Each stream taken
// from the movie ends up either in the job's fStreams or released here; a new early return has to
// keep to that.
int32_t bOutputManager::create_output_for_job(bOutputSession& session, const zRecord& encoder, bOutputJob** out)
{
	*out = nullptr;
	moMovie* movie = nullptr;
	if (int32_t err = moFiles::CreateMovieWithName(&movie, encoder.AsCString("format", "")); err < 0)
		return err;
	auto job = std::make_unique<bOutputJob>();
	// From here on an early return deletes the job, and its destructor finishes the movie.
	job->fMovie.Reset(movie);
	if (int32_t err = movie->CreateStreams(encoder); err < 0)
		return err;
	std::vector<moStream*> streams;
	// A type for which the movie has no stream is left out, so a job may be video only or audio
	// only.
	for (uint32_t type : { kMoTypeVideo, kMoTypeAudio }) {
		moStream* stream = nullptr;
		if (movie->GetWriteStreamForType(type, &stream) == 0)
			streams.push_back(stream);
	}
	// StartSession begins writing only for the jobs that exist when it is called. With streaming
	// already on, a new movie has to begin here, after its streams are configured and before
	// Connect adds them to consumers that may be running.
	if (fStreaming) {
		for (moStream* stream : streams) {
			if (roMediaConsumer* consumer = session.ConsumerFor(stream); consumer != nullptr)
				consumer->ConfigureOutput(stream, session.Timescale(stream));
		}
		if (int32_t err = movie->BeginWriting(nullptr); err < 0) {
			for (moStream* stream : streams)
				stream->Release();
			return err;
		}
	}
	for (moStream* stream : streams) {
		// A stream that can't be connected is dropped alone; the job goes on with the other one.
		if (session.Connect(stream) == 0)
			job->fStreams.push_back(stream);
		else
			stream->Release();
	}
	if (job->fStreams.empty()) {
		zTrace::Default()->TraceNote("bOutputManager::create_output_for_job() - no streams.\n");
		return zerr_failed;
	}
	*out = job.get();
	// Ownership passes to the session's list of plain pointers. remove_job or the session's
	// destructor deletes the job.
	session.fJobs.push_back(job.release());
	return 0;
}

int64_t bOutputSession::Timescale(moStream* stream) const
{
	// A track that names no timescale (the shipped presets' do not) is
	// timed by its stream's own.
	const moMediaRecord* format = stream->CreationFormat();
	const bool video = format->AsUInt32(kMoType, 0) == kMoTypeVideo;
	// Audio is timed in samples: a source at 48000 Hz gives a timescale of 48000. The 0 that
	// audio_rate gives without a source falls through to the stream's own timescale, as a missing
	// video timescale does.
	const int64_t timescale = video ? format->AsInt64(kMoTimescale, 0) : audio_rate(fAudioSource.Get());
	return timescale > 0 ? timescale : stream->Timescale();
}

// Adds the stream to the consumer of its type and makes that consumer if it is the first. The
// source is brought up to date as well, so StartSession reads from the target the tickers named at
// the latest Connect.
int32_t bOutputSession::Connect(moStream* stream)
{
	const uint32_t type = stream->CreationFormat()->AsUInt32(kMoType, 0);
	int32_t rate = 0;
	roMediaConsumer* consumer = nullptr;
	if (type == kMoTypeVideo) {
		roMediaBuffer* target = fTickers != nullptr ? fTickers->VideoTarget() : nullptr;
		// The session holds a reference of its own to the target. A null target replaces the old
		// source too, and StartSession then leaves the consumer unstarted.
		if (target != fVideoSource.Get())
			fVideoSource = xRef<roMediaBuffer>::Retain(target);
		if (fVideoConsumer == nullptr)
			fVideoConsumer = std::make_unique<roVideoConsumer>();
		consumer = fVideoConsumer.get();
		// A track timed by its stream's own timescale gets a frame per
		// 1/fps of it; one that names its timescale, a frame per 100 units.
		const moMediaRecord* format = stream->CreationFormat();
		const float fps = format->AsFloat(kMoFPS, float(kTicksPerSecond));
		// With a stream timescale of 600 and 24 fps this gives 600 / 24 = 25 units a frame; 90000
		// at 29.97 fps gives 3003 after rounding. A frame rate of zero or less takes the fixed
		// value, which avoids the division.
		rate = format->AsInt64(kMoTimescale, 0) > 0 || fps <= 0.0f ? kVideoRateArgument
			: int32_t(double(Timescale(stream)) / fps + 0.5);
	} else if (type == kMoTypeAudio) {
		roMediaBuffer* target = fTickers != nullptr ? fTickers->AudioTarget() : nullptr;
		if (target != fAudioSource.Get())
			fAudioSource = xRef<roMediaBuffer>::Retain(target);
		if (fAudioConsumer == nullptr)
			fAudioConsumer = std::make_unique<roMediaConsumer>();
		consumer = fAudioConsumer.get();
		// Samples per tick: 48000 Hz gives 1600, 44100 Hz gives 1470. StartSession sizes the audio
		// buffers by the same division, so the two have to change together.
		rate = int32_t(audio_rate(target) / kTicksPerSecond);
	} else {
		return zerr_failed;
	}
	consumer->SetErrorObserver(fErrorObserver);
	// Timescale reads the audio rate from fAudioSource, so it may be asked only after the source
	// was updated above.
	return consumer->AddOutput(stream, rate, kMicrosPerSecond, int32_t(Timescale(stream)));
}

// First of the three steps of a start: picks the job, reserves it and fills in what RunStart
// needs. Once out->job is set the caller owes a FinishStart, even if this returns an error, or
// fStarting stays up and the job is not removed when its last output stops.
int32_t bOutputManager::BeginStart(int32_t id, const char* uuid, const moOutputAccessor& output, bOutputStart* out)
{
	out->job = nullptr;
	out->movie.Reset();
	bOutputSession* found = session(id);
	bOutputJob* job = found != nullptr ? found->FindJobForPreset(output.OutputType(), uuid) : nullptr;
	if (job == nullptr || !job->fMovie)
		return zerr_failed;
	job->fStarting++;
	out->sessionID = id;
	out->job = job;
	out->movie = job->fMovie;
	out->output.Copy(*output.Record(), true, true);
	out->fileCounter = job->fFileCounter;
	// Set by the job's first start only; GetStatistics counts the elapsed time from it and takes 0
	// as "not started".
	if (job->fStartTime == 0)
		job->fStartTime = zTime::MicroNow();
	moOutputAccessor working(out->output);
	out->numbered = working.OutputType() == kMoOutputDiskFile && working.AutoIncrementFileName();
	// The name without a number is kept apart, so a retry in RunStart makes "clip_2.mov" and not
	// "clip_1_2.mov".
	if (working.OutputType() == kMoOutputDiskFile)
		out->basePath.SetString(output.URL());
	if (out->numbered) {
		zString name;
		if (next_free_file_name(output.URL(), &out->fileCounter, name) < 0)
			return kErrNoFreeFileName;
		working.SetURL(name.String());
	}
	moOutputAccessor stored;
	moOutputAccessor::FindOutputForType(job->fOutputs, stored, working.OutputType(), true);
	stored = working;
	return 0;
}

// Works from the start structure alone and touches neither the session nor the job, so it does not
// depend on the session still being there. What it changes is carried back by FinishStart.
int32_t bOutputManager::RunStart(bOutputStart& start, const zRecord* annotations, zRecord& result)
{
	moOutputAccessor working(start.output);
	int32_t err = start.movie->UpdateOutput(working, annotations, result, kMoOutputAdd);
	// A file the recording may not replace (one the operator did not choose
	// to replace, a link, anything but a plain file), or a numbered name
	// another writer took between the look and the exclusive create: the
	// next free numbered name.
	while (working.OutputType() == kMoOutputDiskFile && err == kErrNoFreeFileName && name_taken(working.URL())) {
		// The counter only goes up, so no name is tried twice. The loop ends when the output is
		// added, when the error is another one or when no free name is left.
		zString name;
		if (next_free_file_name(start.basePath.String(), &start.fileCounter, name) < 0)
			return kErrNoFreeFileName;
		working.SetURL(name.String());
		// Leave to replace a file does not carry over to a numbered name: if another writer takes
		// it first, the update is refused and the next number is tried.
		working.SetReplacesFile(false);
		err = start.movie->UpdateOutput(working, annotations, result, kMoOutputAdd);
	}
	return err;
}

// Last step of a start, run for failed starts too. It clears start.job, so a second call with the
// same structure can't lower fStarting twice.
int32_t bOutputManager::FinishStart(bOutputStart& start, int32_t result)
{
	bOutputSession* found = session(start.sessionID);
	bOutputJob* job = start.job;
	start.job = nullptr;
	start.movie.Reset();
	// The session may have been destroyed since BeginStart, and its jobs with it. The job pointer
	// must not be followed until the session has been found again.
	if (found == nullptr || job == nullptr)
		return result;
	job->fStarting--;
	// Another start of the same job may have got further in the meantime: with the job at 7 and
	// this start at 5, it stays at 7.
	job->fFileCounter = std::max(job->fFileCounter, start.fileCounter);
	moOutputAccessor stored;
	if (moOutputAccessor::FindOutputForType(job->fOutputs, stored, moOutputAccessor(start.output).OutputType(),
			true) == 0)
		stored = start.output;
	// A failed start passes 0, which count_change ignores, so it leaves the streams and the
	// running count as they were.
	count_change(*found, *job, result == 0 ? 1 : 0);
	// A failed start takes the job along only if nothing else uses it: no other start under way
	// and no active output.
	if (result != 0 && job->fStarting == 0 && !job->IsActive())
		remove_job(*found, job);
	return result;
}

int32_t bOutputManager::StartStopOutput(int32_t id, const char* uuid, const moOutputAccessor& output,
	const zRecord* annotations, mo_output_update kind, zRecord& result, bool* removed)
{
	if (removed != nullptr)
		*removed = false;
	if (kind == kMoOutputAdd) {
		bOutputStart start;
		int32_t err = BeginStart(id, uuid, output, &start);
		// Without a job nothing was reserved and there is nothing to finish. With one, FinishStart
		// has to run whatever the error is.
		if (start.job == nullptr)
			return err;
		if (err == 0)
			err = RunStart(start, annotations, result);
		return FinishStart(start, err);
	}
	bOutputSession* found = session(id);
	bOutputJob* job = found != nullptr ? found->FindJobByOutputID(output.OutputUniqueID()) : nullptr;
	if (job == nullptr)
		return zerr_failed;
	int32_t err = zerr_failed;
	if (job->fMovie) {
		zRecord working(*output.Record());
		moOutputAccessor stored;
		moOutputAccessor::FindOutputForType(job->fOutputs, stored, output.OutputType(), true);
		stored = working;
		err = job->fMovie->UpdateOutput(moOutputAccessor(working), annotations, result, kind);
	}
	const int32_t change = kind == kMoOutputRemove ? -1 : (output.OutputEnabled() ? 1 : -1);
	count_change(*found, *job, change);
	// A pending start keeps the job even when its last active output goes. After remove_job the
	// pointer is dead, and *removed tells the caller that the job is gone.
	if (kind == kMoOutputRemove && job->fStarting == 0 && !job->IsActive()) {
		remove_job(*found, job);
		if (removed != nullptr)
			*removed = true;
	}
	return err;
}

bool bOutputJob::IsActive() const
{
	return fMovie && (fMovie->IsOutputActive(kMoOutputDiskFile) || fMovie->IsOutputActive(kMoOutputNetworkStream));
}

// The job leaves the list first, then the consumers let go of its streams while these still exist,
// and only then does the delete finish the movie and release them.
void bOutputManager::remove_job(bOutputSession& session, bOutputJob* job)
{
	session.fJobs.erase(std::remove(session.fJobs.begin(), session.fJobs.end(), job), session.fJobs.end());
	session.release_streams(*job);
	delete job;
}

// Keeps the consumers' holds on the job's streams in step with the session's count of running
// outputs: a positive change retains each stream once, a negative one releases each once.
void bOutputManager::count_change(bOutputSession& session, bOutputJob& job, int32_t change)
{
	if (change == 0)
		return;
	for (moStream* stream : job.fStreams) {
		roMediaConsumer* consumer = session.ConsumerFor(stream);
		if (consumer == nullptr)
			continue;
		if (change > 0) {
			// The job's last stop took its streams off while this start ran.
			if (consumer->RetainOutput(stream) == zerr_not_found && session.Connect(stream) == 0) {
				if (consumer->IsRunning())
					consumer->ConfigureOutput(stream, session.Timescale(stream));
				consumer->RetainOutput(stream);
			}
		} else
			consumer->ReleaseOutput(stream);
	}
	// The old count is needed because 1 is reached from both sides. Going from 0 to 1 turns
	// streaming on with start times, 1 to 2 and back to 1 changes nothing, and 1 to 0 turns it
	// off.
	const int32_t before = session.fRunning;
	session.fRunning += change;
	if (session.fRunning == 0)
		set_session_streaming(session, false, false);
	else if (before == 0 && session.fRunning == 1)
		set_session_streaming(session, true, true);
}

void bOutputManager::set_session_streaming(bOutputSession& session, bool attach, bool withStartTimes)
{
	// create_output_for_job reads this flag to decide whether a new movie has to begin writing at
	// once.
	fStreaming = attach;
	if (session.fTickers == nullptr)
		return;
	if (!attach) {
		if (session.fVideoConsumer != nullptr)
			session.fTickers->SetStartTime(kMoTypeVideo, nullptr, 0);
		if (session.fAudioConsumer != nullptr)
			session.fTickers->SetStartTime(kMoTypeAudio, nullptr, 0);
		return;
	}
	mo_time_rec video{};
	mo_time_rec audio{};
	// The -1 is what the tickers get as start time when none is asked for; otherwise GetClockTimes
	// is given both records to fill.
	video.media_time = -1;
	audio.media_time = -1;
	if (withStartTimes)
		session.fTickers->GetClockTimes(&video, &audio);
	if (session.fVideoConsumer != nullptr && session.fVideoConsumer->IsRunning())
		session.fTickers->SetStartTime(kMoTypeVideo, session.fVideoConsumer.get(), video.media_time);
	if (session.fAudioConsumer != nullptr && session.fAudioConsumer->IsRunning())
		session.fTickers->SetStartTime(kMoTypeAudio, session.fAudioConsumer.get(), audio.media_time);
}

// May be called again on a started session: consumers that are running are left alone, and so are
// those without a source.
int32_t bOutputManager::StartSession(int32_t id, uint32_t flags)
{
	bOutputSession* found = session(id);
	if (found == nullptr)
		return zerr_failed;
	roMediaBuffer* video = found->fVideoSource.Get();
	if (found->fVideoConsumer != nullptr && video != nullptr && !found->fVideoConsumer->IsRunning()) {
		int32_t buffers = 0;
		bool flag = true;
		found->fVideoConsumer->GetMaxInFlightBuffers(&buffers, &flag);
		if (video->IsAsyncReadOutput())
			buffers = std::max(buffers, kAsyncVideoBuffers);
		// An output view answers GetOutputFormat with the format it is read
		// back in, which has no size: a frame is measured by the buffer's
		// own format.
		zRecord format;
		// The qualified call goes to the base class's own version, past any override in the output
		// view.
		video->roMediaBuffer::GetOutputFormat(&format, 0);
		const int64_t bytes = roMediaFormat_ByteSize(format, 1);
		// Each video buffer holds one frame. A consumer that asks for 1 buffer gets 3 when the
		// source is read back asynchronously; one that asks for 0 gets 1 otherwise.
		found->fVideoConsumer->Start(video, int32_t(bytes), 1, std::max(buffers, 1), &found->fRecord);
	}
	roMediaBuffer* audio = found->fAudioSource.Get();
	if (found->fAudioConsumer != nullptr && audio != nullptr && !found->fAudioConsumer->IsRunning()) {
		const int32_t samples = int32_t(audio_rate(audio) / kTicksPerSecond);
		zRecord format;
		audio->GetOutputFormat(&format, 0);
		// Each buffer holds one tick of sound: at 48000 Hz that is 1600 samples, and the 20
		// buffers together hold 32000 samples, two thirds of a second.
		found->fAudioConsumer->Start(audio, int32_t(roMediaFormat_ByteSize(format, samples)), samples,
			kAudioBuffers, &found->fRecord);
	}
	for (bOutputJob* job : found->fJobs) {
		// The tickers get the consumers only after every movie has begun writing; the first
		// failure returns before that.
		if (int32_t err = job->fMovie->BeginWriting(nullptr); err < 0)
			return err;
	}
	set_session_streaming(*found, true, (flags & kStartWithoutStartTimes) == 0);
	return 0;
}

bool bOutputManager::IsOutputRunning(int32_t id, const moOutputAccessor& output)
{
	bOutputSession* found = session(id);
	if (found == nullptr)
		return false;
	// The movie answers only by type and fOutputs only by id, so both have to agree before the
	// output counts as running.
	for (bOutputJob* job : found->fJobs) {
		if (!job->fMovie || !job->fMovie->IsOutputActive(output.OutputType()))
			continue;
		for (const zRecord* each : job->fOutputs.Children()) {
			if (moOutputAccessor(*each).OutputUniqueID() == output.OutputUniqueID())
				return true;
		}
	}
	return false;
}

int32_t bOutputManager::RunningCount(int32_t id)
{
	bOutputSession* found = session(id);
	return found != nullptr ? std::max(found->fRunning, 0) : 0;
}

// Counts starts between their BeginStart and their FinishStart. RunningCount does not include them
// yet.
int32_t bOutputManager::StartingCount(int32_t id)
{
	bOutputSession* found = session(id);
	int32_t count = 0;
	if (found != nullptr) {
		for (const bOutputJob* job : found->fJobs)
			count += job->fStarting;
	}
	return count;
}

// The job's streams write to all of its outputs alike, so any of them
// answers for a network output of the job.
bool bOutputManager::OutputReconnectsOnError(int32_t id, uint32_t uniqueID, int32_t error)
{
	bOutputSession* found = session(id);
	const bOutputJob* job = found != nullptr ? found->FindJobByOutputID(uniqueID) : nullptr;
	if (job == nullptr || job->fStreams.empty())
		return false;
	for (const zRecord* output : job->fOutputs.Children()) {
		const moOutputAccessor accessor(*output);
		if (accessor.OutputUniqueID() == uniqueID)
			return accessor.OutputType() == kMoOutputNetworkStream &&
				job->fStreams.front()->OutputDoesAutoReconnectOnError(error);
	}
	return false;
}

bool bOutputManager::ExecuteOutputRPC(int32_t id, uint32_t uniqueID, zRecord& request, zRecord& reply)
{
	bOutputSession* found = session(id);
	bOutputJob* job = found != nullptr ? found->FindJobByOutputID(uniqueID) : nullptr;
	return job != nullptr && job->fMovie && job->fMovie->ExecuteRPC(request, reply) != 0;
}

// Time, CPU load and frame rate belong to the first job in the list that was ever started. The
// byte and bit counts come from the consumers, which all jobs of the session share.
int32_t bOutputManager::GetStatistics(int32_t id, bOutputStatistics* out)
{
	bOutputSession* found = session(id);
	if (found == nullptr || out == nullptr)
		return zerr_failed;
	const auto started = std::find_if(found->fJobs.begin(), found->fJobs.end(),
		[](const bOutputJob* job) { return job->fStartTime != 0; });
	if (started == found->fJobs.end())
		return zerr_failed;
	bOutputJob& job = **started;
	// Made at the first request and kept with the job, so later requests ask the same monitor.
	if (job.fCPUMonitor == nullptr)
		job.fCPUMonitor.reset(new_cpu_monitor());
	const int64_t now = zTime::MicroNow();
	*out = bOutputStatistics();
	out->elapsedMicros = now - job.fStartTime;
	if (job.fCPUMonitor != nullptr)
		job.fCPUMonitor->GetCPUUsage(&out->cpuPercent);
	moUtils::ConvertTime(out->elapsedMicros, out->elapsedText, kMoTimeHoursMinutesSeconds, nullptr);
	int64_t bytes = 0;
	int64_t bitRate = 0;
	bool rated = false;
	for (roMediaConsumer* consumer : { static_cast<roMediaConsumer*>(found->fVideoConsumer.get()),
			 found->fAudioConsumer.get() }) {
		roConsumerStatistics statistics;
		if (consumer == nullptr || consumer->GetStatistics(&statistics) != 0)
			continue;
		bytes += statistics.bytes;
		if ((statistics.flags & kMoStatisticsHasBitRate) != 0) {
			bitRate += statistics.bitRate;
			rated = true;
		}
	}
	for (moStream* stream : job.fStreams) {
		if (stream->CreationFormat()->AsUInt32(kMoType, 0) == kMoTypeVideo && found->fVideoConsumer != nullptr)
			found->fVideoConsumer->GetFrameRate(stream, &out->framesPerSecond);
	}
	// A bit rate from either consumer is used and turned into bytes: 8000000 bits give 1000000.
	// With none, the growth of the byte total since the last call is taken: 500000 after 300000
	// gives 200000.
	out->dataRate = int32_t(rated ? bitRate / 8 : bytes - job.fLastTotalBytes);
	job.fLastStatisticsTime = now;
	job.fLastTotalBytes = bytes;
	return 0;
}

// Leaves the counter one past the name it found: from 1, with "clip_1.mov" and "clip_2.mov" taken,
// it gives "clip_3.mov" and leaves 4. The limit on tries ends the search in a folder where all
// those names are taken.
int32_t next_free_file_name(const char* path, int32_t* counter, zString& out)
{
	for (int32_t tries = 0; tries < bOutputManager::kMaxNumberedNames; tries++) {
		make_numbered_file_name(path, counter, out);
		if (!name_taken(out.String()))
			return 0;
	}
	return zerr_failed;
}

int32_t get_destination_summary(zString& out, const char* format, const moOutputAccessor& output,
	const zRecord* encoder, bool extended)
{
	moXIMovieFile* file = nullptr;
	if (int32_t err = moFiles::GetMovieFileInterface(format, &file); err < 0)
		return err;
	xRef<moXIMovieFile> hold(file);
	return file->DescribeDestination(output, localized_text, encoder, extended, out);
}
