#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

struct AVPacket;
class ffEncoder;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstAppSrc GstAppSrc;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;
typedef struct _GstRTSPClient GstRTSPClient;
typedef struct _GstRTSPContext GstRTSPContext;
typedef struct _GstRTSPMedia GstRTSPMedia;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;
typedef struct _GstRTSPServer GstRTSPServer;

// How many players the built-in server takes, and how long it waits for
// them.
struct ffServerLimits {
	int32_t viewers = 32;           // players at once
	int32_t viewersPerAddress = 4;  // players at once from one address
	int32_t playWaitMillis = 10000;  // a connection that has not played by then is closed
};

// Why the built-in server could not start, beyond its code: for the
// operator's alert.
struct ffServerFailure {
	bool notPermitted = false;  // the system forbids listening on the port
	std::string element;        // the first streaming element missing, or empty
	std::string package;        // the Debian package that element comes in
};

// The built-in server: plays a writing movie's encoded packets to every
// player that opens rtsp://<any address of this computer>:<port>/<path>.
// Each player gets a pipeline of its own (appsrc into the RTP payloaders),
// which starts with the latest key frame, then plays from the next one,
// and whose queue is bounded: a player that stalls loses packets up to the
// next key frame, and nobody else does. A player beyond the limits is
// answered "503 Service Unavailable", as is every player while the process
// is short of descriptors. The server runs on a GLib loop of its own
// thread.
// Push is called by one thread at a time; the rest from the owner.
class ffRTSPServer {
public:
	// Listens on every IPv4 address at port for the encoders' tracks
	// (H.264, HEVC or MPEG-4 video, AAC audio; they outlive the server).
	// 0; fferr_net_server_port when the port is in use, fferr_packetizer
	// for a codec that cannot be served, fferr_net_built_in_server when
	// the streaming library or one of its elements is missing or the port
	// cannot be had for another reason (each traced in words, and told in
	// failure when it is not null).
	static int32_t Create(int32_t port, const std::string& path, const std::vector<ffEncoder*>& encoders,
		const ffServerLimits& limits, std::unique_ptr<ffRTSPServer>* out, ffServerFailure* failure = nullptr);
	// Closes every player's session, then the listening socket.
	~ffRTSPServer();
	ffRTSPServer(const ffRTSPServer&) = delete;
	ffRTSPServer& operator=(const ffRTSPServer&) = delete;

	// A packet of the track whose time stamps are in timeBase and count from
	// the output's start, to each player that waits for it.
	void Push(int32_t track, const AVPacket* packet, AVRational timeBase);
	// Whether a playing player waits for a key frame since the last call:
	// at most once a second. Any thread.
	bool TakeKeyFrameWish() { return fKeyFrameWanted.exchange(false); }
	int32_t PlayerCount();

private:
	using Clock = std::chrono::steady_clock;
	struct Track {
		AVCodecID codec;
		bool video;
		std::vector<uint8_t> header;  // Annex B parameter sets put before each video key frame
		std::string caps;
	};
	struct Player {
		GstRTSPMedia* media;                // one reference
		std::vector<GstElement*> sources;   // one reference each, per track
		bool waitingForKey = true;
		bool playing = false;
		bool started = false;
		int64_t startMicros = 0;            // the output's time that is the player's 0
	};
	// A connection, from its accept to its close. On the loop thread.
	struct Viewer {
		std::string address;
		bool admitted = false;     // it asked for the stream and got in
		bool playing = false;
		Clock::time_point deadline;  // when it must have played
	};

	ffRTSPServer() = default;
	int32_t add_track(const ffEncoder& encoder);
	std::string launch_line() const;
	int32_t listen(int32_t port, const std::string& path, ffServerFailure* failure);
	static void client_connected(GstRTSPServer* server, GstRTSPClient* client, void* self);
	static int admit(GstRTSPClient* client, GstRTSPContext* context, void* self);
	static int playing(GstRTSPClient* client, GstRTSPContext* context, void* self);
	static int torn_down(GstRTSPClient* client, GstRTSPContext* context, void* self);
	static void client_closed(GstRTSPClient* client, void* self);
	static int close_late_viewers(void* self);
	bool descriptors_left() const;
	static ffRTSPServer* on_streaming_thread(void* self);
	static void media_configured(GstRTSPMediaFactory* factory, GstRTSPMedia* media, void* self);
	static void media_target_state(GstRTSPMedia* media, int state, void* self);
	static void media_unprepared(GstRTSPMedia* media, void* self);
	static void source_needs_data(GstAppSrc* source, unsigned length, void* self);
	void forget(GstRTSPMedia* media);
	void release(Player& player);
	void keep_latest_locked(size_t track, GstBuffer* buffer);
	void wish_key_frame_locked(const Player& player);

	std::vector<Track> fTracks;
	bool fHasVideo = false;
	size_t fLeadTrack = 0;  // the first video track, whose key frames players start at
	ffServerLimits fLimits;
	GMainContext* fContext = nullptr;  // owned
	GMainLoop* fLoop = nullptr;        // owned
	GstRTSPServer* fServer = nullptr;  // owned
	unsigned fSourceID = 0;
	unsigned fTimerID = 0;
	std::thread fThread;               // runs fLoop
	std::map<GstRTSPClient*, Viewer> fViewers;  // the loop thread's

	std::mutex fLock;
	std::vector<Player> fPlayers;  // guarded by fLock
	// Per track, what a player may start with: the latest key frame of a
	// video track, the latest packet of another (one reference, or null).
	std::vector<GstBuffer*> fLatest;  // guarded by fLock
	int64_t fNowMicros = 0;        // guarded by fLock; the latest packet's decoding time
	Clock::time_point fLastWish;   // guarded by fLock
	std::atomic<bool> fKeyFrameWanted{false};
	std::atomic<bool> fPublished{false};  // set once before listening; see on_streaming_thread
};
