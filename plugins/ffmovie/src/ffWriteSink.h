#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffNetOutput.h"
#include "ffPreview.h"

class ffEncoder;
class ffRecordingEntry;
class zRecord;
struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

// Where a writing movie's encoded packets go: the movie file of its disk
// output, through the mov muxer; the queue of every network output; and
// the encoded preview. Shared by the movie and its streams; the streams'
// encoders are registered in track order before an output starts, and
// stay alive while one runs (the streams outlive writing). Packets written
// while no output runs are dropped. Any thread; one lock, never held while
// connecting or sending to a network, or while an output stops.
//
// Every output starts at a key frame, with its times from 0: a file or
// network output that joins a running movie asks the video encoders for
// one.
class ffWriteSink {
public:
	ffWriteSink() = default;
	~ffWriteSink();
	ffWriteSink(const ffWriteSink&) = delete;
	ffWriteSink& operator=(const ffWriteSink&) = delete;

	int32_t AddEncoder(ffEncoder* encoder);  // its index
	// Creates the movie file at path with the annotations of the output
	// record, to be written in fragments (see ffFlatMovie.h); a file already there is replaced only
	// when the output says so ('mRpF') and it is a plain file, and a link
	// is never followed. 0; zerr_bad_state when one is open;
	// fferr_file_exists for a file it may not replace (left as it was);
	// the output's failure (-1006 access denied, -1253 disk full, -1001
	// any other) with no file left behind.
	int32_t OpenFile(const char* path, const zRecord& output);
	// The file's failure; else, once for each network output, the failure
	// that stopped it (the packet went to the file all the same), with
	// that output's unique ID in failedOutput (may be null).
	int32_t Write(int32_t encoder, AVPacket* packet, uint32_t* failedOutput = nullptr);
	// Writes the file's last fragment and its index, after the media, and
	// closes it; 0 when none was open. A file that cannot be finished is
	// left as its fragments made it, with the failure, and stays listed
	// for the next start to finish.
	int32_t CloseFile();
	bool IsOpen();
	// Whether a movie file or a network output takes the packets written.
	bool HasOutput();

	std::vector<ffEncoder*> Encoders();
	// The network output (started here) for the destination named by key
	// gets every packet from now on. The one it replaces, of the same key,
	// is handed back, for the caller to stop outside the lock. uniqueID
	// names the output in its failure (0: unnamed).
	std::unique_ptr<ffNetOutput> AddNetOutput(const std::string& key, std::unique_ptr<ffNetOutput> output,
		uint32_t uniqueID = 0);
	// The network output of the key taken out (null when none runs), or
	// all of them, for the caller to stop outside the lock.
	std::unique_ptr<ffNetOutput> RemoveNetOutput(const std::string& key);
	std::vector<std::unique_ptr<ffNetOutput>> RemoveNetOutputs();
	int32_t NetOutputCount();
	// The preview (started here) that gets every video packet from now on;
	// the one it replaces is handed back, for the caller to stop.
	std::unique_ptr<ffPreview> SetPreview(std::unique_ptr<ffPreview> preview);
	// Of the newest network output that has one: "" when none runs.
	std::string SessionDescription();
	// The packets of the encoder that some network output did not send.
	int64_t NetPacketsDropped(int32_t encoder);

private:
	struct NetEntry {
		std::string key;
		std::unique_ptr<ffNetOutput> output;
		bool failureReported = false;
		uint32_t uniqueID = 0;
	};
	struct Pending {
		AVPacket* packet;  // owned
		int32_t encoder;
	};

	int32_t end_file_locked(AVIOContext** written, std::unique_ptr<ffRecordingEntry>* entry);
	void discard_locked();
	void request_key_frames_locked();
	int32_t net_failure_locked(uint32_t* failedOutput);
	int32_t write_file_locked(int32_t encoder, AVPacket* packet);
	bool starts_file_locked(int32_t encoder, const AVPacket* packet);
	int32_t mux_locked(int32_t encoder, AVPacket* packet);
	void drop_pending_locked();

	std::mutex fLock;
	std::vector<ffEncoder*> fEncoders;  // guarded by fLock; not owned
	AVFormatContext* fFile = nullptr;   // guarded by fLock; owned
	std::vector<char> fPath;            // guarded by fLock; of the open file
	// The open file's entry in the recordings in progress, when it is
	// written in fragments (see ffRecordingJournal.h).
	std::unique_ptr<ffRecordingEntry> fEntry;  // guarded by fLock
	// The file's first packet: a video key frame (any packet of a movie
	// without video), whose time becomes the file's 0.
	bool fFileStarted = false;      // guarded by fLock
	int32_t fStartEncoder = 0;      // guarded by fLock
	int64_t fStartTime = 0;         // guarded by fLock; in that encoder's time base
	std::deque<Pending> fPending;   // guarded by fLock; sound made while the file waits for its key frame
	std::vector<NetEntry> fNets;    // guarded by fLock; in the order they started
	std::unique_ptr<ffPreview> fPreview;  // guarded by fLock
};
