#include "ffRTSPServer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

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

// The payloader of a codec's RTP packets, with its options.
const char* payloader_of(AVCodecID codec)
{
	switch (codec) {
	case AV_CODEC_ID_H264:
		return "rtph264pay config-interval=-1 aggregate-mode=zero-latency";
	case AV_CODEC_ID_HEVC:
		return "rtph265pay config-interval=-1 aggregate-mode=zero-latency";
	case AV_CODEC_ID_MPEG4:
		return "rtpmp4vpay config-interval=-1";
	case AV_CODEC_ID_AAC:
		return "rtpmp4gpay";
	default:
		return nullptr;
	}
}

GstRTSPFilterResult keep_reference(GstRTSPServer*, GstRTSPClient*, gpointer)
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
	std::unique_ptr<ffRTSPServer>* out)
{
	out->reset();
	if (encoders.empty() || port <= 0 || port > 65535)
		return zerr_bad_argument;
	if (!gstreamer_ready())
		return fferr_net_built_in_server;
	std::unique_ptr<ffRTSPServer> self(new ffRTSPServer);
	for (const ffEncoder* encoder : encoders) {
		if (int32_t err = self->add_track(*encoder); err < 0)
			return err;
	}
	if (int32_t err = self->listen(port, path); err < 0)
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
	fHasVideo = fHasVideo || track.video;
	fTracks.push_back(std::move(track));
	return 0;
}

std::string ffRTSPServer::launch_line() const
{
	std::string line = "(";
	for (size_t i = 0; i < fTracks.size(); i++) {
		line += " appsrc name=src" + std::to_string(i) + " is-live=true format=time do-timestamp=false ! " +
			payloader_of(fTracks[i].codec) + " name=pay" + std::to_string(i) + " pt=" + std::to_string(96 + i);
	}
	return line + " )";
}

int32_t ffRTSPServer::listen(int32_t port, const std::string& path)
{
	fContext = g_main_context_new();
	fLoop = g_main_loop_new(fContext, FALSE);
	fServer = gst_rtsp_server_new();
	gst_rtsp_server_set_address(fServer, kAnyAddress);
	gst_rtsp_server_set_service(fServer, std::to_string(port).c_str());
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
	// The listening socket is made here: a port in use fails at once.
	fSourceID = gst_rtsp_server_attach(fServer, fContext);
	if (fSourceID == 0)
		return fferr_net_server_port;
	fThread = std::thread([loop = fLoop] { g_main_loop_run(loop); });
	return 0;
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
	if (fSourceID != 0) {
		if (GSource* source = g_main_context_find_source_by_id(fContext, fSourceID))
			g_source_destroy(source);
		GList* clients = gst_rtsp_server_client_filter(fServer, &keep_reference, nullptr);
		for (GList* each = clients; each != nullptr; each = each->next)
			gst_rtsp_client_close(GST_RTSP_CLIENT(each->data));
		g_list_free_full(clients, g_object_unref);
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
	for (GstElement* source : player.sources)
		gst_object_unref(source);
	g_object_unref(player.media);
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
		player.sources.push_back(source);
	}
	gst_object_unref(pipeline);
	if (player.sources.size() != self->fTracks.size()) {
		release(player);
		return;
	}
	g_signal_connect(media, "unprepared", G_CALLBACK(&ffRTSPServer::media_unprepared), self);
	std::lock_guard<std::mutex> hold(self->fLock);
	self->fPlayers.push_back(std::move(player));
	self->fKeyFrameWanted = true;
}

void ffRTSPServer::media_unprepared(GstRTSPMedia* media, void* self)
{
	static_cast<ffRTSPServer*>(self)->forget(media);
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
	g_signal_handlers_disconnect_by_data(media, this);
	release(gone);
}

int32_t ffRTSPServer::PlayerCount()
{
	std::lock_guard<std::mutex> hold(fLock);
	return int32_t(fPlayers.size());
}

void ffRTSPServer::Push(int32_t track, const AVPacket* packet, AVRational timeBase)
{
	if (track < 0 || size_t(track) >= fTracks.size())
		return;
	const Track& from = fTracks[size_t(track)];
	const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && (from.video || !fHasVideo);
	const AVRational micros{1, 1000000};
	const int64_t pts = av_rescale_q(packet->pts, timeBase, micros);
	const int64_t dts = packet->dts == AV_NOPTS_VALUE ? pts : av_rescale_q(packet->dts, timeBase, micros);
	const int64_t duration = packet->duration > 0 ? av_rescale_q(packet->duration, timeBase, micros) : 0;
	GstBuffer* whole = nullptr;
	std::lock_guard<std::mutex> hold(fLock);
	for (Player& player : fPlayers) {
		if (player.waitingForKey && !key)
			continue;
		if (player.waitingForKey) {
			player.waitingForKey = false;
			player.startMicros = dts;
		}
		GstAppSrc* source = GST_APP_SRC(player.sources[size_t(track)]);
		if (dts < player.startMicros)
			continue;  // made before the player's first key frame
		if (gst_app_src_get_current_level_bytes(source) + guint64(packet->size) > guint64(kMaxPlayerBytes)) {
			player.waitingForKey = true;  // this player stalls: it starts again at a key frame
			fKeyFrameWanted = true;
			continue;
		}
		if (whole == nullptr) {
			const bool header = key && !from.header.empty();
			const size_t headerSize = header ? from.header.size() : 0;
			whole = gst_buffer_new_allocate(nullptr, headerSize + size_t(packet->size), nullptr);
			if (header)
				gst_buffer_fill(whole, 0, from.header.data(), headerSize);
			gst_buffer_fill(whole, headerSize, packet->data, size_t(packet->size));
		}
		GstBuffer* buffer = gst_buffer_copy(whole);  // shares the bytes
		GST_BUFFER_PTS(buffer) = GstClockTime(pts - player.startMicros) * GST_USECOND;
		GST_BUFFER_DTS(buffer) = GstClockTime(dts - player.startMicros) * GST_USECOND;
		if (duration > 0)
			GST_BUFFER_DURATION(buffer) = GstClockTime(duration) * GST_USECOND;
		if (!key)
			GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
		// A pipeline that is not running yet refuses the buffer: its player
		// starts at a later key frame.
		if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK)
			player.waitingForKey = true;
	}
	if (whole != nullptr)
		gst_buffer_unref(whole);
}
