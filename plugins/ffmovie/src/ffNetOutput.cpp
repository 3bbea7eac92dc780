#include "ffNetOutput.h"

#include <netdb.h>
#include <strings.h>

#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ffEncoder.h"
#include "ffLog.h"
#include "ffNetErrors.h"
#include "ffRTSPServer.h"
#include "mgDestination.h"
#include "mgQTUtils.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

namespace {

constexpr int32_t kDefaultConnectMillis = 10000;
constexpr size_t kMaxQueuedPackets = 600;          // some seconds of video and audio
constexpr int64_t kMaxQueuedBytes = 32 * 1024 * 1024;
constexpr int32_t kServiceTransport = 7;           // the service's own publishing

// base + "/" + location, one slash between them.
std::string join(const char* base, const char* location)
{
	std::string url = base != nullptr ? base : "";
	if (location == nullptr || location[0] == '\0')
		return url;
	while (!url.empty() && url.back() == '/')
		url.pop_back();
	while (*location == '/')
		location++;
	return url + "/" + location;
}

// An announce's server as the destination editor takes it: a host (with
// its port) or a whole rtsp:// address.
std::string announce_server(const char* url)
{
	const std::string server = url != nullptr ? url : "";
	return server.find("://") == std::string::npos ? "rtsp://" + server : server;
}

// The URL with the output's user name and password, percent-encoded. The
// text lives only in memory: FFmpeg's log lines lose it on their way out.
std::string with_user(const std::string& url, const moOutputAccessor& output)
{
	const size_t scheme = url.find("://");
	const std::string user = ffUserInfo(output.Username(), output.Password());
	if (scheme == std::string::npos || user.empty())
		return url;
	return url.substr(0, scheme + 3) + user + url.substr(scheme + 3);
}

bool host_exists(const char* host)
{
	if (host == nullptr || host[0] == '\0')
		return false;
	addrinfo hints{};
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	if (getaddrinfo(host, nullptr, &hints, &found) != 0)
		return false;
	freeaddrinfo(found);
	return true;
}

// The host part of url, whose name must resolve: 0 or fferr_net_host_not_found.
int32_t check_url_host(const std::string& url)
{
	char host[256] = {};
	int port = -1;
	av_url_split(nullptr, 0, nullptr, 0, host, sizeof host, &port, nullptr, 0, url.c_str());
	return host_exists(host) ? 0 : fferr_net_host_not_found;
}

}  // namespace

ffConnectLimit::ffConnectLimit(int32_t millis)
	: fDeadline(std::chrono::steady_clock::now() +
		  std::chrono::milliseconds(millis > 0 ? millis : kDefaultConnectMillis))
{
}

bool ffConnectLimit::Over() const
{
	return fCancelled || std::chrono::steady_clock::now() >= fDeadline;
}

int32_t ffNetKindOf(const moOutputAccessor& output, ffNetKind* kind)
{
	if (output.OutputType() != kMoOutputNetworkStream)
		return zerr_bad_argument;
	const int32_t transport = output.StreamingTransport();
	if (transport == kServiceTransport)
		return zerr_not_implemented;
	if (transport == kMoTransportBuiltInServer) {
		*kind = ffNetKind::kServer;
		return 0;
	}
	const char* url = output.URL();
	if (url != nullptr && strncasecmp(url, "rtmp://", 7) == 0) {
		*kind = ffNetKind::kRTMP;
		return 0;
	}
	switch (transport) {
	case kMoTransportAnnounce:
	case kMoTransportAnnounceTCP:
		*kind = ffNetKind::kAnnounce;
		return 0;
	case kMoTransportUnicast:
	case kMoTransportMulticast:
		*kind = ffNetKind::kRTP;
		return 0;
	default:
		return zerr_bad_argument;
	}
}

ffNetOutput::ffNetOutput(ffConnectLimit& limit) : fLimit(&limit)
{
}

