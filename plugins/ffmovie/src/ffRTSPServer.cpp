#include "ffRTSPServer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ffEncoder.h"
#include "ffNetErrors.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr int64_t kMaxFeedBytes = 8 * 1024 * 1024;  // some seconds of the program
constexpr char kAnyAddress[] = "0.0.0.0";
// A player takes a few descriptors (its connection, its RTP sockets); the
// rest of the program keeps the others.
constexpr long kSpareDescriptors = 64;
constexpr auto kKeyFrameWishSpacing = std::chrono::seconds(1);
constexpr unsigned kLateCheckMillis = 250;
// A closed connection is kept a while before it is let go: the library
// may still send to it from a streaming thread.
constexpr auto kClosedKeepTime = std::chrono::seconds(2);
constexpr auto kStopWait = std::chrono::seconds(3);
constexpr int kDrainRounds = 1000;
constexpr int kBacklog = 128;

bool gstreamer_ready()
{
	static const bool ready = [] {
		GError* error = nullptr;
		if (gst_init_check(nullptr, nullptr, &error))
			return true;
		zTrace::Default()->TraceNote("the streaming library did not start: %s", error->message);
		g_error_free(error);
		return false;
	}();
	return ready;
}

std::string hex(const uint8_t* data, int size)
{
	std::string text;
	char pair[3];
	for (int i = 0; i < size; i++) {
		std::snprintf(pair, sizeof pair, "%02x", data[i]);
		text += pair;
	}
	return text;
}

// The payloader of a codec's RTP packets. Video key frames come with
// their parameter sets in front (Push puts them there), so the payloaders
// add none: one picture stays one access unit.
const char* payloader_of(AVCodecID codec)
{
	switch (codec) {
	case AV_CODEC_ID_H264:
		return "rtph264pay";
	case AV_CODEC_ID_HEVC:
		return "rtph265pay";
	case AV_CODEC_ID_MPEG4:
		return "rtpmp4vpay";
	case AV_CODEC_ID_AAC:
		return "rtpmp4gpay";
	default:
		return nullptr;
	}
}

const char* payloader_options(AVCodecID codec)
{
	return codec == AV_CODEC_ID_AAC ? "" : " config-interval=0 aggregate-mode=zero-latency";
}

// The elements the players' pipeline is made of, and the package each
// comes in.
struct Needed {
	const char* element;
	const char* package;
};
constexpr Needed kNeededElements[] = {
	{"appsrc", "gstreamer1.0-plugins-base"},
	{"appsink", "gstreamer1.0-plugins-base"},
	{"rtpbin", "gstreamer1.0-plugins-good"},
	{"udpsrc", "gstreamer1.0-plugins-good"},
	{"multiudpsink", "gstreamer1.0-plugins-good"},
};

bool element_exists(const char* name, const char* package, ffServerFailure* failure)
{
	GstElementFactory* factory = gst_element_factory_find(name);
	if (factory == nullptr) {
		zTrace::Default()->TraceNote("the built-in server needs the streaming element %s: install %s", name,
			package);
		if (failure != nullptr && failure->element.empty())
			*failure = ffServerFailure{false, name, package};
		return false;
	}
	gst_object_unref(factory);
	return true;
}

// What a listening socket that could not be had says, in our codes.
int32_t listen_failure(const GError* error, int32_t port, ffServerFailure* failure)
{
	const char* why = error != nullptr ? error->message : "unknown";
	if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) {
		zTrace::Default()->TraceNote("the built-in server's port %d is in use: %s", int(port), why);
		return fferr_net_server_port;
	}
	if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) {
		zTrace::Default()->TraceNote("the built-in server may not listen on port %d: %s", int(port), why);
		if (failure != nullptr)
			failure->notPermitted = true;
	} else {
		zTrace::Default()->TraceNote("the built-in server cannot listen on port %d: %s", int(port), why);
	}
	return fferr_net_built_in_server;
}

long open_descriptors()
{
	DIR* folder = opendir("/proc/self/fd");
	if (folder == nullptr)
		return -1;
	long count = 0;
	while (readdir(folder) != nullptr)
		count++;
	closedir(folder);
	return count - 3;  // ".", ".." and the folder's own
}

bool descriptors_left()
{
	rlimit limit{};
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return true;
	const long open = open_descriptors();
	return open >= 0 && long(limit.rlim_cur) - open > kSpareDescriptors;
}

