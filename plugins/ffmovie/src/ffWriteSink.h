#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ffNetOutput.h"

class ffEncoder;
class zRecord;
struct AVFormatContext;
struct AVPacket;

// Where a writing movie's encoded packets go: the movie file of its disk
// output, through the mov muxer, and the queue of its network output.
// Shared by the movie and its streams; the streams' encoders are
// registered in track order before an output starts, and stay alive while
// one runs (the streams outlive writing). Packets written while no output
// runs are dropped. Any thread; one lock, never held while connecting or
// sending to a network.
class ffWriteSink {
public:
	ffWriteSink() = default;
	~ffWriteSink();
	ffWriteSink(const ffWriteSink&) = delete;
	ffWriteSink& operator=(const ffWriteSink&) = delete;

	int32_t AddEncoder(ffEncoder* encoder);  // its index
	// Opens the movie file at path with the annotations of the output
	// record, and writes its header. 0; zerr_bad_state when one is open;
	// the output's failure (-1006 access denied, -1253 disk full, -1001
	// any other) with no file left behind.
	int32_t OpenFile(const char* path, const zRecord& output);
	// The file's failure; else, once, the failure that stopped the network
	// output (the packet went to the file all the same).
	int32_t Write(int32_t encoder, AVPacket* packet);
	// Writes the file's index and closes it; 0 when none was open.
	int32_t CloseFile();
	bool IsOpen();

	std::vector<ffEncoder*> Encoders();
	// The network output (started here) that gets every packet from now
	// on, from a key frame the video encoders are asked for. The one it
	// replaces is handed back, for the caller to stop outside the lock.
	std::unique_ptr<ffNetOutput> SetNetOutput(std::unique_ptr<ffNetOutput> output);
	bool HasNetOutput();
	// Of the network output: "" when none runs.
	std::string SessionDescription();
	int64_t NetBytesSent();
	int64_t NetPacketsDropped(int32_t encoder);

private:
	int32_t close_locked(bool keep);
	void request_key_frames_locked();
	int32_t net_failure_locked();

	std::mutex fLock;
	std::vector<ffEncoder*> fEncoders;  // guarded by fLock; not owned
	AVFormatContext* fFile = nullptr;   // guarded by fLock; owned
	std::vector<char> fPath;            // guarded by fLock; of the open file
	std::unique_ptr<ffNetOutput> fNet;  // guarded by fLock
	bool fNetFailureReported = false;   // guarded by fLock
};
