#pragma once
#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

// One open media file: the demuxer of a movie or of one read stream.
// Opening reads only through the file protocol, and refuses the kinds of
// file that would make the demuxer open other files or addresses named
// inside it (playlists, concatenation lists, manifests): a media file is
// outside input. One thread at a time.
class ffDemuxer {
public:
	// 0 and the demuxer with its streams' parameters found;
	// moerr_not_this_format when no demuxer takes the file or it is of a
	// refused kind; the file's own error (zerr_not_found,
	// fferr_access_denied ...).
	static int32_t Open(const char* path, std::unique_ptr<ffDemuxer>* out);
	~ffDemuxer();
	ffDemuxer(const ffDemuxer&) = delete;
	ffDemuxer& operator=(const ffDemuxer&) = delete;

	AVFormatContext* Context() const { return fContext; }

private:
	ffDemuxer() = default;

	AVIOContext* fIO = nullptr;            // owned; the demuxer reads through it
	AVFormatContext* fContext = nullptr;   // owned
};