GstRTSPFilterResult keep_reference(GstRTSPSessionPool*, GstRTSPSession*, gpointer)
{
	return GST_RTSP_FILTER_REF;
}

// The session of that identifier, with a reference, or null when it ended.
GstRTSPSession* session_of(GstRTSPSessionPool* pool, const std::string& id)
{
	return gst_rtsp_session_pool_find(pool, id.c_str());
}

void remove_session(GstRTSPSessionPool* pool, const std::string& id)
{
	if (GstRTSPSession* session = session_of(pool, id)) {
		gst_rtsp_session_pool_remove(pool, session);
		g_object_unref(session);
	}
}

gboolean let_go(gpointer client)
{
	g_object_unref(client);
	return G_SOURCE_REMOVE;
}

}  // namespace

struct ffRTSPServer::Core {
	using Clock = std::chrono::steady_clock;
	struct Track {
		AVCodecID codec;
		bool video;
		std::vector<uint8_t> header;  // Annex B parameter sets put before each video key frame
		std::string caps;
	};
	// The players' pipeline, from its making to its end (one at a time but
	// for a moment: an ending one and the next).
	struct Feed {
		GstRTSPMedia* media = nullptr;       // one reference
		GstElement* pipeline = nullptr;      // one reference
		std::vector<GstElement*> sources;    // one reference each, per track
		std::vector<bool> primed;            // per source: it got what describes the stream
		bool playing = false;                // some player plays it
		bool waitingForKey = true;
		bool started = false;
		bool resumed = false;                // it played before
		int64_t startMicros = 0;             // the output's time that is startRunning
		GstClockTime startRunning = 0;       // the pipeline's time stamp then
		GstClockTime endRunning = GST_MSECOND;  // after the latest time stamp given
	};
	// A connection, from its accept until some time after its close. On the
	// loop thread.
	struct Viewer {
		std::string address;
		bool admitted = false;          // it asked for the stream and got in
		bool playing = false;
		bool closed = false;
		Clock::time_point deadline;     // when it must have played
		Clock::time_point closedAt;
		std::vector<std::string> sessions;  // those it made, ended or not
	};

	int32_t add_track(const ffEncoder& encoder);
	std::string launch_line() const;
	int32_t listen(int32_t port, const std::string& path, ffServerFailure* failure);
	void run();
	void stop();

	static void client_connected(GstRTSPServer* server, GstRTSPClient* client, void* core);
	static GstRTSPStatusCode admit_description(GstRTSPClient* client, GstRTSPContext* context, void* core);
	static GstRTSPStatusCode admit_session(GstRTSPClient* client, GstRTSPContext* context, void* core);
	static GstRTSPStatusCode playing(GstRTSPClient* client, GstRTSPContext* context, void* core);
	static void joined(GstRTSPClient* client, GstRTSPContext* context, void* core);
	static GstRTSPStatusCode torn_down(GstRTSPClient* client, GstRTSPContext* context, void* core);
	static void session_made(GstRTSPClient* client, GstRTSPSession* session, void* core);
	static void client_closed(GstRTSPClient* client, void* core);
	static int check_viewers(void* core);
	static int shut_down(void* core);
	GstRTSPStatusCode admit(GstRTSPClient* client);
	bool has_session(const Viewer& viewer) const;
	void close(GstRTSPClient* client, Viewer& viewer);

	static Core* on_streaming_thread(void* core);
	static void media_configured(GstRTSPMediaFactory* factory, GstRTSPMedia* media, void* core);
	static void media_target_state(GstRTSPMedia* media, int state, void* core);
	static void media_unprepared(GstRTSPMedia* media, void* core);
	static void source_needs_data(GstAppSrc* source, unsigned length, void* core);
	void forget(GstRTSPMedia* media);
	void release(Feed& feed);
	void push_locked(Feed& feed, size_t track, GstBuffer* whole, bool key, int64_t pts, int64_t dts);
	void keep_latest_locked(size_t track, GstBuffer* buffer);
	void wish_key_frame_locked();

	std::vector<Track> tracks;
	bool hasVideo = false;
	ffServerLimits limits;
	GMainContext* context = nullptr;   // owned
	GMainLoop* loop = nullptr;         // owned
	GstRTSPServer* server = nullptr;   // owned
	GstRTSPSessionPool* pool = nullptr;  // owned
	unsigned sourceID = 0;
	unsigned timerID = 0;
	int ticks = 0;  // checks of the viewers so far: every fourth sweeps the sessions
	std::map<GstRTSPClient*, Viewer> viewers;  // the loop thread's; one reference each

