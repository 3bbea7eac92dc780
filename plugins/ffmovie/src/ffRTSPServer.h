#pragma once
#include <atomic>
#include <cstdint>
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
typedef struct _GstElement GstElement;
typedef struct _GstRTSPMedia GstRTSPMedia;
typedef struct _GstRTSPMediaFactory GstRTSPMediaFactory;
typedef struct _GstRTSPServer GstRTSPServer;

// The built-in server: plays a writing movie's encoded packets to every
// player that opens rtsp://<any address of this computer>:<port>/<path>.
// Each player gets a pipeline of its own (appsrc into the RTP payloaders),
// which starts at the next key frame and whose queue is bounded: a player
// that stalls loses packets up to the next key frame, and nobody else
// does. The server runs on a GLib loop of its own thread.
// Push is called by one thread at a time; the rest from the owner.
class ffRTSPServer {
public:
	// Listens on every IPv4 address at port for the encoders' tracks
	// (H.264, HEVC or MPEG-4 video, AAC audio; they outlive the server).
	// 0; fferr_net_server_port when the port cannot be had, fferr_packetizer
	// for a codec that cannot be served, fferr_net_built_in_server when
	// the streaming library cannot start.
	static int32_t Create(int32_t port, const std::string& path, const std::vector<ffEncoder*>& encoders,
		std::unique_ptr<ffRTSPServer>* out);
	// Closes every player's session, then the listening socket.
	~ffRTSPServer();
	ffRTSPServer(const ffRTSPServer&) = delete;
	ffRTSPServer& operator=(const ffRTSPServer&) = delete;

	// A packet of the track whose time stamps are in timeBase and count from
	// the output's start, to each player that waits for it.
	void Push(int32_t track, const AVPacket* packet, AVRational timeBase);
	// Whether a player waits for a key frame since the last call. Any thread.
	bool TakeKeyFrameWish() { return fKeyFrameWanted.exchange(false); }
	int32_t PlayerCount();

private:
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
		int64_t startMicros = 0;            // the output's time that is the player's 0
	};

	ffRTSPServer() = default;
	int32_t add_track(const ffEncoder& encoder);
	std::string launch_line() const;
	int32_t listen(int32_t port, const std::string& path);
	static void media_configured(GstRTSPMediaFactory* factory, GstRTSPMedia* media, void* self);
	static void media_unprepared(GstRTSPMedia* media, void* self);
	void forget(GstRTSPMedia* media);
	static void release(Player& player);

	std::vector<Track> fTracks;
	bool fHasVideo = false;
	GMainContext* fContext = nullptr;  // owned
	GMainLoop* fLoop = nullptr;        // owned
	GstRTSPServer* fServer = nullptr;  // owned
	unsigned fSourceID = 0;
	std::thread fThread;               // runs fLoop

	std::mutex fLock;
	std::vector<Player> fPlayers;  // guarded by fLock
	std::atomic<bool> fKeyFrameWanted{false};
};
