/*
 * Reads the index of a QuickTime or MP4 file and expands its packed tables into plain lists with
 * one entry a sample. ffReadMovieTables finds the moov box, walks it and hands each trak to
 * tables_track, which opens the nested boxes and lets tables_samples expand them and check their
 * counts. ffReadSamples then uses the resulting offsets and sizes to fetch the sample bytes, and
 * ffReadHintReferences parses those bytes for a hint track. So the tables must have been read
 * successfully before either of the other two is called.
 */
#include "ffMovieTables.h"

#include "ffBigEndianReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

// The boxes are walked and their tables expanded here, apart from the
// plug-in's index code that these tables judge; only its byte reader is
// shared.
namespace {

// A box's header: its type, its own bytes and the whole box's as the file
// gives them (0: up to the end); the reader's Ok() says whether it was
// whole.
struct TablesBoxHeader {
	uint32_t type = 0;
	uint64_t headerBytes = 8;
	uint64_t bytes = 0;
};

TablesBoxHeader tables_box_header(ffBigEndianReader& reader)
{
	TablesBoxHeader header;
	header.bytes = reader.U32();
	header.type = reader.U32();
	// A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
	// header 16 bytes long. Both sizes include the header.
	if (header.bytes == 1) {
		header.bytes = reader.U64();
		header.headerBytes = 16;
	}
	return header;
}

// A box's children, type to payload; the first of each type.
bool tables_children(const std::vector<uint8_t>& payload, std::map<uint32_t, std::vector<uint8_t>>* out)
{
	size_t at = 0;
	while (at + 8 <= payload.size()) {
		ffBigEndianReader reader(payload.data() + at, payload.size() - at);
		const TablesBoxHeader box = tables_box_header(reader);
		// A size of at least the header also keeps the walk moving. Size 0, open to the end, is
		// accepted only for the file's outer boxes in tables_index and fails here.
		if (!reader.Ok() || box.bytes < box.headerBytes || box.bytes > payload.size() - at)
			return false;
		// emplace leaves an entry that is already there alone, which is what keeps the first of
		// each type.
		out->emplace(box.type, std::vector<uint8_t>(payload.begin() + ptrdiff_t(at + box.headerBytes),
			payload.begin() + ptrdiff_t(at + box.bytes)));
		at += size_t(box.bytes);
	}
	// One to seven bytes left over are too few for a header and count as damage. An empty payload
	// passes, with no children.
	return at == payload.size();
}

// Reads exactly the bytes asked for or fails. pread may return fewer at a time, hence the loop,
// and a return of 0 means the file ended too soon.
bool tables_pread(int descriptor, uint64_t at, size_t bytes, std::vector<uint8_t>* out)
{
	out->resize(bytes);
	size_t done = 0;
	while (done < bytes) {
		const ssize_t step = pread(descriptor, out->data() + done, bytes - done, off_t(at + done));
		if (step <= 0)
			return false;
		done += size_t(step);
	}
	return true;
}

// The payload of the file's moov box.
bool tables_index(const std::string& path, std::vector<uint8_t>* out)
{
	const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return false;
	const uint64_t fileBytes = uint64_t(lseek(descriptor, 0, SEEK_END));
	uint64_t at = 0;
	bool found = false;
	while (!found && at + 8 <= fileBytes) {
		std::vector<uint8_t> head;
		// Takes 16 bytes so that a 64-bit size is included, or fewer near the end, where a box of
		// only 8 bytes may still stand.
		if (!tables_pread(descriptor, at, size_t(std::min<uint64_t>(16, fileBytes - at)), &head))
			break;
		ffBigEndianReader reader(head);
		TablesBoxHeader box = tables_box_header(reader);
		// Has to come before the check below, which would refuse a size of 0 as smaller than its
		// header.
		if (box.bytes == 0)
			box.bytes = fileBytes - at;
		if (!reader.Ok() || box.bytes < box.headerBytes || box.bytes > fileBytes - at)
			break;
		// Other boxes are stepped over by their size without being read, so a large mdat ahead of
		// the moov costs only its header.
		if (box.type == 'moov')
			found = tables_pread(descriptor, at + box.headerBytes, size_t(box.bytes - box.headerBytes), out);
		at += box.bytes;
	}
	close(descriptor);
	return found;
}

// A full box's duration after its two times (32 or 64 bits by version),
// skip bytes past them.
uint64_t tables_duration(const std::vector<uint8_t>& box, size_t skip, uint32_t* scale = nullptr)
{
	ffBigEndianReader reader(box);
	// The version is the top byte of the first word, above 24 bits of flags.
	const bool wide = reader.U32() >> 24 == 1;
	reader.Skip(wide ? 16 : 8);
	// In mvhd and mdhd this word is the timescale. In tkhd it is the track's ID, so that caller
	// passes no scale, and its skip of 8 covers the ID and a reserved word.
	const uint32_t timescale = reader.U32();
	if (scale != nullptr)
		*scale = timescale;
	// Reading the timescale has already used up 4 of the bytes to skip.
	if (skip > 4)
		reader.Skip(skip - 4);
	return reader.Read(wide ? 8 : 4);
}

// The tables of the stbl box's children into track.
bool tables_samples(std::map<uint32_t, std::vector<uint8_t>>& stbl, ffTrackTables* track)
{
	ffBigEndianReader stsz(stbl['stsz']);
	stsz.U32();
	const uint32_t fixed = stsz.U32();
	const uint32_t count = stsz.U32();
	// With a fixed size the box holds no list, and each sample gets that size without anything
	// more being read.
	for (uint32_t i = 0; i < count && stsz.Ok(); i++)
		track->sizes.push_back(fixed != 0 ? fixed : stsz.U32());
	ffBigEndianReader stts(stbl['stts']);
	stts.U32();
	for (uint32_t entries = stts.U32(); entries > 0 && stts.Ok(); entries--) {
		const uint32_t run = stts.U32();
		const uint32_t duration = stts.U32();
		// The cap keeps a damaged run from filling memory, yet leaves the list one too long so
		// that the count check at the end still fails: with 10 samples a run of 1000 adds 11
		// entries.
		track->durations.insert(track->durations.end(), std::min(run, count + 1), duration);
	}
	if (stbl.count('ctts') != 0) {
		ffBigEndianReader ctts(stbl['ctts']);
		// Version 1 stores signed offsets: the word 0xFFFFFFEC is -20 there but 4294967276 in
		// version 0.
		const bool signedOffsets = ctts.U32() >> 24 == 1;
		for (uint32_t entries = ctts.U32(); entries > 0 && ctts.Ok(); entries--) {
			const uint32_t run = ctts.U32();
			const uint32_t raw = ctts.U32();
			track->timeOffsets.insert(track->timeOffsets.end(), std::min(run, count + 1),
				signedOffsets ? int64_t(int32_t(raw)) : int64_t(raw));
		}
	}
	// Kept as a flag because a missing table means that every sample is a sync sample, while an
	// empty one means that none is.
	track->hasSyncTable = stbl.count('stss') != 0;
	if (track->hasSyncTable) {
		ffBigEndianReader stss(stbl['stss']);
		stss.U32();
		for (uint32_t entries = stss.U32(); entries > 0 && stss.Ok(); entries--)
			track->syncSamples.push_back(stss.U32());
	}
	track->wideOffsets = stbl.count('co64') != 0;
	ffBigEndianReader offsets(stbl[track->wideOffsets ? 'co64' : 'stco']);
	offsets.U32();
	for (uint32_t entries = offsets.U32(); entries > 0 && offsets.Ok(); entries--)
		track->chunkOffsets.push_back(offsets.Read(track->wideOffsets ? 8 : 4));
	// Each chunk's samples, from the first chunk of an stsc entry up to
	// the next entry's first.
	ffBigEndianReader stsc(stbl['stsc']);
	stsc.U32();
	std::vector<std::pair<uint32_t, uint32_t>> layout;  // first chunk, samples a chunk
	for (uint32_t entries = stsc.U32(); entries > 0 && stsc.Ok(); entries--) {
		const uint32_t first = stsc.U32();
		layout.emplace_back(first, stsc.U32());
		// The sample description's number, which is read past only to reach the next entry.
		stsc.U32();
	}
	size_t sample = 0;
	for (size_t entry = 0; entry < layout.size(); entry++) {
		// Chunk numbers start at 1, and the last entry runs to the last chunk. With entries (1, 3)
		// and (3, 2) and 4 chunks, chunks 1 and 2 hold 3 samples each and chunks 3 and 4 hold 2,
		// 10 in all.
		const size_t last = entry + 1 < layout.size() ? layout[entry + 1].first - 1 : track->chunkOffsets.size();
		for (size_t chunk = layout[entry].first; chunk <= last && chunk >= 1 && chunk <= track->chunkOffsets.size(); chunk++) {
			// Samples lie back to back within a chunk: sizes 40, 50 and 60 in a chunk at 1000 give
			// the offsets 1000, 1040 and 1090.
			uint64_t at = track->chunkOffsets[chunk - 1];
			for (uint32_t i = 0; i < layout[entry].second && sample < track->sizes.size(); i++) {
				track->sampleOffsets.push_back(at);
				at += track->sizes[sample++];
			}
		}
	}
	// Each list must cover the stsz count exactly, as ffReadSamples indexes offsets by the
	// position in sizes without a check. Time offsets may be empty, for a track without ctts.
	return stsz.Ok() && stts.Ok() && offsets.Ok() && stsc.Ok() && track->durations.size() == count &&
		(track->timeOffsets.empty() || track->timeOffsets.size() == count) && track->sampleOffsets.size() == count;
}

bool tables_track(const std::vector<uint8_t>& trak, ffTrackTables* track)
{
	std::map<uint32_t, std::vector<uint8_t>> boxes;
	std::map<uint32_t, std::vector<uint8_t>> media;
	std::map<uint32_t, std::vector<uint8_t>> info;
	std::map<uint32_t, std::vector<uint8_t>> stbl;
	// A missing box becomes an empty payload, which has no children but is no error yet; it comes
	// to light in tables_samples, where the reads from an empty table fail.
	if (!tables_children(trak, &boxes) || !tables_children(boxes['mdia'], &media) ||
		!tables_children(media['minf'], &info) || !tables_children(info['stbl'], &stbl))
		return false;
	// The track's duration counts in the movie's timescale, the media's in the track's own, so the
	// two numbers may differ for the same length.
	track->trackDuration = tables_duration(boxes['tkhd'], 8);
	track->mediaDuration = tables_duration(media['mdhd'], 4, &track->timescale);
	ffBigEndianReader handler(media['hdlr']);
	// Passes the version word and the word ahead of the handler type.
	handler.Skip(8);
	track->handler = handler.U32();
	if (boxes.count('edts') != 0) {
		std::map<uint32_t, std::vector<uint8_t>> edits;
		if (!tables_children(boxes['edts'], &edits))
			return false;
		ffBigEndianReader elst(edits['elst']);
		const bool wide = elst.U32() >> 24 == 1;
		for (uint32_t entries = elst.U32(); entries > 0 && elst.Ok(); entries--) {
			ffEdit edit{};
			edit.duration = elst.Read(wide ? 8 : 4);
			// The sign has to survive the widening, as a media time of -1 marks an empty edit;
			// taken as unsigned it would be 4294967295.
			edit.mediaTime = wide ? int64_t(elst.Read(8)) : int64_t(int32_t(elst.U32()));
			edit.rate = elst.U32();
			track->edits.push_back(edit);
		}
		if (!elst.Ok())
			return false;
	}
	return tables_samples(stbl, track);
}

}  // namespace