	std::mutex lock;
	std::vector<Feed> feeds;  // guarded by lock
	// Per track, what a feed describes the stream with: the latest key
	// frame of a video track, the latest packet of another (one
	// reference, or null).
	std::vector<GstBuffer*> latest;  // guarded by lock
	Clock::time_point lastWish;      // guarded by lock
	std::atomic<bool> keyFrameWanted{false};
	std::atomic<bool> published{false};  // set once before listening; see on_streaming_thread

	std::mutex stopLock;
	std::condition_variable stopSignal;
	bool finished = false;  // guarded by stopLock: the loop thread let everything go
};

int32_t ffRTSPServer::Create(int32_t port, const std::string& path, const std::vector<ffEncoder*>& encoders,
	const ffServerLimits& limits, std::unique_ptr<ffRTSPServer>* out, ffServerFailure* failure)
{
	out->reset();
	if (encoders.empty() || port <= 0 || port > 65535 || limits.viewers <= 0 || limits.viewersPerAddress <= 0 ||
		limits.playWaitMillis <= 0 || limits.sessionTimeoutSeconds <= 0)
		return zerr_bad_argument;
	if (!gstreamer_ready())
		return fferr_net_built_in_server;
	auto core = std::make_shared<Core>();
	core->limits = limits;
	for (const ffEncoder* encoder : encoders) {
		if (int32_t err = core->add_track(*encoder); err < 0)
			return err;
	}
	bool complete = true;
	for (const Needed& needed : kNeededElements)
		complete = element_exists(needed.element, needed.package, failure) && complete;
	for (const Core::Track& track : core->tracks)
		complete = element_exists(payloader_of(track.codec), "gstreamer1.0-plugins-good", failure) && complete;
	if (!complete)
		return fferr_net_built_in_server;
	if (int32_t err = core->listen(port, path, failure); err < 0) {
		core->stop();
		return err;
	}
	// The thread holds the core: a loop that outlives the server's object
	// still has everything it uses.
	std::thread([core] { core->run(); }).detach();
	out->reset(new ffRTSPServer(std::move(core)));
	return 0;
}

ffRTSPServer::~ffRTSPServer()
{
	GSource* quit = g_idle_source_new();
	g_source_set_priority(quit, G_PRIORITY_HIGH);
	g_source_set_callback(quit, &Core::shut_down, fCore.get(), nullptr);
	g_source_attach(quit, fCore->context);
	g_source_unref(quit);
	std::unique_lock<std::mutex> hold(fCore->stopLock);
	if (!fCore->stopSignal.wait_for(hold, kStopWait, [&] { return fCore->finished; }))
		zTrace::Default()->TraceNote("the built-in server did not stop in time: it ends on its own");
}

bool ffRTSPServer::TakeKeyFrameWish()
{
	return fCore->keyFrameWanted.exchange(false);
}

int32_t ffRTSPServer::Core::add_track(const ffEncoder& encoder)
{
	const AVCodecContext* codec = encoder.Context();
	if (payloader_of(codec->codec_id) == nullptr)
		return fferr_packetizer;
	Track track{codec->codec_id, encoder.IsVideo(), {}, {}};
	switch (codec->codec_id) {
	case AV_CODEC_ID_H264:
		track.caps = "video/x-h264,stream-format=byte-stream,alignment=au";
		break;
	case AV_CODEC_ID_HEVC:
		track.caps = "video/x-h265,stream-format=byte-stream,alignment=au";
		break;
	case AV_CODEC_ID_MPEG4:
		track.caps = "video/mpeg,mpegversion=4,systemstream=false";
		break;
	default:
		if (codec->extradata_size <= 0)
			return fferr_packetizer;  // AAC travels with its configuration
		track.caps = "audio/mpeg,mpegversion=4,stream-format=raw,rate=" + std::to_string(codec->sample_rate) +
			",channels=" + std::to_string(codec->ch_layout.nb_channels) +
			",codec_data=(buffer)" + hex(codec->extradata, codec->extradata_size);
		break;
	}
	// The encoders write their parameter sets once, as a file header: a
	// player joining later finds them before every key frame.
	if (track.video && codec->extradata_size > 0)
		track.header.assign(codec->extradata, codec->extradata + codec->extradata_size);
	hasVideo = hasVideo || track.video;
	tracks.push_back(std::move(track));
	latest.push_back(nullptr);
	return 0;
}

