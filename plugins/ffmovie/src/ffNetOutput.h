#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVDictionary;
struct AVFormatContext;
struct AVPacket;
class ffEncoder;
class ffRTSPServer;
class moOutputAccessor;
class zRecord;

// Ends a connect in progress: at once when another thread cancels it (a
// stop), or when its time limit passes. FFmpeg polls it while it waits on
// a socket. Any thread.
class ffConnectLimit {
public:
	explicit ffConnectLimit(int32_t millis);
	void Cancel() { fCancelled = true; }
	bool Over() const;

private:
	std::atomic<bool> fCancelled{false};
	const std::chrono::steady_clock::time_point fDeadline;
};

// The network outputs a movie sends.
enum class ffNetKind {
	kRTMP,      // FLV published over RTMP to 'mURL'/'mloc'
	kAnnounce,  // RTSP announce over UDP or TCP to 'mURL'/'mloc'
	kRTP,       // RTP to ports 'mVdP' and 'mAdP', unicast or multicast
	kServer,    // the built-in server: players fetch it at port 7070, 'mloc'
};

// Which network output a type 2 record asks for: 0; zerr_not_implemented
// for the service's own publishing (transport 7), zerr_bad_argument for
// anything else.
int32_t ffNetKindOf(const moOutputAccessor& output, ffNetKind* kind);

// One network output of a writing movie: its muxers, connected, and a
// thread of its own that sends the packets queued for it, so that a slow
// network never holds up the file or another output. The queue is
// bounded: when it is full, packets are dropped until the next video key
// frame. The output starts at a key frame, with time stamps from 0.
class ffNetOutput {
public:
	// Connects for the encoders (tracks in order; they outlive the
	// output): the RTMP publish, the RTSP announce, the RTP muxers (no
	// packet goes out before the first sample) or the built-in server's
	// listening socket. The limit ends a connect that takes too long or is
	// cancelled. 0; a network code (-14, -19, -20, -21, -1102, -1110,
	// -1115, -1107; -1111 and -1112 from the built-in server, with its
	// cause in result's "server:" fields), with "rtsp:error_code" and
	// "rtsp:error_message" in result when the server refused;
	// fferr_packetizer when the muxer takes no track of this kind.
	static int32_t Connect(const moOutputAccessor& output, const std::vector<ffEncoder*>& encoders,
		ffConnectLimit& limit, zRecord& result, std::unique_ptr<ffNetOutput>* out);
	~ffNetOutput();  // Stop
	ffNetOutput(const ffNetOutput&) = delete;
	ffNetOutput& operator=(const ffNetOutput&) = delete;

	void Start();
	// Sends what is queued and ends the stream (an RTSP teardown). When the
	// network does not take it within the stop limit, the send is cut short.
	void Stop();
	// A copy of an encoded packet of the track goes into the queue. Called
	// by one thread at a time (the movie's packet lock). True when the
	// output now waits for a key frame, which the video encoders should make
	// (also when a playing player of the built-in server waits for one).
	bool Queue(int32_t track, const AVPacket* packet);

	// The session description: SDP text for RTP and RTSP announces, "" for
	// RTMP and the built-in server (which describes itself to each player).
	const std::string& SessionDescription() const { return fSDP; }
	// The failure that ended sending, 0 while all went out.
	int32_t Failure() const { return fFailure; }
	int64_t BytesSent() const { return fBytesSent; }
	// The packets of the track that were not sent: made before the output
	// started, or dropped while the queue was full.
	int64_t PacketsDropped(int32_t track);

private:
	struct Track {
		AVRational timeBase;  // of the encoder's packets
		bool video;
		int32_t muxer;   // index into fMuxers
		int32_t stream;  // in that muxer
	};
	struct Muxer {
		AVFormatContext* context = nullptr;  // owned
		bool started = false;                // its header went out
	};
	struct Entry {
		AVPacket* packet;  // owned
		int32_t track;
	};

	explicit ffNetOutput(ffConnectLimit& limit);
	static int interrupted(void* opaque);
	int32_t open_muxer(const char* format, const std::string& url, const std::vector<ffEncoder*>& encoders,
		size_t first, size_t count, const zRecord& output, bool ownIO, const char* transport);
	static void set_packetizer_options(bool rtp, const std::vector<ffEncoder*>& encoders, size_t first,
		size_t count, AVDictionary** options);
	int32_t make_sdp();
	void run();
	int32_t send(Entry& entry);
	void count_drop_locked(int32_t track) { fDropped[size_t(track)]++; }

	std::vector<Track> fTracks;
	std::vector<Muxer> fMuxers;  // used by the connecting thread, then only by fThread
	std::unique_ptr<ffRTSPServer> fServer;  // the built-in server's; fed by fThread
	bool fHasVideo = false;
	std::string fSDP;
	ffConnectLimit* fLimit;  // during Connect only
	std::atomic<bool> fAbort{false};
	int32_t fStopMillis = 5000;

	std::mutex fLock;
	bool fWaitingForKey = true;  // guarded by fLock
	bool fHaveOffset = false;    // guarded by fLock
	int64_t fOffset = 0;         // guarded by fLock; microseconds: the time stamp that becomes 0
	std::condition_variable fChanged;
	std::deque<Entry> fQueue;  // guarded by fLock
	int64_t fQueuedBytes = 0;  // guarded by fLock
	bool fStopping = false;    // guarded by fLock
	std::vector<int64_t> fDropped;  // guarded by fLock; per track
	std::thread fThread;

	std::atomic<int32_t> fFailure{0};
	std::atomic<int64_t> fBytesSent{0};
};
