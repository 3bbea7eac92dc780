#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

class bOutputJob;
class bOutputSession;
class roMediaBuffer;
class roMediaConsumer;
struct mo_time_rec;

// A file output whose name is taken and no free numbered one was found
// (the writer's answer, too, when its exclusive create finds a file).
constexpr int32_t kErrNoFreeFileName = -1001;

// What an output session feeds from: a document session's video and audio
// tickers. Not owned; outlives every output session made on it.
class bOutputTickers {
public:
	virtual ~bOutputTickers() = default;
	virtual roMediaBuffer* VideoTarget() = 0;
	virtual roMediaBuffer* AudioTarget() = 0;
	// The ticker of the stream type ('vido', 'audo') feeds the consumer
	// from that media time on; a null consumer ends the feeding.
	virtual void SetStartTime(uint32_t streamType, roMediaConsumer* consumer, int64_t mediaTime) = 0;
	virtual void GetClockTimes(mo_time_rec* outVideo, mo_time_rec* outAudio) = 0;
};

// One reading of an output session's statistics.
struct bOutputStatistics {
	int64_t elapsedMicros = 0;  // since the job's first start
	zString elapsedText;
	float framesPerSecond = -1.0f;  // -1 when not measured
	float cpuPercent = 0.0f;        // since the previous reading
	int32_t dataRate = 0;           // bytes: per second, or since the previous reading
};

// An output start split around its slow part. BeginStart finds the job and
// makes the working output under the caller's output lock; the caller lets
// the lock go and starts the output on the held movie (a network output
// connects there, and removing the output from another thread cancels the
// connect); FinishStart, under the lock again, counts the result. Until
// then the job stays in its session, whatever is stopped meanwhile.
struct bOutputStart {
	int32_t sessionID = 0;
	bOutputJob* job = nullptr;
	xRef<moMovie> movie;  // held for the unlocked start
	zRecord output;       // the working output ('mURL' numbered for a file)
	bool numbered = false;    // a file output whose name takes the next free number
	int32_t fileCounter = 0;  // the job's counter, given back by FinishStart
	zString basePath;         // of a file output: the path the numbers are put into
};

// Turns output records into running encoders. Owns output sessions, each
// binding a document session's tickers to one video and one audio consumer
// of the engine and holding one job (a movie of the preset's format with
// its write streams) per encoder preset, which carries every output (file,
// network stream) that uses the preset.
//
// No lock of its own: every call comes under the owner's output lock. The
// consumers run threads of their own; the tickers feed them on theirs.
class bOutputManager {
public:
	static constexpr int32_t kMaxNumberedNames = 65536;
	static constexpr uint32_t kStartWithoutStartTimes = 2;  // StartSession flag

	bOutputManager();
	~bOutputManager();  // destroys every session
	bOutputManager(const bOutputManager&) = delete;
	bOutputManager& operator=(const bOutputManager&) = delete;

	// 0; zerr_bad_argument without outID.
	int32_t CreateEmptySession(bOutputTickers* tickers, int32_t* outID, int32_t errorObserver);
	// 0; zerr_bad_argument for an unknown session.
	int32_t DestroySession(int32_t id);
	int32_t SetSessionRecord(int32_t id, const zRecord& record);
	int32_t JobCount(int32_t id);  // -1 without session
	// The job's outputs (one child per output type) and its preset uuid.
	int32_t GetJobAt(int32_t id, int32_t index, zRecord& out, zString* uuidOut);
	bool HasJobForPreset(int32_t id, int32_t type, const char* uuid);
	// A job of the encoder record's format for the preset uuid: 0 or the
	// failure of making its movie and streams.
	int32_t CreateJob(int32_t id, const zRecord& encoder, const char* uuid);

	// kind 1 starts (on the preset's job), 2 stops, 3 updates an output
	// (found by its 'runi'); removed tells whether a stop ended the job.
	int32_t StartStopOutput(int32_t id, const char* uuid, const moOutputAccessor& output, const zRecord* annotations,
		mo_output_update kind, zRecord& result, bool* removed);
	// The two halves of a start (bOutputStart). BeginStart: 0; -1 without
	// session or job (nothing to finish); -1001 when no numbered file name
	// is free (finish it with that). FinishStart counts the start's result
	// and answers it.
	int32_t BeginStart(int32_t id, const char* uuid, const moOutputAccessor& output, bOutputStart* out);
	// On the caller's thread without the lock: the movie's start of the
	// working output. A file output whose name is taken by a file it may
	// not replace (or was taken meanwhile) takes the next free numbered
	// name of its path instead.
	static int32_t RunStart(bOutputStart& start, const zRecord* annotations, zRecord& result);
	int32_t FinishStart(bOutputStart& start, int32_t result);

	// Starts the consumers and the movies' writing and attaches the
	// session to its tickers (with start times unless asked not to).
	int32_t StartSession(int32_t id, uint32_t flags);
	bool IsOutputRunning(int32_t id, const moOutputAccessor& output);
	int32_t RunningCount(int32_t id);   // started minus stopped, never below 0
	int32_t StartingCount(int32_t id);  // starts between BeginStart and FinishStart
	bool OutputReconnectsOnError(int32_t id, uint32_t uniqueID, int32_t error);
	bool ExecuteOutputRPC(int32_t id, uint32_t uniqueID, zRecord& request, zRecord& reply);
	// Of the first job that started; -1 when none has.
	int32_t GetStatistics(int32_t id, bOutputStatistics* out);

private:
	bOutputSession* session(int32_t id);
	int32_t create_output_for_job(bOutputSession& session, const zRecord& encoder, bOutputJob** out);
	void count_change(bOutputSession& session, bOutputJob& job, int32_t change);
	void set_session_streaming(bOutputSession& session, bool attach, bool withStartTimes);
	void remove_job(bOutputSession& session, bOutputJob* job);

	std::map<int32_t, std::unique_ptr<bOutputSession>> fSessions;
	bool fStreaming = false;
};

// The first numbered name from the counter on that names no file, "path
// without extension_counter.extension" (a path without extension keeps a
// point at its end): 0, or -1 after bOutputManager::kMaxNumberedNames
// names that all exist. The output window names the next recording's file
// with it, so the two agree.
int32_t next_free_file_name(const char* path, int32_t* counter, zString& out);

// What the movie format says of the output's destination: 0 or its failure.
int32_t get_destination_summary(zString& out, const char* format, const moOutputAccessor& output,
	const zRecord* encoder, bool extended);