// A track that no player set up has no way out of the pipeline: the tee
// before its payloader takes that as no error.
std::string ffRTSPServer::Core::launch_line() const
{
	std::string line = "(";
	for (size_t i = 0; i < tracks.size(); i++) {
		line += " appsrc name=src" + std::to_string(i) + " is-live=true format=time do-timestamp=false ! " +
			"tee allow-not-linked=true ! " +
			payloader_of(tracks[i].codec) + payloader_options(tracks[i].codec) + " name=pay" + std::to_string(i) +
			" pt=" + std::to_string(96 + i);
	}
	return line + " )";
}

int32_t ffRTSPServer::Core::listen(int32_t port, const std::string& path, ffServerFailure* failure)
{
	published.store(true, std::memory_order_release);
	context = g_main_context_new();
	loop = g_main_loop_new(context, FALSE);
	server = gst_rtsp_server_new();
	gst_rtsp_server_set_address(server, kAnyAddress);
	gst_rtsp_server_set_service(server, std::to_string(port).c_str());
	// Connections beyond the limits are answered 503 rather than left to
	// the kernel's dropping of connection requests.
	gst_rtsp_server_set_backlog(server, kBacklog);
	// Players are answered on the server's own thread, which also makes
	// their RTP sockets: in the network the server was started in. No
	// other thread touches a connection.
	GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(server);
	gst_rtsp_thread_pool_set_max_threads(threads, 0);
	g_object_unref(threads);
	pool = gst_rtsp_server_get_session_pool(server);
	gst_rtsp_session_pool_set_max_sessions(pool, guint(limits.viewers));
	GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
	gst_rtsp_media_factory_set_launch(factory, launch_line().c_str());
	gst_rtsp_media_factory_set_shared(factory, TRUE);  // one pipeline for every player
	gst_rtsp_media_factory_set_protocols(factory,
		GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
	g_signal_connect(factory, "media-configure", G_CALLBACK(&Core::media_configured), this);
	GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
	gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory);  // takes factory
	g_object_unref(mounts);
	g_signal_connect(server, "client-connected", G_CALLBACK(&Core::client_connected), this);
	// The listening socket is made here: a port in use fails at once.
	GError* error = nullptr;
	GSource* source = gst_rtsp_server_create_source(server, nullptr, &error);
	if (source == nullptr) {
		const int32_t err = listen_failure(error, port, failure);
		g_clear_error(&error);
		return err;
	}
	sourceID = g_source_attach(source, context);
	g_source_unref(source);
	GSource* timer = g_timeout_source_new(kLateCheckMillis);
	g_source_set_callback(timer, &Core::check_viewers, this, nullptr);
	timerID = g_source_attach(timer, context);
	g_source_unref(timer);
	return 0;
}

// The loop thread: the loop until shut_down ends it, then whatever is
// left, let go here, where nothing else runs on the context.
void ffRTSPServer::Core::run()
{
	g_main_context_push_thread_default(context);
	g_main_loop_run(loop);
	for (int i = 0; i < kDrainRounds && g_main_context_iteration(context, FALSE); i++) {
	}
	g_main_context_pop_thread_default(context);
	stop();
}

// Lets everything go, once. On the loop thread once its loop ended, or on
// the owner's when the server never ran.
void ffRTSPServer::Core::stop()
{
	for (auto& [client, viewer] : viewers) {
		g_signal_handlers_disconnect_by_data(client, this);
		g_object_unref(client);
	}
	viewers.clear();
	std::vector<Feed> gone;
	{
		std::lock_guard<std::mutex> hold(lock);
		gone.swap(feeds);
		for (GstBuffer*& each : latest) {
			if (each != nullptr)
				gst_buffer_unref(each);
			each = nullptr;
		}
	}
	for (Feed& feed : gone)
		release(feed);
	if (pool != nullptr)
		g_object_unref(pool);
	if (server != nullptr)
		g_object_unref(server);
	if (loop != nullptr)
		g_main_loop_unref(loop);
	if (context != nullptr)
		g_main_context_unref(context);
	std::lock_guard<std::mutex> hold(stopLock);
	finished = true;
	stopSignal.notify_all();
}