bool ffReadMovieTables(const std::string& path, ffMovieTables* out)
{
	*out = ffMovieTables();
	std::vector<uint8_t> index;
	if (!tables_index(path, &index)) {
		ADD_FAILURE() << path << " has no index";
		return false;
	}
	// Walks the moov box itself instead of using tables_children, which would keep only the first
	// trak.
	size_t at = 0;
	while (at + 8 <= index.size()) {
		ffBigEndianReader reader(index.data() + at, index.size() - at);
		const uint32_t bytes = reader.U32();
		const uint32_t type = reader.U32();
		if (bytes < 8 || bytes > index.size() - at) {
			ADD_FAILURE() << path << ": a box of the index runs past it";
			return false;
		}
		const std::vector<uint8_t> payload(index.begin() + ptrdiff_t(at + 8), index.begin() + ptrdiff_t(at + bytes));
		if (type == 'mvhd') {
			out->duration = tables_duration(payload, 4, &out->timescale);
		} else if (type == 'trak') {
			// The track is added before it is filled, so the message counts from 1, and after a
			// failure the list ends with the incomplete track.
			out->tracks.emplace_back();
			if (!tables_track(payload, &out->tracks.back())) {
				ADD_FAILURE() << path << ": the tables of track " << out->tracks.size() << " do not add up";
				return false;
			}
		}
		at += bytes;
	}
	return true;
}

