#include "ffRTSPServer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ffEncoder.h"
#include "ffNetErrors.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr int64_t kMaxPlayerBytes = 8 * 1024 * 1024;  // some seconds of the program per player
constexpr char kAnyAddress[] = "0.0.0.0";
// A player's pipeline takes a few descriptors (its sockets, the wake-ups
// of its threads); the rest of the program keeps the others.
constexpr long kSpareDescriptors = 64;
constexpr auto kKeyFrameWishSpacing = std::chrono::seconds(1);
constexpr unsigned kLateCheckMillis = 250;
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

// The elements a player's pipeline is made of, and the package each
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

GstRTSPFilterResult keep_reference(GstRTSPServer*, GstRTSPClient*, gpointer)
{
	return GST_RTSP_FILTER_REF;
}

GstRTSPFilterResult keep_session(GstRTSPClient*, GstRTSPSession*, gpointer)
{
	return GST_RTSP_FILTER_REF;
}

gboolean quit_loop(gpointer loop)
{
	g_main_loop_quit(static_cast<GMainLoop*>(loop));
	return G_SOURCE_REMOVE;
}

}  // namespace

int32_t ffRTSPServer::Create(int32_t port, const std::string& path, const std::vector<ffEncoder*>& encoders,
	const ffServerLimits& limits, std::unique_ptr<ffRTSPServer>* out, ffServerFailure* failure)
{
	out->reset();
	if (encoders.empty() || port <= 0 || port > 65535 || limits.viewers <= 0 || limits.viewersPerAddress <= 0 ||
		limits.playWaitMillis <= 0)
		return zerr_bad_argument;
	if (!gstreamer_ready())
		return fferr_net_built_in_server;
	std::unique_ptr<ffRTSPServer> self(new ffRTSPServer);
	self->fLimits = limits;
	for (const ffEncoder* encoder : encoders) {
		if (int32_t err = self->add_track(*encoder); err < 0)
			return err;
	}
	bool complete = true;
	for (const Needed& needed : kNeededElements)
		complete = element_exists(needed.element, needed.package, failure) && complete;
	for (const Track& track : self->fTracks)
		complete = element_exists(payloader_of(track.codec), "gstreamer1.0-plugins-good", failure) && complete;
	if (!complete)
		return fferr_net_built_in_server;
	if (int32_t err = self->listen(port, path, failure); err < 0)
		return err;
	*out = std::move(self);
	return 0;
}

int32_t ffRTSPServer::add_track(const ffEncoder& encoder)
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
	if (track.video && !fHasVideo)
		fLeadTrack = fTracks.size();
	fHasVideo = fHasVideo || track.video;
	fTracks.push_back(std::move(track));
	fLatest.push_back(nullptr);
	return 0;
}

std::string ffRTSPServer::launch_line() const
{
	std::string line = "(";
	for (size_t i = 0; i < fTracks.size(); i++) {
		line += " appsrc name=src" + std::to_string(i) + " is-live=true format=time do-timestamp=false ! " +
			payloader_of(fTracks[i].codec) + payloader_options(fTracks[i].codec) + " name=pay" + std::to_string(i) +
			" pt=" + std::to_string(96 + i);
	}
	return line + " )";
}