// The server stops: no connection is taken any more, each is closed with
// its sessions, and the pipeline ends. On the loop thread.
int ffRTSPServer::Core::shut_down(void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	for (unsigned id : {self->sourceID, self->timerID}) {
		if (GSource* source = g_main_context_find_source_by_id(self->context, id))
			g_source_destroy(source);
	}
	for (auto& [client, viewer] : self->viewers) {
		g_signal_handlers_disconnect_by_data(client, self);
		if (!viewer.closed)
			self->close(client, viewer);
	}
	GList* sessions = gst_rtsp_session_pool_filter(self->pool, &keep_reference, nullptr);
	for (GList* each = sessions; each != nullptr; each = each->next)
		gst_rtsp_session_pool_remove(self->pool, GST_RTSP_SESSION(each->data));
	g_list_free_full(sessions, g_object_unref);
	std::vector<Feed> gone;
	{
		std::lock_guard<std::mutex> hold(self->lock);
		gone.swap(self->feeds);
	}
	for (Feed& feed : gone) {
		g_signal_handlers_disconnect_by_data(feed.media, self);
		gst_rtsp_media_unprepare(feed.media);
		self->release(feed);
	}
	g_main_loop_quit(self->loop);
	return G_SOURCE_REMOVE;
}

// A connection is accepted: it gets the time to play. On the loop thread,
// as everything the connections ask.
void ffRTSPServer::Core::client_connected(GstRTSPServer*, GstRTSPClient* client, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	Viewer viewer;
	const char* address = gst_rtsp_connection_get_ip(gst_rtsp_client_get_connection(client));
	viewer.address = address != nullptr ? address : "";
	viewer.deadline = Clock::now() + std::chrono::milliseconds(self->limits.playWaitMillis);
	self->viewers[GST_RTSP_CLIENT(g_object_ref(client))] = viewer;
	g_signal_connect(client, "pre-describe-request", G_CALLBACK(&Core::admit_description), self);
	g_signal_connect(client, "pre-setup-request", G_CALLBACK(&Core::admit_session), self);
	g_signal_connect(client, "pre-play-request", G_CALLBACK(&Core::playing), self);
	g_signal_connect(client, "play-request", G_CALLBACK(&Core::joined), self);
	g_signal_connect(client, "pre-teardown-request", G_CALLBACK(&Core::torn_down), self);
	g_signal_connect(client, "new-session", G_CALLBACK(&Core::session_made), self);
	g_signal_connect(client, "closed", G_CALLBACK(&Core::client_closed), self);
}

// A connection that asks for the stream takes a place while the limits
// and the descriptors allow.
GstRTSPStatusCode ffRTSPServer::Core::admit(GstRTSPClient* client)
{
	const auto found = viewers.find(client);
	if (found == viewers.end() || found->second.closed)
		return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	Viewer& viewer = found->second;
	if (!viewer.admitted) {
		int32_t all = 0;
		int32_t fromAddress = 0;
		for (const auto& [other, each] : viewers) {
			const bool counts = each.admitted && !each.closed;
			all += counts ? 1 : 0;
			fromAddress += counts && each.address == viewer.address ? 1 : 0;
		}
		if (all >= limits.viewers || fromAddress >= limits.viewersPerAddress)
			return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	}
	if (!descriptors_left()) {
		zTrace::Default()->TraceNote("the built-in server refused a player: too few descriptors left");
		return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	}
	viewer.admitted = true;
	return GST_RTSP_STS_OK;
}

GstRTSPStatusCode ffRTSPServer::Core::admit_description(GstRTSPClient* client, GstRTSPContext*, void* opaque)
{
	return static_cast<Core*>(opaque)->admit(client);
}

// A SETUP: a connection makes one session at most (every player needs no
// more); its streams' SETUPs name it.
GstRTSPStatusCode ffRTSPServer::Core::admit_session(GstRTSPClient* client, GstRTSPContext* context, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	if (const GstRTSPStatusCode status = self->admit(client); status != GST_RTSP_STS_OK)
		return status;
	if (context->session == nullptr && self->has_session(self->viewers[client]))
		return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	return GST_RTSP_STS_OK;
}

bool ffRTSPServer::Core::has_session(const Viewer& viewer) const
{
	for (const std::string& id : viewer.sessions) {
		if (GstRTSPSession* session = session_of(pool, id)) {
			g_object_unref(session);
			return true;
		}
	}
	return false;
}

// A PLAY of a session ends the connection's wait.
GstRTSPStatusCode ffRTSPServer::Core::playing(GstRTSPClient* client, GstRTSPContext* context, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	const auto found = self->viewers.find(client);
	if (context->session != nullptr && found != self->viewers.end())
		found->second.playing = true;
	return GST_RTSP_STS_OK;
}

