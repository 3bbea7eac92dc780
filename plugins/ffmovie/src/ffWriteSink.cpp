#include "ffWriteSink.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "ffEncoder.h"
#include "ffFormat.h"
#include "ffNetErrors.h"
#include "moOutputAccessor.h"
#include "zErrors.h"

ffWriteSink::~ffWriteSink()
{
	std::unique_ptr<ffNetOutput> net;
	{
		std::lock_guard<std::mutex> hold(fLock);
		close_locked(true);
		net.swap(fNet);
	}
}

std::vector<ffEncoder*> ffWriteSink::Encoders()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fEncoders;
}

std::unique_ptr<ffNetOutput> ffWriteSink::SetNetOutput(std::unique_ptr<ffNetOutput> output)
{
	if (output != nullptr)
		output->Start();
	std::lock_guard<std::mutex> hold(fLock);
	output.swap(fNet);
	fNetFailureReported = false;
	if (fNet != nullptr)
		request_key_frames_locked();
	return output;
}

bool ffWriteSink::HasNetOutput()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fNet != nullptr;
}

std::string ffWriteSink::SessionDescription()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fNet != nullptr ? fNet->SessionDescription() : std::string();
}

int64_t ffWriteSink::NetBytesSent()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fNet != nullptr ? fNet->BytesSent() : 0;
}

int64_t ffWriteSink::NetPacketsDropped(int32_t encoder)
{
	std::lock_guard<std::mutex> hold(fLock);
	return fNet != nullptr ? fNet->PacketsDropped(encoder) : 0;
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

int32_t ffWriteSink::OpenFile(const char* path, const zRecord& output)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	std::lock_guard<std::mutex> hold(fLock);
	if (fFile != nullptr)
		return zerr_bad_state;
	if (fEncoders.empty())
		return zerr_bad_state;
	AVFormatContext* file = nullptr;
	if (int err = avformat_alloc_output_context2(&file, nullptr, "mov", path); err < 0)
		return ffOutputResult(err, false);
	fFile = file;
	fPath.assign(path, path + std::strlen(path) + 1);
	for (ffEncoder* encoder : fEncoders) {
		AVStream* stream = avformat_new_stream(file, nullptr);
		if (stream == nullptr) {
			close_locked(false);
			return zerr_no_memory;
		}
		avcodec_parameters_from_context(stream->codecpar, encoder->Context());
		stream->time_base = encoder->Context()->time_base;
	}
	const moOutputAnnotations annotations(output);
	const struct {
		const char* key;
		const char* text;
	} tags[] = {{"title", annotations.Title()}, {"author", annotations.Author()},
		{"copyright", annotations.Copyright()}, {"comment", annotations.Info()}};
	for (const auto& tag : tags) {
		if (tag.text != nullptr && tag.text[0] != '\0')
			av_dict_set(&file->metadata, tag.key, tag.text, 0);
	}
	AVDictionary* options = nullptr;
	av_dict_set(&options, "protocol_whitelist", "file", 0);
	int err = avio_open2(&file->pb, (std::string("file:") + path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
	av_dict_free(&options);
	AVDictionary* muxing = nullptr;
	if (moOutputAccessor(output).HintFile())
		av_dict_set(&muxing, "movflags", "rtphint", 0);
	if (err >= 0)
		err = avformat_write_header(file, &muxing);
	av_dict_free(&muxing);
	if (err < 0) {
		close_locked(false);
		return ffOutputResult(err, false);
	}
	return 0;
}

int32_t ffWriteSink::Write(int32_t encoder, AVPacket* packet)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (encoder < 0 || size_t(encoder) >= fEncoders.size())
		return zerr_bad_argument;
	// The network's copy first: the file's muxer takes the packet over.
	if (fNet != nullptr && fNet->Queue(encoder, packet))
		request_key_frames_locked();
	if (fFile == nullptr)
		return net_failure_locked();
	if (unsigned(encoder) >= fFile->nb_streams)
		return zerr_bad_argument;
	packet->stream_index = encoder;
	av_packet_rescale_ts(packet, fEncoders[size_t(encoder)]->Context()->time_base,
		fFile->streams[encoder]->time_base);
	const int err = av_interleaved_write_frame(fFile, packet);
	return err < 0 ? ffOutputResult(err, false) : net_failure_locked();
}

// A network output that stopped sending is reported once, through the
// write that notices it, so that the output manager can restart it.
int32_t ffWriteSink::net_failure_locked()
{
	if (fNet == nullptr || fNet->Failure() == 0 || fNetFailureReported)
		return 0;
	fNetFailureReported = true;
	return fNet->Failure();
}

int32_t ffWriteSink::CloseFile()
{
	std::lock_guard<std::mutex> hold(fLock);
	return close_locked(true);
}

// keep: the file is finished and stays; else the half-made file goes.
int32_t ffWriteSink::close_locked(bool keep)
{
	if (fFile == nullptr)
		return 0;
	int err = 0;
	if (keep && fFile->pb != nullptr)
		err = av_write_trailer(fFile);
	if (fFile->pb != nullptr)
		avio_closep(&fFile->pb);
	avformat_free_context(fFile);
	fFile = nullptr;
	if (!keep || err < 0)
		std::remove(fPath.data());
	return err < 0 ? ffOutputResult(err, false) : 0;
}
