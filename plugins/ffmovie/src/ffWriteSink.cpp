#include "ffWriteSink.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ffEncoder.h"
#include "ffFileIO.h"
#include "ffFlatMovie.h"
#include "ffFormat.h"
#include "ffNetErrors.h"
#include "ffRecordingJournal.h"
#include "mgQTUtils.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr size_t kMaxPendingPackets = 256;  // some seconds of sound

// The movie file is written in fragments of at most a second (and one at
// each key frame), each on disk as soon as it is cut: a studio that dies
// loses the last second or so. The index waits for the first fragment, so
// that it holds the tracks' edits; the fragments' own index at the end
// is left out, as finishing makes the file a plain movie.
constexpr const char* kFragmentFlags = "+frag_keyframe+empty_moov+delay_moov+default_base_moof+skip_trailer";
constexpr const char* kFragmentMicros = "1000000";
constexpr const char* kHintedFlags = "+rtphint";

}  // namespace

ffWriteSink::~ffWriteSink()
{
	std::vector<std::unique_ptr<ffNetOutput>> nets = RemoveNetOutputs();
	std::unique_ptr<ffPreview> preview = SetPreview(nullptr);
	CloseFile();
}

std::vector<ffEncoder*> ffWriteSink::Encoders()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fEncoders;
}

std::unique_ptr<ffNetOutput> ffWriteSink::AddNetOutput(const std::string& key, std::unique_ptr<ffNetOutput> output,
	uint32_t uniqueID)
{
	output->Start();
	std::unique_ptr<ffNetOutput> replaced = RemoveNetOutput(key);
	std::lock_guard<std::mutex> hold(fLock);
	fNets.push_back(NetEntry{key, std::move(output), false, uniqueID});
	request_key_frames_locked();
	return replaced;
}

std::unique_ptr<ffNetOutput> ffWriteSink::RemoveNetOutput(const std::string& key)
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto net = fNets.begin(); net != fNets.end(); ++net) {
		if (net->key == key) {
			std::unique_ptr<ffNetOutput> output = std::move(net->output);
			fNets.erase(net);
			return output;
		}
	}
	return nullptr;
}

std::vector<std::unique_ptr<ffNetOutput>> ffWriteSink::RemoveNetOutputs()
{
	std::lock_guard<std::mutex> hold(fLock);
	std::vector<std::unique_ptr<ffNetOutput>> outputs;
	for (NetEntry& net : fNets)
		outputs.push_back(std::move(net.output));
	fNets.clear();
	return outputs;
}

int32_t ffWriteSink::NetOutputCount()
{
	std::lock_guard<std::mutex> hold(fLock);
	return int32_t(fNets.size());
}

std::unique_ptr<ffPreview> ffWriteSink::SetPreview(std::unique_ptr<ffPreview> preview)
{
	if (preview != nullptr)
		preview->Start();
	std::lock_guard<std::mutex> hold(fLock);
	preview.swap(fPreview);
	return preview;
}

std::string ffWriteSink::SessionDescription()
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto net = fNets.rbegin(); net != fNets.rend(); ++net) {
		if (!net->output->SessionDescription().empty())
			return net->output->SessionDescription();
	}
	return std::string();
}

int64_t ffWriteSink::NetPacketsDropped(int32_t encoder)
{
	std::lock_guard<std::mutex> hold(fLock);
	int64_t dropped = 0;
	for (NetEntry& net : fNets)
		dropped += net.output->PacketsDropped(encoder);
	return dropped;
}

void ffWriteSink::request_key_frames_locked()
{
	for (ffEncoder* encoder : fEncoders) {
		if (encoder->IsVideo())
			encoder->RequestKeyFrame();
	}
}

int32_t ffWriteSink::AddEncoder(ffEncoder* encoder)
{
	std::lock_guard<std::mutex> hold(fLock);
	fEncoders.push_back(encoder);
	return int32_t(fEncoders.size() - 1);
}

bool ffWriteSink::IsOpen()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fFile != nullptr;
}

bool ffWriteSink::HasOutput()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fFile != nullptr || !fNets.empty();
}