// A player joining the others must begin at a key frame, or its decoder
// misses the pictures the first ones refer to: the stream pauses until
// the next key frame, asked for now (the others see the last picture a
// moment longer). Only once the PLAY is done does the player's transport
// take packets: a key frame sent before then would pass it by.
void ffRTSPServer::Core::joined(GstRTSPClient* client, GstRTSPContext* context, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	const auto found = self->viewers.find(client);
	if (context->session == nullptr || found == self->viewers.end() || !found->second.playing)
		return;
	std::lock_guard<std::mutex> hold(self->lock);
	for (Feed& feed : self->feeds)
		feed.waitingForKey = true;
	self->wish_key_frame_locked();
}

// A connection that ends its stream and stays open gets the time to play
// again, as a new one: it holds its place no longer than that.
GstRTSPStatusCode ffRTSPServer::Core::torn_down(GstRTSPClient* client, GstRTSPContext*, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	if (const auto found = self->viewers.find(client); found != self->viewers.end()) {
		found->second.playing = false;
		found->second.deadline = Clock::now() + std::chrono::milliseconds(self->limits.playWaitMillis);
	}
	return GST_RTSP_STS_OK;
}

void ffRTSPServer::Core::session_made(GstRTSPClient* client, GstRTSPSession* session, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	gst_rtsp_session_set_timeout(session, guint(self->limits.sessionTimeoutSeconds));
	if (const auto found = self->viewers.find(client); found != self->viewers.end())
		found->second.sessions.push_back(gst_rtsp_session_get_sessionid(session));
}

// The connection ended (closed, reset or closed by us). Its sessions end
// at the next check; the connection itself is let go some time later.
void ffRTSPServer::Core::client_closed(GstRTSPClient* client, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	g_signal_handlers_disconnect_by_data(client, self);
	if (const auto found = self->viewers.find(client); found != self->viewers.end() && !found->second.closed) {
		found->second.closed = true;
		found->second.closedAt = Clock::now();
	}
}

void ffRTSPServer::Core::close(GstRTSPClient* client, Viewer& viewer)
{
	for (const std::string& id : viewer.sessions)
		remove_session(pool, id);
	gst_rtsp_client_close(client);
	if (!viewer.closed) {
		viewer.closed = true;
		viewer.closedAt = Clock::now();
	}
}

// Closes each connection that has not played in its time, and each whose
// session ended (timed out); ends the sessions of closed connections, and
// lets those go after a while. On the loop thread.
int ffRTSPServer::Core::check_viewers(void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	if (++self->ticks % 4 == 0)
		gst_rtsp_session_pool_cleanup(self->pool);
	const Clock::time_point now = Clock::now();
	std::vector<GstRTSPClient*> gone;
	for (auto& [client, viewer] : self->viewers) {
		if (viewer.closed) {
			for (const std::string& id : viewer.sessions)
				remove_session(self->pool, id);
			viewer.sessions.clear();
			if (now - viewer.closedAt >= kClosedKeepTime)
				gone.push_back(client);
			continue;
		}
		const bool late = !viewer.playing && now >= viewer.deadline;
		const bool timedOut = viewer.playing && !self->has_session(viewer);
		if (late || timedOut) {
			g_signal_handlers_disconnect_by_data(client, self);
			self->close(client, viewer);
		}
	}
	for (GstRTSPClient* client : gone) {
		self->viewers.erase(client);
		// The library's own calls for a connection that failed a send are
		// idle sources holding no reference: the last one goes after them
		// (a busy loop may put idle sources off for long).
		GSource* release = g_idle_source_new();
		g_source_set_priority(release, G_PRIORITY_LOW);
		g_source_set_callback(release, &let_go, client, nullptr);
		g_source_attach(release, self->context);
		g_source_unref(release);
	}
	return G_SOURCE_CONTINUE;
}

// GStreamer hands the core to its streaming threads through GLib, whose
// synchronisation is its own: the flag set before the server listened
// orders everything made before then (the lock among it) before what a
// streaming thread does with it.
ffRTSPServer::Core* ffRTSPServer::Core::on_streaming_thread(void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	(void)self->published.load(std::memory_order_acquire);
	return self;
}

