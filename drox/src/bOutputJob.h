#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "bOutputManager.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

class bCPUMonitor;
class moMovie;
class moStream;
class roMediaBuffer;
class roMediaConsumer;
class roVideoConsumer;

// One encoder of an output session: a movie of a preset's format with its
// write streams, carrying every output that uses the preset. Under the
// manager's owner's output lock, like all of the manager.
class bOutputJob {
public:
	bOutputJob() = default;
	~bOutputJob();  // finishes the movie's writing; releases streams and movie
	bOutputJob(const bOutputJob&) = delete;
	bOutputJob& operator=(const bOutputJob&) = delete;

	// The movie still writes a file or a network stream.
	bool IsActive() const;

	xRef<moMovie> fMovie;
	std::vector<moStream*> fStreams;  // one reference each
	zRecord fOutputs;                 // one child per output type: the last given
	int64_t fStartTime = 0;           // of the first start; 0 = never started
	int64_t fLastStatisticsTime = 0;
	int64_t fLastTotalBytes = 0;
	int32_t fFileCounter = 0;  // next number of an auto-incremented file name
	int32_t fStarting = 0;     // starts between BeginStart and FinishStart
	std::unique_ptr<bCPUMonitor> fCPUMonitor;  // made by the first statistics reading
	zString fPresetUUID;
};

// The tickers of a document session bound to one video and one audio
// consumer, and the jobs that write what the consumers carry.
class bOutputSession {
public:
	bOutputSession() = default;
	// Stops the running consumers (draining), then destroys the jobs.
	~bOutputSession();
	bOutputSession(const bOutputSession&) = delete;
	bOutputSession& operator=(const bOutputSession&) = delete;

	// The first job of the preset whose movie has no active output of the type.
	bOutputJob* FindJobForPreset(int32_t type, const char* uuid) const;
	bOutputJob* FindJobByOutputID(uint32_t uniqueID) const;
	// The consumer of the stream's type, null when there is none.
	roMediaConsumer* ConsumerFor(moStream* stream) const;
	// The stream's timescale: a video format's own, the audio source's rate.
	int64_t Timescale(moStream* stream) const;
	// Adds the stream to the consumer of its type (made when missing), fed
	// from the tickers' target: 0 or the consumer's failure.
	int32_t Connect(moStream* stream);
	void release_streams(bOutputJob& job);

	bOutputTickers* fTickers = nullptr;
	int32_t fID = 0;
	std::vector<bOutputJob*> fJobs;  // owned, in creation order
	std::unique_ptr<roVideoConsumer> fVideoConsumer;
	std::unique_ptr<roMediaConsumer> fAudioConsumer;
	xRef<roMediaBuffer> fVideoSource;
	xRef<roMediaBuffer> fAudioSource;
	int32_t fRunning = 0;  // outputs started minus outputs stopped
	int32_t fErrorObserver = 0;
	zRecord fRecord;  // the encoder records in use, for the consumers
};