int32_t ffWriteSink::OpenFile(const char* path, const zRecord& output)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	const moOutputAccessor accessor(output);
	// Listed before the lock is taken, as listing waits for the disk; a
	// failure below takes the entry out again.
	std::unique_ptr<ffRecordingEntry> entry;
	if (!accessor.HintFile()) {
		if (int32_t err = ffRecordingEntry::Create(ffRecordingsFolder(), path, &entry); err < 0)
			zTrace::Default()->TraceNote("ffmovie: the recording %s is not listed as in progress (%d)\n", path, int(err));
	}
	std::lock_guard<std::mutex> hold(fLock);
	if (fFile != nullptr)
		return zerr_bad_state;
	if (fEncoders.empty())
		return zerr_bad_state;
	AVIOContext* io = nullptr;
	if (int32_t err = ffOpenFileIO(path, accessor.ReplacesFile(), &io); err < 0)
		return err;
	// The file is ours from here: a failure below removes it.
	fPath.assign(path, path + std::strlen(path) + 1);
	fEntry = std::move(entry);
	AVFormatContext* file = nullptr;
	if (int err = avformat_alloc_output_context2(&file, nullptr, "mov", path); err < 0) {
		ffCloseFileIO(&io);
		std::remove(fPath.data());
		fEntry.reset();
		return ffOutputResult(err, false);
	}
	fFile = file;
	file->pb = io;
	file->flags |= AVFMT_FLAG_CUSTOM_IO;
	for (ffEncoder* encoder : fEncoders) {
		AVStream* stream = avformat_new_stream(file, nullptr);
		if (stream == nullptr) {
			discard_locked();
			return zerr_no_memory;
		}
		avcodec_parameters_from_context(stream->codecpar, encoder->Context());
		stream->time_base = encoder->Context()->time_base;
	}
	mgQTUtils::SetMetaDataOnMovie(&file->metadata, output);
	AVDictionary* muxing = nullptr;
	// A hint track's packets name their media samples by number, which
	// fragments count from each fragment's start: a hinted movie is
	// written in one piece, its index at the end, and a crash leaves no
	// movie.
	if (accessor.HintFile()) {
		av_dict_set(&muxing, "movflags", kHintedFlags, 0);
	} else {
		av_dict_set(&muxing, "movflags", kFragmentFlags, 0);
		av_dict_set(&muxing, "frag_duration", kFragmentMicros, 0);
	}
	const int err = avformat_write_header(file, &muxing);
	av_dict_free(&muxing);
	if (err < 0) {
		discard_locked();
		return ffOutputResult(err, false);
	}
	fFileStarted = false;
	request_key_frames_locked();
	return 0;
}

int32_t ffWriteSink::Write(int32_t encoder, AVPacket* packet, uint32_t* failedOutput)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (encoder < 0 || size_t(encoder) >= fEncoders.size())
		return zerr_bad_argument;
	// The copies first: the file's muxer takes the packet over.
	bool keyWanted = false;
	for (NetEntry& net : fNets)
		keyWanted = net.output->Queue(encoder, packet) || keyWanted;
	if (fPreview != nullptr)
		fPreview->Queue(encoder, packet);
	if (keyWanted)
		request_key_frames_locked();
	if (fFile != nullptr) {
		if (int32_t err = write_file_locked(encoder, packet); err < 0)
			return err;
	}
	return net_failure_locked(failedOutput);
}

// A network output that stopped sending is reported once, through the
// write that notices it, so that the output manager can restart it.
int32_t ffWriteSink::net_failure_locked(uint32_t* failedOutput)
{
	for (NetEntry& net : fNets) {
		if (net.output->Failure() != 0 && !net.failureReported) {
			net.failureReported = true;
			if (failedOutput != nullptr)
				*failedOutput = net.uniqueID;
			return net.output->Failure();
		}
	}
	return 0;
}