ffNetOutput::~ffNetOutput()
{
	Stop();
	// Ending a stream writes to the network too: bounded like the stop.
	ffConnectLimit limit(fStopMillis);
	fLimit = &limit;
	for (Muxer& muxer : fMuxers) {
		if (muxer.started)
			av_write_trailer(muxer.context);
		if (!(muxer.context->oformat->flags & AVFMT_NOFILE))
			avio_closep(&muxer.context->pb);
		avformat_free_context(muxer.context);
	}
	for (Entry& entry : fQueue)
		av_packet_free(&entry.packet);
}

int ffNetOutput::interrupted(void* opaque)
{
	auto* self = static_cast<ffNetOutput*>(opaque);
	if (self->fAbort)
		return 1;
	return self->fLimit != nullptr && self->fLimit->Over() ? 1 : 0;
}

int32_t ffNetOutput::Connect(const moOutputAccessor& output, const std::vector<ffEncoder*>& encoders,
	ffConnectLimit& limit, zRecord& result, std::unique_ptr<ffNetOutput>* out)
{
	out->reset();
	ffNetKind kind;
	if (int32_t err = ffNetKindOf(output, &kind); err < 0)
		return err;
	if (encoders.empty())
		return zerr_bad_state;
	std::unique_ptr<ffNetOutput> self(new ffNetOutput(limit));
	if (output.MilliTimeout() > 0)
		self->fStopMillis = output.MilliTimeout();
	for (const ffEncoder* encoder : encoders) {
		self->fTracks.push_back(Track{encoder->Context()->time_base, encoder->IsVideo(), 0, 0});
		self->fHasVideo = self->fHasVideo || encoder->IsVideo();
	}
	self->fDropped.assign(encoders.size(), 0);
	int32_t err = 0;
	if (kind == ffNetKind::kServer) {
		ffServerLimits limits;
		limits.viewers = output.ServerViewers();
		limits.viewersPerAddress = output.ServerViewersPerAddress();
		limits.playWaitMillis = output.ServerPlayWait();
		ffServerFailure failure;
		err = ffRTSPServer::Create(kMgBuiltInServerPort, mgBuiltInServerPath(output.LocationOnServer()), encoders,
			limits, &self->fServer, &failure);
		if (failure.notPermitted)
			result.SetBool(kResultServerNotPermitted, true);
		if (!failure.element.empty()) {
			result.SetCString(kResultServerElement, failure.element.c_str());
			result.SetCString(kResultServerPackage, failure.package.c_str());
		}
	} else if (kind == ffNetKind::kRTP) {
		const bool multicast = output.StreamingTransport() == kMoTransportMulticast;
		zString unicastHost;
		output.GetHostname(unicastHost);
		for (size_t i = 0; i < encoders.size() && err == 0; i++) {
			const bool video = encoders[i]->IsVideo();
			const char* host = multicast ? (video ? output.MulticastVideoAddress() : output.MulticastAudioAddress())
			                             : unicastHost.String();
			if (!host_exists(host)) {
				err = fferr_net_host_not_found;
				break;
			}
			std::string url = "rtp://" + std::string(host) + ":" +
				std::to_string(video ? output.VideoDataPort() : output.AudioDataPort());
			if (multicast)
				url += "?ttl=" + std::to_string(output.MulticastTTL());
			err = self->open_muxer("rtp", url, encoders, i, 1, *output.Record(), true, nullptr);
		}
	} else {
		const std::string server = kind == ffNetKind::kAnnounce ? announce_server(output.URL()) : output.URL();
		const std::string url = with_user(join(server.c_str(), output.LocationOnServer()), output);
		err = check_url_host(url);
		if (err == 0 && kind == ffNetKind::kRTMP) {
			err = self->open_muxer("flv", url, encoders, 0, encoders.size(), *output.Record(), true, nullptr);
		} else if (err == 0) {
			const bool tcp = output.StreamingTransport() == kMoTransportAnnounceTCP;
			ffStatusCatcher status;
			err = self->open_muxer("rtsp", url, encoders, 0, encoders.size(), *output.Record(), false,
				tcp ? "tcp" : "udp");
			if (status.Code() != 0) {
				result.SetInt32("rtsp:error_code", status.Code());
				result.SetCString("rtsp:error_message", status.Message().c_str());
			}
		}
	}
	if (err == 0 && kind != ffNetKind::kRTMP && kind != ffNetKind::kServer)
		err = self->make_sdp();
	// FFmpeg reports a wait it gave up on in several ways (a short reply, an
	// exit): a connect cut short by its limit is a time-out.
	if (err < 0 && limit.Over())
		err = fferr_net_timed_out;
	self->fLimit = nullptr;
	if (err < 0)
		return err;
	*out = std::move(self);
	return 0;
}

