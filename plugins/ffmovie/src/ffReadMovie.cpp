/*
 * Opens a movie file just long enough to list its tracks and chapters, and keeps the path and
 * those lists. The demuxer is closed when Load returns, so the file must still be at that path
 * when CreateReadStream hands it to a new stream.
 */
#include "ffReadMovie.h"

#include <memory>

#include "ffDemuxer.h"
#include "ffReadStream.h"
#include "mgQTUtils.h"
#include "moErrors.h"
#include "zErrors.h"

int32_t ffReadMovie::Load(const char* path, moMovie** out)
{
	if (path == nullptr || out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	std::unique_ptr<ffDemuxer> demuxer;
	if (int32_t err = ffDemuxer::Open(path, &demuxer); err < 0)
		return err;
	std::vector<ffTrackInfo> tracks;
	if (int32_t err = ffDescribeTracks(demuxer->Context(), &tracks); err < 0)
		return err;
	if (tracks.empty())
		return moerr_not_this_format;
	*out = new ffReadMovie(path, std::move(tracks), ffDescribeChapters(demuxer->Context()));
	return 0;
}

ffReadMovie::ffReadMovie(const char* path, std::vector<ffTrackInfo> tracks, std::vector<ffMarker> markers)
	: fPath(path), fTracks(std::move(tracks)), fMarkers(std::move(markers))
{
}

void ffReadMovie::GetTrackFormat(int32_t index, moMediaRecord* format)
{
	// An index out of range leaves the record as it came, and the caller is not told.
	if (format != nullptr && index >= 0 && size_t(index) < fTracks.size())
		mgQTUtils::FillRecord(fTracks[size_t(index)], *format);
}

int32_t ffReadMovie::CreateReadStream(uint32_t index, moStream** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (index >= fTracks.size())
		return zerr_bad_argument;
	ffReadStream* stream = nullptr;
	// The stream lands in a local first, so a failed Create leaves the caller's pointer null.
	if (int32_t err = ffReadStream::Create(fPath, fTracks[index], fMarkers, &stream); err < 0)
		return err;
	*out = stream;
	return 0;
}

int32_t ffReadMovie::Describe(zRecord& record)
{
	return mgQTUtils::SetDescriptionForMovie(fTracks, fPath.c_str(), record);
}
