/*
 * Builds a small QuickTime movie whose single sample is the address of an RTSP stream, and saves
 * it to a file. mgLocationMovieBytes appends atoms to one byte vector: the file type, the media
 * data with the address, then the movie atom, whose sample tables point back at that address.
 * Atoms nest, so the helpers finish an atom only after the atoms inside it. With one track, one
 * chunk and one sample, the tables are fixed but for the size and offset of the address.
 * CreateRTSPLocationMovie saves the bytes only when building them succeeded.
 */
#include <cstring>

#include "mgAtomWriter.h"
#include "mgErrors.h"
#include "mgMovieAtoms.h"
#include "mgQTUtils.h"
#include "moMediaKeys.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kTimeScale = 600;
// At 600 units a second this comes to about 41 days.
constexpr uint32_t kDuration = 0x7FFFFFFF;  // the stream plays as long as it lasts
constexpr uint32_t kTrackID = 1;
constexpr uint32_t kTrackFlags = 0x7;    // enabled, in the movie, in the preview
constexpr uint32_t kSelfContained = 1;   // the data reference is this file
constexpr uint32_t kFixedOne = 0x10000;  // 1.0 in 16.16
constexpr uint16_t kVolumeFull = 0x100;  // 1.0 in 8.8

void put_zeros(std::vector<uint8_t>& out, size_t count)
{
	out.insert(out.end(), count, 0);
}

// The identity transformation.
void put_matrix(std::vector<uint8_t>& out)
{
	// The last entry is 1.0 in 2.30 fixed point, where the other two ones are in 16.16.
	const uint32_t kMatrix[] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, 0x40000000};
	for (uint32_t value : kMatrix)
		mgPut32(out, value);
}

void put_movie_header(std::vector<uint8_t>& out)
{
	const size_t atom = mgBeginAtom(out, 'mvhd');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, 0);  // created
	mgPut32(out, 0);  // modified
	mgPut32(out, kTimeScale);
	mgPut32(out, kDuration);
	mgPut32(out, kFixedOne);  // rate
	mgPut16(out, kVolumeFull);
	put_zeros(out, 10);
	put_matrix(out);
	put_zeros(out, 24);  // preview, poster, selection and current times
	// The next free track ID, which has to lie above those in use: 2 here.
	mgPut32(out, kTrackID + 1);
	mgFinishAtom(out, atom);
}

void put_track_header(std::vector<uint8_t>& out, const zRecord* video)
{
	// Without a video record the track is 0 by 0, as it is when the record lacks the keys.
	const uint32_t width = video != nullptr ? uint32_t(video->AsInt32(kMoWidth, 0)) : 0;
	const uint32_t height = video != nullptr ? uint32_t(video->AsInt32(kMoHeight, 0)) : 0;
	const size_t atom = mgBeginAtom(out, 'tkhd');
	mgPut32(out, kTrackFlags);  // version 0
	mgPut32(out, 0);            // created
	mgPut32(out, 0);            // modified
	mgPut32(out, kTrackID);
	mgPut32(out, 0);
	mgPut32(out, kDuration);
	put_zeros(out, 8);
	mgPut16(out, 0);  // layer
	mgPut16(out, 0);  // alternate group
	mgPut16(out, kVolumeFull);
	mgPut16(out, 0);
	put_matrix(out);
	// Sizes are 16.16 fixed point, so a width of 320 is written as 0x01400000. The mask keeps the
	// whole part within its 16 bits.
	mgPut32(out, (width & 0xFFFF) << 16);
	mgPut32(out, (height & 0xFFFF) << 16);
	mgFinishAtom(out, atom);
}

// kind tells a media handler ('mhlr') from a data handler ('dhlr'); put_media writes one of each,
// at different levels of the tree.
void put_handler(std::vector<uint8_t>& out, uint32_t kind, uint32_t subtype)
{
	const size_t atom = mgBeginAtom(out, 'hdlr');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, kind);
	mgPut32(out, subtype);
	put_zeros(out, 12);  // manufacturer, flags, mask
	out.push_back(0);    // an empty name
	mgFinishAtom(out, atom);
}

void put_full_atom(std::vector<uint8_t>& out, uint32_t type, std::initializer_list<uint32_t> values)
{
	const size_t atom = mgBeginAtom(out, type);
	mgPut32(out, 0);  // version and flags
	for (uint32_t value : values)
		mgPut32(out, value);
	mgFinishAtom(out, atom);
}

// The one sample description: 'rtsp', data reference 1, a 1 at byte 16.
void put_sample_description(std::vector<uint8_t>& out)
{
	const size_t table = mgBeginAtom(out, 'stsd');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, 1);  // entries
	const size_t entry = mgBeginAtom(out, 'rtsp');
	put_zeros(out, 6);
	mgPut16(out, 1);  // data reference index
	mgPut32(out, 1);
	put_zeros(out, 8);
	mgFinishAtom(out, entry);
	mgFinishAtom(out, table);
}