// A muxer of the format for encoders first .. first + count - 1, its
// header written: ownIO opens the URL for it, else the muxer connects on
// its own (RTSP over transport).
int32_t ffNetOutput::open_muxer(const char* format, const std::string& url, const std::vector<ffEncoder*>& encoders,
	size_t first, size_t count, const zRecord& output, bool ownIO, const char* transport)
{
	AVFormatContext* context = nullptr;
	if (int err = avformat_alloc_output_context2(&context, nullptr, format, url.c_str()); err < 0)
		return fferr_packetizer;
	fMuxers.push_back(Muxer{context, false});
	const int32_t muxer = int32_t(fMuxers.size() - 1);
	context->interrupt_callback = AVIOInterruptCB{&ffNetOutput::interrupted, this};
	for (size_t i = first; i < first + count; i++) {
		AVStream* stream = avformat_new_stream(context, nullptr);
		if (stream == nullptr)
			return zerr_no_memory;
		avcodec_parameters_from_context(stream->codecpar, encoders[i]->Context());
		stream->time_base = encoders[i]->Context()->time_base;
		fTracks[i].muxer = muxer;
		fTracks[i].stream = stream->index;
	}
	mgQTUtils::SetMetaDataOnMovie(&context->metadata, output);
	if (ownIO) {
		AVDictionary* options = nullptr;
		av_dict_set(&options, "protocol_whitelist", "rtmp,tcp,rtp,udp", 0);
		const int err = avio_open2(&context->pb, url.c_str(), AVIO_FLAG_WRITE, &context->interrupt_callback, &options);
		av_dict_free(&options);
		if (err < 0)
			return ffOutputResult(err, true);
	}
	AVDictionary* options = nullptr;
	if (transport != nullptr)
		av_dict_set(&options, "rtsp_transport", transport, 0);
	if (std::strcmp(format, "flv") != 0)
		set_packetizer_options(std::strcmp(format, "rtp") == 0, encoders, first, count, &options);
	const int err = avformat_write_header(context, &options);
	av_dict_free(&options);
	if (err < 0)
		return err == AVERROR(EINVAL) || err == AVERROR_PATCHWELCOME ? fferr_packetizer : ffOutputResult(err, true);
	fMuxers.back().started = true;
	return 0;
}

// The packetizers the tracks' presets chose, and the smallest largest
// packet among them: an RTP muxer of one track takes them as its own
// options, an RTSP muxer passes them on to its RTP muxers.
void ffNetOutput::set_packetizer_options(bool rtp, const std::vector<ffEncoder*>& encoders, size_t first,
	size_t count, AVDictionary** options)
{
	std::string flags;
	int32_t packetSize = 0;
	for (size_t i = first; i < first + count; i++) {
		const std::string& own = encoders[i]->RTPFlags();
		if (!own.empty() && ("+" + flags + "+").find("+" + own + "+") == std::string::npos)
			flags += (flags.empty() ? "" : "+") + own;
		const int32_t size = encoders[i]->MaxPacketSize();
		if (size > 0 && (packetSize == 0 || size < packetSize))
			packetSize = size;
	}
	if (!flags.empty())
		av_dict_set(options, "rtpflags", flags.c_str(), 0);
	if (packetSize > 0)
		av_dict_set(options, rtp ? "packetsize" : "pkt_size", std::to_string(packetSize).c_str(), 0);
}

int32_t ffNetOutput::make_sdp()
{
	std::vector<AVFormatContext*> contexts;
	for (const Muxer& muxer : fMuxers)
		contexts.push_back(muxer.context);
	char text[16384];
	if (av_sdp_create(contexts.data(), int(contexts.size()), text, sizeof text) < 0)
		return fferr_packetizer;
	fSDP = text;
	return 0;
}