int32_t ffRTSPServer::listen(int32_t port, const std::string& path, ffServerFailure* failure)
{
	fPublished.store(true, std::memory_order_release);
	fContext = g_main_context_new();
	fLoop = g_main_loop_new(fContext, FALSE);
	fServer = gst_rtsp_server_new();
	gst_rtsp_server_set_address(fServer, kAnyAddress);
	gst_rtsp_server_set_service(fServer, std::to_string(port).c_str());
	// Connections beyond the limits are answered 503 rather than left to
	// the kernel's dropping of connection requests.
	gst_rtsp_server_set_backlog(fServer, kBacklog);
	// Players are answered on the server's own thread, which also makes
	// their RTP sockets: in the network the server was started in.
	GstRTSPThreadPool* threads = gst_rtsp_server_get_thread_pool(fServer);
	gst_rtsp_thread_pool_set_max_threads(threads, 0);
	g_object_unref(threads);
	GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
	gst_rtsp_media_factory_set_launch(factory, launch_line().c_str());
	gst_rtsp_media_factory_set_shared(factory, FALSE);  // a pipeline per player
	g_signal_connect(factory, "media-configure", G_CALLBACK(&ffRTSPServer::media_configured), this);
	GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(fServer);
	gst_rtsp_mount_points_add_factory(mounts, path.c_str(), factory);  // takes factory
	g_object_unref(mounts);
	g_signal_connect(fServer, "client-connected", G_CALLBACK(&ffRTSPServer::client_connected), this);
	// The listening socket is made here: a port in use fails at once.
	GError* error = nullptr;
	GSource* source = gst_rtsp_server_create_source(fServer, nullptr, &error);
	if (source == nullptr) {
		const int32_t err = listen_failure(error, port, failure);
		g_clear_error(&error);
		return err;
	}
	fSourceID = g_source_attach(source, fContext);
	g_source_unref(source);
	GSource* timer = g_timeout_source_new(kLateCheckMillis);
	g_source_set_callback(timer, &ffRTSPServer::close_late_viewers, this, nullptr);
	fTimerID = g_source_attach(timer, fContext);
	g_source_unref(timer);
	fThread = std::thread([loop = fLoop] { g_main_loop_run(loop); });
	return 0;
}

// A connection is accepted: it gets the time to play. On the loop thread,
// as everything the connections ask.
void ffRTSPServer::client_connected(GstRTSPServer*, GstRTSPClient* client, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	Viewer viewer;
	const char* address = gst_rtsp_connection_get_ip(gst_rtsp_client_get_connection(client));
	viewer.address = address != nullptr ? address : "";
	viewer.deadline = Clock::now() + std::chrono::milliseconds(self->fLimits.playWaitMillis);
	self->fViewers[client] = viewer;
	g_signal_connect(client, "pre-describe-request", G_CALLBACK(&ffRTSPServer::admit), self);
	g_signal_connect(client, "pre-setup-request", G_CALLBACK(&ffRTSPServer::admit), self);
	g_signal_connect(client, "pre-play-request", G_CALLBACK(&ffRTSPServer::playing), self);
	g_signal_connect(client, "pre-teardown-request", G_CALLBACK(&ffRTSPServer::torn_down), self);
	g_signal_connect(client, "closed", G_CALLBACK(&ffRTSPServer::client_closed), self);
}

// A DESCRIBE or SETUP, which makes a player's pipeline: a connection gets
// one while the limits and the descriptors allow, and from then on has
// the time to play.
int ffRTSPServer::admit(GstRTSPClient* client, GstRTSPContext*, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	const auto found = self->fViewers.find(client);
	if (found == self->fViewers.end())
		return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	Viewer& viewer = found->second;
	if (!viewer.admitted) {
		int32_t all = 0;
		int32_t fromAddress = 0;
		for (const auto& [other, each] : self->fViewers) {
			all += each.admitted ? 1 : 0;
			fromAddress += each.admitted && each.address == viewer.address ? 1 : 0;
		}
		all = std::max(all, self->PlayerCount());
		if (all >= self->fLimits.viewers || fromAddress >= self->fLimits.viewersPerAddress)
			return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	}
	if (!self->descriptors_left()) {
		zTrace::Default()->TraceNote("the built-in server refused a player: too few descriptors left");
		return GST_RTSP_STS_SERVICE_UNAVAILABLE;
	}
	viewer.admitted = true;
	if (!viewer.playing)
		viewer.deadline = Clock::now() + std::chrono::milliseconds(self->fLimits.playWaitMillis);
	return GST_RTSP_STS_OK;
}

int ffRTSPServer::playing(GstRTSPClient* client, GstRTSPContext*, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	if (const auto found = self->fViewers.find(client); found != self->fViewers.end())
		found->second.playing = true;
	return GST_RTSP_STS_OK;
}