// sampleSize and sampleOffset locate the address inside the media data already written; the offset
// counts from the start of the file, not from this atom.
void put_media(std::vector<uint8_t>& out, uint32_t sampleSize, uint32_t sampleOffset)
{
	const size_t media = mgBeginAtom(out, 'mdia');
	put_full_atom(out, 'mdhd', {0, 0, kTimeScale, kDuration, 0});  // times, scale, duration, language and quality
	put_handler(out, 'mhlr', 'strm');
	const size_t information = mgBeginAtom(out, 'minf');
	const size_t base = mgBeginAtom(out, 'gmhd');
	const size_t baseInfo = mgBeginAtom(out, 'gmin');
	mgPut32(out, 0);           // version and flags
	mgPut16(out, 0x40);        // graphics mode: copy
	put_zeros(out, 6);         // op colour
	mgPut16(out, 0);           // balance
	mgPut16(out, 0);
	mgFinishAtom(out, baseInfo);
	mgFinishAtom(out, base);
	put_handler(out, 'dhlr', 'alis');
	const size_t data = mgBeginAtom(out, 'dinf');
	const size_t references = mgBeginAtom(out, 'dref');
	mgPut32(out, 0);  // version and flags
	mgPut32(out, 1);  // entries
	const size_t alias = mgBeginAtom(out, 'alis');
	mgPut32(out, kSelfContained);  // version 0 and the flags
	mgFinishAtom(out, alias);
	mgFinishAtom(out, references);
	mgFinishAtom(out, data);
	const size_t samples = mgBeginAtom(out, 'stbl');
	put_sample_description(out);
	// The four tables agree on one sample: it lasts the whole duration, sits alone in chunk 1 and
	// uses sample description 1.
	put_full_atom(out, 'stts', {1, 1, kDuration});
	put_full_atom(out, 'stsc', {1, 1, 1, 1});
	// A size other than 0 here holds for all samples, so no table of single sizes follows the
	// count.
	put_full_atom(out, 'stsz', {sampleSize, 1});
	put_full_atom(out, 'stco', {1, sampleOffset});
	mgFinishAtom(out, samples);
	mgFinishAtom(out, information);
	mgFinishAtom(out, media);
}

}  // namespace

// Returns 0 with the whole file in out, or an error with out empty. video may be null and only
// sets the track size; annotations may be null and then adds nothing.
int32_t mgLocationMovieBytes(const char* url, const zRecord* annotations, const zRecord* video,
	std::vector<uint8_t>& out)
{
	out.clear();
	if (url == nullptr || url[0] == '\0')
		return zerr_bad_argument;
	// The terminating zero belongs to the sample, so an address of 20 characters makes a sample of
	// 21 bytes.
	const size_t length = std::strlen(url) + 1;
	if (length > UINT32_MAX / 2)
		return mgerr_sample_not_added;

	const size_t type = mgBeginAtom(out, 'ftyp');
	mgPut32(out, 'qt  ');
	mgPut32(out, 0x20050300);  // minor version
	mgPut32(out, 'qt  ');
	mgFinishAtom(out, type);
	// The media data comes before the movie atom because the chunk offset must be known when the
	// tables are written. With eight-byte atom headers, 'ftyp' takes 20 bytes and the address
	// starts at 28.
	const size_t data = mgBeginAtom(out, 'mdat');
	const size_t sampleOffset = out.size();
	out.insert(out.end(), url, url + length);
	bool fits = mgFinishAtom(out, data) && sampleOffset <= UINT32_MAX;

	const size_t movie = mgBeginAtom(out, 'moov');
	put_movie_header(out);
	const size_t track = mgBeginAtom(out, 'trak');
	put_track_header(out, video);
	put_media(out, uint32_t(length), uint32_t(sampleOffset));
	// Once fits is false the later calls joined to it are skipped; the atoms left open do not
	// matter, as out is cleared below.
	fits = fits && mgFinishAtom(out, track);
	const size_t user = mgBeginAtom(out, 'udta');
	const size_t play = mgBeginAtom(out, 'play');
	out.push_back(1);
	mgFinishAtom(out, play);
	if (annotations != nullptr)
		fits = fits && mgPutAnnotations(out, *annotations);
	fits = fits && mgFinishAtom(out, user) && mgFinishAtom(out, movie);
	if (!fits) {
		out.clear();
		return mgerr_sample_not_added;
	}
	return 0;
}

int32_t mgQTUtils::CreateRTSPLocationMovie(const char* path, const char* url, const zRecord* annotations,
	const zRecord* video)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	std::vector<uint8_t> bytes;
	if (int32_t err = mgLocationMovieBytes(url, annotations, video, bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(path, bytes.data(), bytes.size());
}
