/*
 * Turns the packets an encoder makes back into pictures and hands them to a callback. Create
 * settles the picture format and opens the decoder, and Start launches the thread. Queue puts
 * packet references into a bounded queue, which run empties through show (decode) and hand_over
 * (convert and deliver). The queue and the two flags are shared under fLock; decoder, scaler and
 * picture buffer belong to the thread once it runs.
 */
#include "ffPreview.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "ffEncoder.h"
#include "ffFormat.h"
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "zErrors.h"

namespace {

constexpr size_t kPreviewMaxQueuedPackets = 16;  // about half a second of pictures
constexpr int32_t kStateAnnounce = 1;
constexpr int32_t kStateEncoding = 2;
constexpr int32_t kStateStopped = 3;

}  // namespace

// Any early return destroys the half-made preview. Its thread never started, so the destructor
// frees what exists without sending the stopped state.
int32_t ffPreview::Create(moXIEncodedPreviewCallback* callback, const ffEncoder& encoder, int32_t track,
	std::unique_ptr<ffPreview>* out)
{
	out->reset();
	const AVCodecContext* made = encoder.Context();
	std::unique_ptr<ffPreview> self(new ffPreview(callback, track));
	self->fTimeBase = made->time_base;
	moMediaRecord& format = self->fFormat;
	format.SetUInt32(kMoColourSpace, '2vuy');
	format.SetInt32(kMoWidth, made->width);
	format.SetInt32(kMoHeight, made->height);
	format.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(made->width, '2vuy', false));
	format.SetFloat(kMoFPS, float(av_q2d(made->framerate)));
	if (callback->AcceptsFormat(format) != 0)
		return zerr_unsupported_format;
	const AVCodec* codec = avcodec_find_decoder(made->codec_id);
	self->fDecoder = avcodec_alloc_context3(codec);
	if (codec == nullptr || self->fDecoder == nullptr)
		return zerr_unsupported_format;
	if (made->extradata_size > 0) {
		// FFmpeg's bitstream readers may read past the end of the data, so it needs zeroed padding
		// behind it. The decoder context owns this block and frees it.
		self->fDecoder->extradata = static_cast<uint8_t*>(av_mallocz(size_t(made->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
		if (self->fDecoder->extradata == nullptr)
			return zerr_no_memory;
		std::copy_n(made->extradata, made->extradata_size, self->fDecoder->extradata);
		self->fDecoder->extradata_size = made->extradata_size;
	}
	self->fDecoder->width = made->width;
	self->fDecoder->height = made->height;
	self->fDecoder->pix_fmt = made->pix_fmt;
	self->fDecoder->pkt_timebase = made->time_base;
	if (int err = avcodec_open2(self->fDecoder, codec, nullptr); err < 0)
		return ffResult(err);
	self->fPicture.resize(size_t(format.AsInt32(kMoBytesPerRow, 0)) * size_t(made->height));
	if (int32_t err = callback->SetState(kStateAnnounce, &format); err != 0)
		return err;
	*out = std::move(self);
	return 0;
}

ffPreview::ffPreview(moXIEncodedPreviewCallback* callback, int32_t track)
	: fCallback(xRef<moXIEncodedPreviewCallback>::Retain(callback)), fTrack(track), fFormat(kMoTypeVideo)
{
}

ffPreview::~ffPreview()
{
	// The lock must be released before the join, since run needs it to see fStopping. Decoder and
	// scaler are freed only after the join, when nothing uses them.
	if (fThread.joinable()) {
		{
			std::lock_guard<std::mutex> hold(fLock);
			fStopping = true;
			fChanged.notify_all();
		}
		fThread.join();
		fCallback->SetState(kStateStopped, nullptr);
	}
	for (AVPacket*& packet : fQueue)
		av_packet_free(&packet);
	avcodec_free_context(&fDecoder);
	sws_freeContext(fScaler);
}

void ffPreview::Start()
{
	if (fThread.joinable())
		return;
	// Sent before the thread exists, so the callback hears of this state before its first picture.
	fCallback->SetState(kStateEncoding, nullptr);
	fThread = std::thread([this] { run(); });
}

void ffPreview::Queue(int32_t track, const AVPacket* packet)
{
	if (track != fTrack)
		return;
	const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
	std::lock_guard<std::mutex> hold(fLock);
	// With 16 packets waiting, the next is dropped even if it is a key frame. Packets after it are
	// dropped too, until a key frame finds room, because they may refer to the lost picture.
	if (fQueue.size() >= kPreviewMaxQueuedPackets || (fWaitingForKey && !key)) {
		fWaitingForKey = true;
		return;
	}
	AVPacket* copy = av_packet_clone(packet);
	if (copy == nullptr) {
		fWaitingForKey = true;
		return;
	}
	fWaitingForKey = false;
	fQueue.push_back(copy);
	fChanged.notify_all();
}

void ffPreview::run()
{
	for (;;) {
		AVPacket* packet = nullptr;
		{
			std::unique_lock<std::mutex> hold(fLock);
			fChanged.wait(hold, [this] { return fStopping || !fQueue.empty(); });
			// Stopping wins over packets still queued; the destructor frees those.
			if (fStopping)
				return;
			packet = fQueue.front();
			fQueue.pop_front();
		}
		// Decoded outside the lock, so Queue need not wait for a picture to be decoded or shown.
		show(packet);
		av_packet_free(&packet);
	}
}

// A packet the decoder refuses loses the pictures up to the next key frame.
void ffPreview::show(AVPacket* packet)
{
	if (avcodec_send_packet(fDecoder, packet) < 0) {
		avcodec_flush_buffers(fDecoder);
		std::lock_guard<std::mutex> hold(fLock);
		fWaitingForKey = true;
		return;
	}
	AVFrame* picture = av_frame_alloc();
	if (picture == nullptr)
		return;
	// One packet may yield no picture or several, as decoders can hold pictures back to reorder
	// them.
	while (avcodec_receive_frame(fDecoder, picture) == 0) {
		hand_over(picture);
		av_frame_unref(picture);
	}
	av_frame_free(&picture);
}

// The tags are the picture's time in microseconds, low and high halves.
void ffPreview::hand_over(const AVFrame* picture)
{
	const int32_t width = fFormat.AsInt32(kMoWidth, 0);
	const int32_t height = fFormat.AsInt32(kMoHeight, 0);
	// fPicture and the announced format were fixed in Create, so a picture of another size is
	// skipped.
	if (picture->width != width || picture->height != height)
		return;
	// Reuses the scaler while the parameters stay the same, otherwise frees it and makes another,
	// so the result must replace fScaler.
	fScaler = sws_getCachedContext(fScaler, width, height, AVPixelFormat(picture->format), width, height,
		AV_PIX_FMT_UYVY422, SWS_BICUBIC, nullptr, nullptr, nullptr);
	if (fScaler == nullptr)
		return;
	zScalePicture source;
	source.format = picture->format;
	source.width = width;
	source.height = height;
	std::copy_n(picture->data, 4, source.planes);
	std::copy_n(picture->linesize, 4, source.strides);
	zScaleTarget target;
	target.format = AV_PIX_FMT_UYVY422;
	target.width = width;
	target.height = height;
	target.planes[0] = fPicture.data();
	target.strides[0] = fFormat.AsInt32(kMoBytesPerRow, 0);
	target.capacity = int64_t(fPicture.size());
	if (zScale(fScaler, source, target, &fScratch) < 0)
		return;
	const int64_t time = picture->best_effort_timestamp == AV_NOPTS_VALUE
		? 0
		: av_rescale_q(picture->best_effort_timestamp, fTimeBase, AVRational{1, 1000000});
	// For example, 5000000000 microseconds go out as low 705032704 and high 1.
	fCallback->Frame(fPicture.data(), int32_t(fPicture.size()), fFormat, int32_t(uint32_t(uint64_t(time))),
		int32_t(uint32_t(uint64_t(time) >> 32)));
}