// A connection that ends its stream and stays open gets the time to play
// again, as a new one: it holds its place no longer than that.
int ffRTSPServer::torn_down(GstRTSPClient* client, GstRTSPContext*, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	if (const auto found = self->fViewers.find(client); found != self->fViewers.end()) {
		found->second.playing = false;
		found->second.deadline = Clock::now() + std::chrono::milliseconds(self->fLimits.playWaitMillis);
	}
	return GST_RTSP_STS_OK;
}

void ffRTSPServer::client_closed(GstRTSPClient* client, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	g_signal_handlers_disconnect_by_data(client, self);
	self->fViewers.erase(client);
}

// Closes each connection that has not played in its time, with its
// sessions: their pipelines are released.
int ffRTSPServer::close_late_viewers(void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	const Clock::time_point now = Clock::now();
	std::vector<GstRTSPClient*> late;
	for (const auto& [client, viewer] : self->fViewers) {
		if (!viewer.playing && now >= viewer.deadline)
			late.push_back(client);
	}
	GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(self->fServer);
	for (GstRTSPClient* client : late) {
		g_object_ref(client);
		GList* sessions = gst_rtsp_client_session_filter(client, &keep_session, nullptr);
		for (GList* each = sessions; each != nullptr; each = each->next)
			gst_rtsp_session_pool_remove(pool, GST_RTSP_SESSION(each->data));
		g_list_free_full(sessions, g_object_unref);
		gst_rtsp_client_close(client);
		self->fViewers.erase(client);
		g_signal_handlers_disconnect_by_data(client, self);
		g_object_unref(client);
	}
	g_object_unref(pool);
	return G_SOURCE_CONTINUE;
}

bool ffRTSPServer::descriptors_left() const
{
	rlimit limit{};
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return true;
	const long open = open_descriptors();
	return open >= 0 && long(limit.rlim_cur) - open > kSpareDescriptors;
}

ffRTSPServer::~ffRTSPServer()
{
	// The loop ends first: no player is made or answered while they close.
	// The quit goes through the loop's own context: a quit called before
	// the thread entered the loop would be lost, and the join would wait
	// for ever.
	if (fThread.joinable()) {
		GSource* quit = g_idle_source_new();
		g_source_set_callback(quit, &quit_loop, fLoop, nullptr);
		g_source_attach(quit, fContext);
		g_source_unref(quit);
		fThread.join();
	}
	if (fTimerID != 0) {
		if (GSource* timer = g_main_context_find_source_by_id(fContext, fTimerID))
			g_source_destroy(timer);
	}
	if (fSourceID != 0) {
		if (GSource* source = g_main_context_find_source_by_id(fContext, fSourceID))
			g_source_destroy(source);
		GList* clients = gst_rtsp_server_client_filter(fServer, &keep_reference, nullptr);
		for (GList* each = clients; each != nullptr; each = each->next) {
			g_signal_handlers_disconnect_by_data(each->data, this);
			gst_rtsp_client_close(GST_RTSP_CLIENT(each->data));
		}
		g_list_free_full(clients, g_object_unref);
		fViewers.clear();
		GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(fServer);
		GList* sessions = gst_rtsp_session_pool_filter(pool, nullptr, nullptr);
		for (GList* each = sessions; each != nullptr; each = each->next)
			gst_rtsp_session_pool_remove(pool, GST_RTSP_SESSION(each->data));
		g_list_free_full(sessions, g_object_unref);
		g_object_unref(pool);
	}
	std::vector<Player> players;
	{
		std::lock_guard<std::mutex> hold(fLock);
		players.swap(fPlayers);
	}
	// A player whose session outlived its connection stops sending here.
	for (Player& player : players) {
		g_signal_handlers_disconnect_by_data(player.media, this);
		gst_rtsp_media_unprepare(player.media);
		release(player);
	}
	for (GstBuffer* latest : fLatest) {
		if (latest != nullptr)
			gst_buffer_unref(latest);
	}
	if (fContext != nullptr) {
		while (g_main_context_iteration(fContext, FALSE)) {
		}
	}
	if (fServer != nullptr)
		g_object_unref(fServer);
	if (fLoop != nullptr)
		g_main_loop_unref(fLoop);
	if (fContext != nullptr)
		g_main_context_unref(fContext);
}