// The pipeline is made (for the first DESCRIBE): its sources are fed what
// describes the stream as soon as they ask. On the loop thread.
void ffRTSPServer::Core::media_configured(GstRTSPMediaFactory*, GstRTSPMedia* media, void* opaque)
{
	auto* self = static_cast<Core*>(opaque);
	Feed feed;
	feed.media = GST_RTSP_MEDIA(g_object_ref(media));
	feed.pipeline = gst_rtsp_media_get_element(media);
	for (size_t i = 0; i < self->tracks.size(); i++) {
		GstElement* source =
			gst_bin_get_by_name_recurse_up(GST_BIN(feed.pipeline), ("src" + std::to_string(i)).c_str());
		if (source == nullptr)
			continue;
		GstCaps* caps = gst_caps_from_string(self->tracks[i].caps.c_str());
		gst_app_src_set_caps(GST_APP_SRC(source), caps);
		gst_caps_unref(caps);
		gst_app_src_set_max_bytes(GST_APP_SRC(source), guint64(kMaxFeedBytes));
		g_signal_connect(source, "need-data", G_CALLBACK(&Core::source_needs_data), self);
		feed.sources.push_back(source);
	}
	feed.primed.assign(feed.sources.size(), false);
	if (feed.sources.size() != self->tracks.size()) {
		self->release(feed);
		return;
	}
	g_signal_connect(media, "unprepared", G_CALLBACK(&Core::media_unprepared), self);
	g_signal_connect(media, "target-state", G_CALLBACK(&Core::media_target_state), self);
	std::lock_guard<std::mutex> hold(self->lock);
	self->feeds.push_back(std::move(feed));
}

// The first player plays, or the last stops: a feed that starts again
// starts at a key frame, on the pipeline's clock as it is then.
void ffRTSPServer::Core::media_target_state(GstRTSPMedia* media, int state, void* opaque)
{
	Core* self = on_streaming_thread(opaque);
	std::lock_guard<std::mutex> hold(self->lock);
	for (Feed& feed : self->feeds) {
		if (feed.media != media)
			continue;
		const bool playing = state == GST_STATE_PLAYING;
		if (playing && !feed.playing) {
			feed.resumed = feed.started;
			feed.waitingForKey = true;
			feed.started = false;
		}
		feed.playing = playing;
	}
}

void ffRTSPServer::Core::media_unprepared(GstRTSPMedia* media, void* self)
{
	on_streaming_thread(self)->forget(media);
}

void ffRTSPServer::Core::forget(GstRTSPMedia* media)
{
	Feed gone;
	{
		std::lock_guard<std::mutex> hold(lock);
		const auto found =
			std::find_if(feeds.begin(), feeds.end(), [&](const Feed& each) { return each.media == media; });
		if (found == feeds.end())
			return;
		gone = std::move(*found);
		feeds.erase(found);
	}
	release(gone);
}

void ffRTSPServer::Core::release(Feed& feed)
{
	g_signal_handlers_disconnect_by_data(feed.media, this);
	for (GstElement* source : feed.sources) {
		g_signal_handlers_disconnect_by_data(source, this);
		gst_object_unref(source);
	}
	gst_object_unref(feed.pipeline);
	g_object_unref(feed.media);
	feed = Feed();
}

namespace {

// The packet's bytes with the time stamps counted from start, on the
// pipeline's running time from startRunning.
GstBuffer* stamped(GstBuffer* whole, int64_t pts, int64_t dts, int64_t start, GstClockTime startRunning)
{
	GstBuffer* buffer = gst_buffer_copy(whole);  // shares the bytes
	GST_BUFFER_PTS(buffer) = startRunning + GstClockTime(std::max<int64_t>(pts - start, 0)) * GST_USECOND;
	GST_BUFFER_DTS(buffer) = startRunning + GstClockTime(std::max<int64_t>(dts - start, 0)) * GST_USECOND;
	return buffer;
}

}  // namespace

void ffRTSPServer::Push(int32_t track, const AVPacket* packet, AVRational timeBase)
{
	Core& core = *fCore;
	if (track < 0 || size_t(track) >= core.tracks.size())
		return;
	const Core::Track& from = core.tracks[size_t(track)];
	const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && (from.video || !core.hasVideo);
	const AVRational micros{1, 1000000};
	const int64_t pts = av_rescale_q(packet->pts, timeBase, micros);
	const int64_t dts = packet->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(packet->dts, timeBase, micros);
	const bool header = key && !from.header.empty();
	const size_t headerSize = header ? from.header.size() : 0;
	GstBuffer* whole = gst_buffer_new_allocate(nullptr, headerSize + size_t(packet->size), nullptr);
	if (header)
		gst_buffer_fill(whole, 0, from.header.data(), headerSize);
	gst_buffer_fill(whole, headerSize, packet->data, size_t(packet->size));
	if (packet->duration > 0)
		GST_BUFFER_DURATION(whole) = GstClockTime(av_rescale_q(packet->duration, timeBase, micros)) * GST_USECOND;
	if (!key)
		GST_BUFFER_FLAG_SET(whole, GST_BUFFER_FLAG_DELTA_UNIT);
	std::lock_guard<std::mutex> hold(core.lock);
	if (key || !from.video)
		core.keep_latest_locked(size_t(track), whole);
	for (Core::Feed& feed : core.feeds)
		core.push_locked(feed, size_t(track), whole, key, pts, dts);
	gst_buffer_unref(whole);
}

