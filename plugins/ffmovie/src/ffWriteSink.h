#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class ffEncoder;
class zRecord;
struct AVFormatContext;
struct AVPacket;

// Where a writing movie's encoded packets go: the movie file of its disk
// output, through the mov muxer. Shared by the movie and its streams; the
// streams' encoders are registered in track order before the file opens,
// and stay alive while the file is open (the streams outlive writing).
// Packets written while no file is open are dropped. Any thread; one lock.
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
	int32_t Write(int32_t encoder, AVPacket* packet);
	// Writes the file's index and closes it; 0 when none was open.
	int32_t CloseFile();
	bool IsOpen();

private:
	int32_t close_locked(bool keep);

	std::mutex fLock;
	std::vector<ffEncoder*> fEncoders;  // guarded by fLock; not owned
	AVFormatContext* fFile = nullptr;   // guarded by fLock; owned
	std::vector<char> fPath;            // guarded by fLock; of the open file
};