// Reads the samples in table order, one buffer each. It stops at the first that cannot be read, so
// on failure the list is incomplete.
bool ffReadSamples(const std::string& path, const ffTrackTables& track, std::vector<std::vector<uint8_t>>* out)
{
	out->clear();
	const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return false;
	bool ok = true;
	for (size_t i = 0; i < track.sizes.size() && ok; i++) {
		out->emplace_back();
		ok = tables_pread(descriptor, track.sampleOffsets[i], track.sizes[i], &out->back());
	}
	close(descriptor);
	if (!ok)
		ADD_FAILURE() << path << ": a sample lies outside the file";
	return ok;
}

// An RTP hint sample: its packets, each a header of 12 bytes, an optional
// block of extra information, then constructors of 16 bytes.
bool ffReadHintReferences(const std::string& path, const ffTrackTables& hint, std::vector<ffHintReference>* out)
{
	out->clear();
	std::vector<std::vector<uint8_t>> samples;
	if (!ffReadSamples(path, hint, &samples))
		return false;
	constexpr uint32_t kExtraInformation = 0x0004;
	for (const std::vector<uint8_t>& sample : samples) {
		ffBigEndianReader reader(sample);
		const uint32_t packets = uint32_t(reader.Read(2));
		reader.Skip(2);
		for (uint32_t p = 0; p < packets && reader.Ok(); p++) {
			reader.Skip(4 + 2 + 2);  // relative time, RTP header bits, sequence number
			const uint32_t flags = uint32_t(reader.Read(2));
			const uint32_t entries = uint32_t(reader.Read(2));
			if ((flags & kExtraInformation) != 0) {
				// The length includes its own 4 bytes, already read: a block of 16 has 12 left to
				// skip.
				const uint32_t extraBytes = reader.U32();
				reader.Skip(extraBytes >= 4 ? extraBytes - 4 : 0);
			}
			for (uint32_t e = 0; e < entries && reader.Ok(); e++) {
				const size_t start = reader.At();
				const uint32_t type = uint32_t(reader.Read(1));
				// Only constructors of type 2 point into a track's samples; the other types are
				// stepped over.
				if (type == 2) {
					ffHintReference reference{};
					// Signed, because -1 stands for the hint track itself.
					reference.track = int8_t(reader.Read(1));
					reference.length = uint32_t(reader.Read(2));
					reference.sample = reader.U32();
					reference.offset = reader.U32();
					out->push_back(reference);
				}
				// Steps to the next constructor whatever was read of this one: 4 bytes are left
				// after type 2 and 15 after the others.
				reader.Skip(16 - (reader.At() - start));
			}
		}
		if (!reader.Ok()) {
			ADD_FAILURE() << path << ": a hint sample runs past its end";
			return false;
		}
	}
	return true;
}