void ffRTSPServer::release(Player& player)
{
	g_signal_handlers_disconnect_by_data(player.media, this);
	for (GstElement* source : player.sources) {
		g_signal_handlers_disconnect_by_data(source, this);
		gst_object_unref(source);
	}
	g_object_unref(player.media);
}

// GStreamer hands the server to its streaming threads through GLib, whose
// synchronisation is its own: the flag set before the server listened
// orders everything made before then (the lock among it) before what a
// streaming thread does with it.
ffRTSPServer* ffRTSPServer::on_streaming_thread(void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	(void)self->fPublished.load(std::memory_order_acquire);
	return self;
}

// A player's pipeline is made (a DESCRIBE): its sources wait for the next
// key frame. On the server's loop thread.
void ffRTSPServer::media_configured(GstRTSPMediaFactory*, GstRTSPMedia* media, void* opaque)
{
	auto* self = static_cast<ffRTSPServer*>(opaque);
	GstElement* pipeline = gst_rtsp_media_get_element(media);
	Player player{GST_RTSP_MEDIA(g_object_ref(media)), {}};
	for (size_t i = 0; i < self->fTracks.size(); i++) {
		GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), ("src" + std::to_string(i)).c_str());
		if (source == nullptr)
			continue;
		GstCaps* caps = gst_caps_from_string(self->fTracks[i].caps.c_str());
		gst_app_src_set_caps(GST_APP_SRC(source), caps);
		gst_caps_unref(caps);
		gst_app_src_set_max_bytes(GST_APP_SRC(source), guint64(kMaxPlayerBytes));
		g_signal_connect(source, "need-data", G_CALLBACK(&ffRTSPServer::source_needs_data), self);
		player.sources.push_back(source);
	}
	gst_object_unref(pipeline);
	if (player.sources.size() != self->fTracks.size()) {
		self->release(player);
		return;
	}
	g_signal_connect(media, "unprepared", G_CALLBACK(&ffRTSPServer::media_unprepared), self);
	g_signal_connect(media, "target-state", G_CALLBACK(&ffRTSPServer::media_target_state), self);
	std::lock_guard<std::mutex> hold(self->fLock);
	self->fPlayers.push_back(std::move(player));
}

// A PLAY or a PAUSE of the player: only a playing player asks for key
// frames.
void ffRTSPServer::media_target_state(GstRTSPMedia* media, int state, void* opaque)
{
	ffRTSPServer* self = on_streaming_thread(opaque);
	std::lock_guard<std::mutex> hold(self->fLock);
	for (Player& player : self->fPlayers) {
		if (player.media == media)
			player.playing = state == GST_STATE_PLAYING;
	}
}

void ffRTSPServer::media_unprepared(GstRTSPMedia* media, void* self)
{
	on_streaming_thread(self)->forget(media);
}

void ffRTSPServer::forget(GstRTSPMedia* media)
{
	Player gone{nullptr, {}};
	{
		std::lock_guard<std::mutex> hold(fLock);
		const auto found = std::find_if(fPlayers.begin(), fPlayers.end(),
			[&](const Player& each) { return each.media == media; });
		if (found == fPlayers.end())
			return;
		gone = std::move(*found);
		fPlayers.erase(found);
	}
	release(gone);
}

int32_t ffRTSPServer::PlayerCount()
{
	std::lock_guard<std::mutex> hold(fLock);
	return int32_t(fPlayers.size());
}

namespace {

// The packet's bytes with the time stamps counted from start.
GstBuffer* stamped(GstBuffer* whole, int64_t pts, int64_t dts, int64_t start)
{
	GstBuffer* buffer = gst_buffer_copy(whole);  // shares the bytes
	GST_BUFFER_PTS(buffer) = GstClockTime(std::max<int64_t>(pts - start, 0)) * GST_USECOND;
	GST_BUFFER_DTS(buffer) = GstClockTime(std::max<int64_t>(dts - start, 0)) * GST_USECOND;
	return buffer;
}

}  // namespace