// Until the file's first key frame, sound waits: the consumers write the
// two tracks in any order, and sound of the key frame's time may come
// first.
int32_t ffWriteSink::write_file_locked(int32_t encoder, AVPacket* packet)
{
	if (unsigned(encoder) >= fFile->nb_streams)
		return zerr_bad_argument;
	if (!fFileStarted && !starts_file_locked(encoder, packet)) {
		if (fEncoders[size_t(encoder)]->IsVideo())
			return 0;
		AVPacket* copy = av_packet_clone(packet);
		if (copy == nullptr)
			return zerr_no_memory;
		if (fPending.size() >= kMaxPendingPackets) {
			av_packet_free(&fPending.front().packet);
			fPending.pop_front();
		}
		fPending.push_back(Pending{copy, encoder});
		return 0;
	}
	int32_t result = mux_locked(encoder, packet);
	while (!fPending.empty()) {
		Pending pending = fPending.front();
		fPending.pop_front();
		const int32_t err = mux_locked(pending.encoder, pending.packet);
		av_packet_free(&pending.packet);
		if (result == 0)
			result = err;
	}
	return result;
}

// Whether the packet begins the file: a video key frame, or any packet of
// a movie without video. Its time becomes the file's 0; sound keeps the
// encoder's priming before it.
bool ffWriteSink::starts_file_locked(int32_t encoder, const AVPacket* packet)
{
	bool hasVideo = false;
	for (const ffEncoder* each : fEncoders)
		hasVideo = hasVideo || each->IsVideo();
	const ffEncoder* from = fEncoders[size_t(encoder)];
	if (packet->pts == AV_NOPTS_VALUE || (packet->flags & AV_PKT_FLAG_KEY) == 0 || from->IsVideo() != hasVideo)
		return false;
	fFileStarted = true;
	fStartEncoder = encoder;
	fStartTime = packet->pts + (from->IsVideo() ? 0 : from->Context()->initial_padding);
	return true;
}

// Sound from one frame before the start on, so that the first sound a
// player shows decodes whole (the file's edit list skips what lies before
// 0); pictures from the start.
int32_t ffWriteSink::mux_locked(int32_t encoder, AVPacket* packet)
{
	const AVCodecContext* codec = fEncoders[size_t(encoder)]->Context();
	const int64_t shift = av_rescale_q(fStartTime, fEncoders[size_t(fStartEncoder)]->Context()->time_base,
		codec->time_base);
	if (packet->pts == AV_NOPTS_VALUE || packet->pts + packet->duration + codec->initial_padding <= shift)
		return 0;
	packet->pts -= shift;
	if (packet->dts != AV_NOPTS_VALUE)
		packet->dts -= shift;
	packet->stream_index = encoder;
	av_packet_rescale_ts(packet, codec->time_base, fFile->streams[encoder]->time_base);
	const int err = av_interleaved_write_frame(fFile, packet);
	return err < 0 ? ffOutputResult(err, false) : 0;
}

void ffWriteSink::drop_pending_locked()
{
	for (Pending& pending : fPending)
		av_packet_free(&pending.packet);
	fPending.clear();
}

// Making the file plain reads every fragment's header, some thousands
// after an hour: outside the lock, so that the network outputs go on.
int32_t ffWriteSink::CloseFile()
{
	AVIOContext* written = nullptr;
	std::unique_ptr<ffRecordingEntry> entry;
	int32_t result = 0;
	{
		std::lock_guard<std::mutex> hold(fLock);
		result = end_file_locked(&written, &entry);
	}
	if (written == nullptr)
		return result;
	int descriptor = -1;
	if (result == 0)
		result = ffFlushFileIO(written, &descriptor);
	if (result == 0)
		result = ffFlattenMovie(descriptor);
	ffCloseFileIO(&written);
	if (result != 0 && entry != nullptr)
		entry->Keep();
	return result;
}

// The file's last fragment is written, its io handed out in *written. A
// file whose end fails stays, with its failure: its fragments play up to
// the last one written.
int32_t ffWriteSink::end_file_locked(AVIOContext** written, std::unique_ptr<ffRecordingEntry>* entry)
{
	*written = nullptr;
	drop_pending_locked();
	if (fFile == nullptr)
		return 0;
	*entry = std::move(fEntry);
	const int32_t result = ffOutputResult(av_write_trailer(fFile), false);
	*written = fFile->pb;
	fFile->pb = nullptr;
	avformat_free_context(fFile);
	fFile = nullptr;
	return result;
}

// The half-made file goes.
void ffWriteSink::discard_locked()
{
	drop_pending_locked();
	if (fFile == nullptr)
		return;
	ffCloseFileIO(&fFile->pb);
	avformat_free_context(fFile);
	fFile = nullptr;
	std::remove(fPath.data());
	fEntry.reset();
}
