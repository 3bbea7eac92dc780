#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVPacket;
class ffEncoder;

// How many players the built-in server takes, and how long it waits for
// them.
struct ffServerLimits {
	int32_t viewers = 32;            // players (media sessions) at once
	int32_t viewersPerAddress = 4;   // players at once from one address
	int32_t playWaitMillis = 10000;  // a connection that has not played by then is closed
	int32_t sessionTimeoutSeconds = 60;  // a session without keep-alives for that long is closed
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
// Every player shares one pipeline (appsrc into the RTP payloaders), fed
// once per packet: a player costs its transport, not a pipeline. A player
// over TCP that stalls loses its own packets (its backlog is bounded), and
// nobody else does. A connection has one media session at most; a
// session beyond the limits is answered "503 Service Unavailable", as is
// every player while the process is short of descriptors. A connection
// that has not played within its time is closed, as is one whose session
// timed out. The server runs on a GLib loop of its own thread; stopping it
// never waits for that thread longer than a few seconds.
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
	// Closes every player's session and the listening socket. Waits a few
	// seconds at most: a loop thread that does not end by then is left to
	// end on its own, with everything it uses.
	~ffRTSPServer();
	ffRTSPServer(const ffRTSPServer&) = delete;
	ffRTSPServer& operator=(const ffRTSPServer&) = delete;

	// A packet of the track whose time stamps are in timeBase and count from
	// the output's start, to the players.
	void Push(int32_t track, const AVPacket* packet, AVRational timeBase);
	// Whether a player that started playing waits for a key frame since
	// the last call: at most once a second. Any thread.
	bool TakeKeyFrameWish();

	struct Core;  // what the loop thread shares with the owner

private:
	explicit ffRTSPServer(std::shared_ptr<Core> core) : fCore(std::move(core)) {}

	std::shared_ptr<Core> fCore;
};