void ffRTSPServer::Push(int32_t track, const AVPacket* packet, AVRational timeBase)
{
	if (track < 0 || size_t(track) >= fTracks.size())
		return;
	const Track& from = fTracks[size_t(track)];
	const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && (from.video || !fHasVideo);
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
	std::lock_guard<std::mutex> hold(fLock);
	fNowMicros = std::max(fNowMicros, dts);
	if (key || !from.video)
		keep_latest_locked(size_t(track), whole);
	for (Player& player : fPlayers) {
		GstAppSrc* source = GST_APP_SRC(player.sources[size_t(track)]);
		if (player.waitingForKey && !key) {
			wish_key_frame_locked(player);
			continue;
		}
		// Made before the player's time 0 (its first packets were the
		// latest of the tracks, as of a moment the other tracks may not
		// have reached yet): a key frame among them does not end the wait.
		if (player.started && dts < player.startMicros)
			continue;
		if (player.waitingForKey) {
			player.waitingForKey = false;
			if (!player.started)
				player.startMicros = dts;
			player.started = true;
		}
		if (gst_app_src_get_current_level_bytes(source) + guint64(packet->size) > guint64(kMaxPlayerBytes)) {
			// This player stalls: it starts again at a key frame once its
			// queue has drained.
			player.waitingForKey = true;
			continue;
		}
		// A pipeline that is not running yet refuses the buffer: its player
		// starts at a later key frame, asked for once it plays.
		if (gst_app_src_push_buffer(source, stamped(whole, pts, dts, player.startMicros)) != GST_FLOW_OK) {
			player.waitingForKey = true;
			wish_key_frame_locked(player);
		}
	}
	gst_buffer_unref(whole);
}

void ffRTSPServer::keep_latest_locked(size_t track, GstBuffer* buffer)
{
	if (fLatest[track] != nullptr)
		gst_buffer_unref(fLatest[track]);
	fLatest[track] = gst_buffer_ref(buffer);
}

// A player's source wants its first packet (the pipeline runs, for a
// DESCRIBE or a PLAY): it gets the latest key frame of the stream, and the
// latest packet of each other track, as the player's time 0 (the
// output's time now), so that it describes the stream at once without
// asking the encoders for anything; the player then waits for the next
// key frame. On a streaming thread of the player's pipeline.
void ffRTSPServer::source_needs_data(GstAppSrc* source, unsigned, void* opaque)
{
	ffRTSPServer* self = on_streaming_thread(opaque);
	std::lock_guard<std::mutex> hold(self->fLock);
	for (Player& player : self->fPlayers) {
		const auto found = std::find(player.sources.begin(), player.sources.end(), GST_ELEMENT(source));
		if (found == player.sources.end())
			continue;
		const size_t track = size_t(found - player.sources.begin());
		GstBuffer* latest = self->fLatest[track];
		if (player.waitingForKey && (latest == nullptr || (!player.started && self->fLatest[self->fLeadTrack] == nullptr)))
			return;  // nothing to start with yet: the next call may have it
		// The source asks whenever its queue runs empty: once is enough.
		g_signal_handlers_disconnect_by_func(source, reinterpret_cast<void*>(&ffRTSPServer::source_needs_data), self);
		if (!player.waitingForKey)
			return;
		if (!player.started)
			player.startMicros = self->fNowMicros;
		player.started = true;
		gst_app_src_push_buffer(source, stamped(latest, player.startMicros, player.startMicros, player.startMicros));
		return;
	}
}

// A player that waits for a key frame asks the encoders for one when it
// plays and its queue has room: a player that only described the stream,
// paused or still drains a backlog asks nothing. At most one a second.
void ffRTSPServer::wish_key_frame_locked(const Player& player)
{
	if (!player.playing)
		return;
	for (GstElement* source : player.sources) {
		if (gst_app_src_get_current_level_bytes(GST_APP_SRC(source)) >= guint64(kMaxPlayerBytes / 2))
			return;
	}
	const Clock::time_point now = Clock::now();
	if (now - fLastWish < kKeyFrameWishSpacing)
		return;
	fLastWish = now;
	fKeyFrameWanted = true;
}