// A packet into a playing feed: from a key frame on, while its queue has
// room (a pipeline that falls behind starts again at a key frame).
void ffRTSPServer::Core::push_locked(Feed& feed, size_t track, GstBuffer* whole, bool key, int64_t pts, int64_t dts)
{
	if (!feed.playing) {
		// A pipeline prepared before the stream had what describes it
		// gets it now.
		if (!feed.primed[track] && !feed.started && (key || !tracks[track].video)) {
			feed.primed[track] = true;
			gst_app_src_push_buffer(GST_APP_SRC(feed.sources[track]), stamped(whole, 0, 0, 0, 0));
		}
		return;
	}
	if (feed.waitingForKey && !key) {
		wish_key_frame_locked();
		return;
	}
	// Made before the feed's start (the other tracks may not have reached
	// it yet): left out, as the start's key frame is the first.
	if (feed.started && dts < feed.startMicros)
		return;
	if (feed.waitingForKey) {
		feed.waitingForKey = false;
		if (!feed.started) {
			// What described the stream was its first picture: the stream
			// goes on from there, and after a pause from the clock's time.
			const GstClockTime running =
				feed.resumed ? gst_element_get_current_running_time(feed.pipeline) : GST_CLOCK_TIME_NONE;
			feed.startMicros = dts;
			feed.startRunning = GST_CLOCK_TIME_IS_VALID(running) ? std::max(running, feed.endRunning) : feed.endRunning;
		}
		feed.started = true;
	}
	GstAppSrc* source = GST_APP_SRC(feed.sources[track]);
	if (gst_app_src_get_current_level_bytes(source) + gst_buffer_get_size(whole) > guint64(kMaxFeedBytes)) {
		feed.waitingForKey = true;
		return;
	}
	GstBuffer* buffer = stamped(whole, pts, dts, feed.startMicros, feed.startRunning);
	feed.endRunning = std::max(feed.endRunning, GST_BUFFER_PTS(buffer) + GST_MSECOND);
	if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK)
		feed.waitingForKey = true;
}

void ffRTSPServer::Core::keep_latest_locked(size_t track, GstBuffer* buffer)
{
	if (latest[track] != nullptr)
		gst_buffer_unref(latest[track]);
	latest[track] = gst_buffer_ref(buffer);
}

// A source wants its first packet (the pipeline prepares, for the first
// DESCRIBE): it gets the latest key frame of the stream, or the latest
// packet of another track, so that the stream is described at once
// without asking the encoders for anything. On a streaming thread of the
// pipeline.
void ffRTSPServer::Core::source_needs_data(GstAppSrc* source, unsigned, void* opaque)
{
	Core* self = on_streaming_thread(opaque);
	std::lock_guard<std::mutex> hold(self->lock);
	for (Feed& feed : self->feeds) {
		const auto found = std::find(feed.sources.begin(), feed.sources.end(), GST_ELEMENT(source));
		if (found == feed.sources.end())
			continue;
		const size_t track = size_t(found - feed.sources.begin());
		GstBuffer* first = self->latest[track];
		if (first == nullptr)
			return;  // nothing to describe with yet: Push primes it
		// The source asks whenever its queue runs empty: once is enough.
		g_signal_handlers_disconnect_by_func(source, reinterpret_cast<void*>(&Core::source_needs_data), self);
		if (feed.primed[track] || feed.started)
			return;
		feed.primed[track] = true;
		gst_app_src_push_buffer(source, stamped(first, 0, 0, 0, 0));
		return;
	}
}

// Asks the encoders for a key frame: at most one a second.
void ffRTSPServer::Core::wish_key_frame_locked()
{
	const Clock::time_point now = Clock::now();
	if (now - lastWish < kKeyFrameWishSpacing)
		return;
	lastWish = now;
	keyFrameWanted = true;
}
