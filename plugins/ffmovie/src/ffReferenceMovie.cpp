/*
 * Builds the bytes of a reference movie in memory, for one address or for a list of them, and
 * saves them only once the building has succeeded, so a failure there returns before anything is
 * saved at path.
 */
#include "ffReferenceMovie.h"

#include "mgMovieAtoms.h"
#include "zErrors.h"
#include "zFileStream.h"

int32_t ffQuickTimeUtils::WriteReferenceMovie(const char* path, const char* url, const zRecord* annotations,
	const moMediaRecord*)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	// A single address goes in as a list of one.
	const mo_reference_stream stream{ url, nullptr };
	std::vector<uint8_t> bytes;
	if (int32_t err = mgReferenceMovieBytes(&stream, 1, annotations, bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(path, bytes.data(), bytes.size());
}

int32_t ffQuickTimeUtils::WriteReferenceMovieForList(const char* path, const mo_reference_stream* streams,
	int32_t count)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	std::vector<uint8_t> bytes;
	if (int32_t err = mgReferenceMovieBytes(streams, count, nullptr, bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(path, bytes.data(), bytes.size());
}
