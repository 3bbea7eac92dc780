#include "ffDemuxer.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffFormat.h"
#include "moErrors.h"
#include "zErrors.h"

namespace {

constexpr int kProbeBytes = 1 << 20;

// Demuxers that open further files or addresses named inside the file,
// and the one that shows any text file as a picture of its characters.
const char* const kRefusedFormats[] = {"hls", "concat", "dash", "imf", "sdp", "webm_dash_manifest", "tty"};

bool is_refused(const AVInputFormat* format)
{
	for (const char* name : kRefusedFormats) {
		if (std::strcmp(format->name, name) == 0)
			return true;
	}
	return false;
}

// Options of every open: the file protocol only, and no file-name
// patterns (a '%' in a path names itself, not a sequence).
AVDictionary* open_options()
{
	AVDictionary* options = nullptr;
	av_dict_set(&options, "protocol_whitelist", "file", 0);
	av_dict_set(&options, "pattern_type", "none", 0);
	return options;
}

}  // namespace

int32_t ffDemuxer::Open(const char* path, std::unique_ptr<ffDemuxer>* out)
{
	if (path == nullptr || out == nullptr)
		return zerr_bad_argument;
	out->reset();
	// "file:" keeps a path holding a colon from naming another protocol.
	const std::string url = std::string("file:") + path;
	std::unique_ptr<ffDemuxer> demuxer(new ffDemuxer);

	AVDictionary* options = open_options();
	int err = avio_open2(&demuxer->fIO, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
	av_dict_free(&options);
	if (err < 0)
		return ffResult(err);

	const AVInputFormat* format = nullptr;
	err = av_probe_input_buffer2(demuxer->fIO, &format, url.c_str(), nullptr, 0, kProbeBytes);
	if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR_EOF)
		return ffResult(err);
	if (err < 0 || format == nullptr || is_refused(format))
		return moerr_not_this_format;

	AVFormatContext* context = avformat_alloc_context();
	if (context == nullptr)
		return zerr_no_memory;
	context->pb = demuxer->fIO;
	context->flags |= AVFMT_FLAG_CUSTOM_IO;
	options = open_options();
	err = avformat_open_input(&context, url.c_str(), format, &options);  // frees context on failure
	av_dict_free(&options);
	if (err < 0)
		return err == AVERROR_INVALIDDATA ? moerr_not_this_format : ffResult(err);
	demuxer->fContext = context;

	if (err = avformat_find_stream_info(context, nullptr); err < 0)
		return ffResult(err);
	*out = std::move(demuxer);
	return 0;
}

ffDemuxer::~ffDemuxer()
{
	avformat_close_input(&fContext);
	avio_closep(&fIO);
}