void ffNetOutput::Start()
{
	if (!fThread.joinable())
		fThread = std::thread([this] { run(); });
}

void ffNetOutput::Stop()
{
	if (!fThread.joinable())
		return;
	{
		std::unique_lock<std::mutex> hold(fLock);
		fStopping = true;
		fChanged.notify_all();
		// What is queued may go out within the limit; then sending is cut short.
		if (!fChanged.wait_for(hold, std::chrono::milliseconds(fStopMillis), [this] { return fQueue.empty(); }))
			fAbort = true;
	}
	fThread.join();
}

bool ffNetOutput::Queue(int32_t track, const AVPacket* packet)
{
	if (track < 0 || size_t(track) >= fTracks.size() || packet->pts == AV_NOPTS_VALUE || fFailure != 0)
		return false;
	std::lock_guard<std::mutex> hold(fLock);
	if (fStopping)
		return false;
	const Track& into = fTracks[size_t(track)];
	const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0 && (into.video || !fHasVideo);
	if (fWaitingForKey && !key) {
		count_drop_locked(track);
		return false;
	}
	fWaitingForKey = false;
	const int64_t time = av_rescale_q(packet->pts, into.timeBase, AV_TIME_BASE_Q);
	if (!fHaveOffset) {
		fOffset = time;
		fHaveOffset = true;
	}
	const int64_t shift = av_rescale_q(fOffset, AV_TIME_BASE_Q, into.timeBase);
	const int64_t dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts;
	if (packet->pts < shift || dts < shift) {
		count_drop_locked(track);  // made before the output started
		return false;
	}
	if (fQueue.size() >= kMaxQueuedPackets || fQueuedBytes + packet->size > kMaxQueuedBytes) {
		count_drop_locked(track);
		fWaitingForKey = true;
		return true;
	}
	AVPacket* copy = av_packet_clone(packet);
	if (copy == nullptr) {
		count_drop_locked(track);
		return false;
	}
	copy->pts -= shift;
	copy->dts = dts - shift;
	fQueuedBytes += copy->size;
	fQueue.push_back(Entry{copy, track});
	fChanged.notify_all();
	return fServer != nullptr && fServer->TakeKeyFrameWish();
}

int64_t ffNetOutput::PacketsDropped(int32_t track)
{
	std::lock_guard<std::mutex> hold(fLock);
	return track >= 0 && size_t(track) < fDropped.size() ? fDropped[size_t(track)] : 0;
}

void ffNetOutput::run()
{
	for (;;) {
		Entry entry{nullptr, 0};
		{
			std::unique_lock<std::mutex> hold(fLock);
			fChanged.wait(hold, [this] { return fStopping || !fQueue.empty(); });
			if (fQueue.empty())
				break;
			entry = fQueue.front();
			fQueue.pop_front();
			fQueuedBytes -= entry.packet->size;
		}
		if (fFailure == 0) {
			if (int32_t err = send(entry); err < 0) {
				fFailure = err;
				zTrace::Default()->TraceNote("network output stopped sending: %d", err);
			}
		}
		av_packet_free(&entry.packet);
		std::lock_guard<std::mutex> hold(fLock);
		fChanged.notify_all();
	}
}

int32_t ffNetOutput::send(Entry& entry)
{
	const Track& track = fTracks[size_t(entry.track)];
	if (fServer != nullptr) {
		fServer->Push(entry.track, entry.packet, track.timeBase);
		fBytesSent += entry.packet->size;
		return 0;
	}
	AVFormatContext* context = fMuxers[size_t(track.muxer)].context;
	AVPacket* packet = entry.packet;
	const int size = packet->size;
	packet->stream_index = track.stream;
	av_packet_rescale_ts(packet, track.timeBase, context->streams[track.stream]->time_base);
	const int err = av_interleaved_write_frame(context, packet);
	if (err < 0)
		return ffOutputResult(err, true) == fferr_net_connect_failed ? fferr_net_send_failed : ffOutputResult(err, true);
	fBytesSent += size;
	return 0;
}
