/*
 * Turns the index of a movie recorded in fragments into the index of a movie written in one piece.
 * ReadIndex parses the 'moov' box into a tree, AddFragment collects one 'moof' box's samples into
 * the tracks, and Build puts sample tables and durations into the tree and writes it out as bytes.
 * The calls come in that order, with the fragments in file order, because sample numbers, media
 * times and chunks build up from one to the next. The tree and the tracks are shared state between
 * the calls, and the tracks hold pointers into the tree. Every size, count and offset read is
 * checked before use, and a false result means the input was refused.
 */
#include "ffFlatIndex.h"

#include "ffBigEndianReader.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

// Four bytes of size, four of type and eight of 64-bit size, against 8 for the ordinary header.
constexpr uint32_t kLargeBoxHeaderBytes = 16;
// Boxes nest a few levels deep in an index; a file nesting them deeper is
// refused rather than followed down the stack.
constexpr int kMaxBoxDepth = 12;
// A duration or a time in a track's timescale past which sums could
// overflow: thousands of years at any rate a recording has.
constexpr uint64_t kMaxMediaTime = uint64_t(1) << 60;

// Sample flags of a fragment: the sample is not a sync sample.
constexpr uint32_t kNonSyncSample = 0x00010000;

// tfhd's flags.
constexpr uint32_t kTfhdBaseOffset = 0x000001;
constexpr uint32_t kTfhdDescription = 0x000002;
constexpr uint32_t kTfhdDuration = 0x000008;
constexpr uint32_t kTfhdSize = 0x000010;
constexpr uint32_t kTfhdFlags = 0x000020;
constexpr uint32_t kTfhdBaseIsMoof = 0x020000;

// trun's flags.
constexpr uint32_t kTrunDataOffset = 0x000001;
constexpr uint32_t kTrunFirstFlags = 0x000004;
constexpr uint32_t kTrunDuration = 0x000100;
constexpr uint32_t kTrunSize = 0x000200;
constexpr uint32_t kTrunFlags = 0x000400;
constexpr uint32_t kTrunTimeOffset = 0x000800;

// One box of the index: a container's children, or a leaf's bytes after
// its header.
struct FlatBox {
	// Either children or payload is filled, as container says; write_box reads only that one.
	uint32_t type = 0;
	bool container = false;
	std::vector<uint8_t> payload;
	std::vector<FlatBox> children;
};

// Appends the low bytes of value, most significant first, and drops the higher bits. A negative
// number cast to uint64_t thus comes out as its 32-bit two's complement when bytes is 4, which the
// signed offsets and edit times rely on.
void put_be(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		out.push_back(uint8_t(value >> (8 * i)));
}

// Only these boxes are taken apart. Any other box stays a leaf whose bytes are written back as
// they were read. 'stsd' is one of those: its entries come after a version and a count, so
// parse_boxes could not walk its payload.
bool is_container(uint32_t type)
{
	return type == 'moov' || type == 'trak' || type == 'mdia' || type == 'minf' || type == 'stbl' ||
		type == 'edts' || type == 'mvex' || type == 'moof' || type == 'traf';
}

// A box's header at data: its type, header and whole size, checked to fit
// in size bytes.
bool read_box_header(const uint8_t* data, uint64_t size, uint32_t* type, uint32_t* header, uint64_t* boxBytes)
{
	ffBigEndianReader reader(data, size_t(std::min<uint64_t>(size, kLargeBoxHeaderBytes)));
	uint64_t bytes = reader.U32();
	*type = reader.U32();
	*header = 8;
	// A 32-bit size of 1 says that the real size follows the type as 64 bits; a size of 0 says
	// that the box runs to the end of the data.
	if (bytes == 1) {
		bytes = reader.U64();
		*header = kLargeBoxHeaderBytes;
	} else if (bytes == 0) {
		bytes = size;
	}
	*boxBytes = bytes;
	// A box at least as large as its header keeps the payload size in parse_boxes from wrapping
	// below zero, and makes its loop move on by 8 bytes or more each time.
	return reader.Ok() && bytes >= *header && bytes <= size;
}

// Reads sibling boxes that must fill size exactly; trailing bytes too short for a header fail the
// whole parse. An empty range is valid and gives no boxes.
bool parse_boxes(const uint8_t* data, size_t size, int depth, std::vector<FlatBox>* out)
{
	if (depth > kMaxBoxDepth)
		return false;
	size_t at = 0;
	while (at < size) {
		FlatBox box;
		uint32_t header = 0;
		uint64_t bytes = 0;
		if (!read_box_header(data + at, size - at, &box.type, &header, &bytes))
			return false;
		box.container = is_container(box.type);
		const uint8_t* payload = data + at + header;
		const size_t payloadBytes = size_t(bytes - header);
		if (box.container) {
			if (!parse_boxes(payload, payloadBytes, depth + 1, &box.children))
				return false;
		} else {
			box.payload.assign(payload, payload + payloadBytes);
		}
		out->push_back(std::move(box));
		at += size_t(bytes);
	}
	return true;
}

// One box of the type read whole into tree form.
bool parse_box(const uint8_t* data, uint64_t bytes, uint32_t type, FlatBox* out)
{
	std::vector<FlatBox> boxes;
	// The bytes must be exactly one box, with nothing after it.
	if (!parse_boxes(data, size_t(bytes), 0, &boxes) || boxes.size() != 1 || boxes[0].type != type)
		return false;
	*out = std::move(boxes[0]);
	return true;
}

// Sizes are worked out afresh from the contents, so a changed box needs no size kept up to date by
// hand. Children are written to a body of their own first, because the size goes ahead of them.
void write_box(const FlatBox& box, std::vector<uint8_t>& out)
{
	std::vector<uint8_t> body;
	if (box.container) {
		for (const FlatBox& child : box.children)
			write_box(child, body);
	}
	const std::vector<uint8_t>& payload = box.container ? body : box.payload;
	const uint64_t bytes = payload.size() + 8;
	// The 64-bit form has a header 8 bytes longer, which its size must count: a payload of
	// 4294967288 bytes makes 4294967296 with the short header, one too many for 32 bits, so
	// 4294967304 is written.
	if (bytes > UINT32_MAX) {
		put_be(out, 1, 4);
		put_be(out, box.type, 4);
		put_be(out, bytes + 8, 8);
	} else {
		put_be(out, bytes, 4);
		put_be(out, box.type, 4);
	}
	out.insert(out.end(), payload.begin(), payload.end());
}

// The first child of the type, or null. The pointer is into the children vector, so adding or
// erasing children there can leave it dangling.
FlatBox* find_child(FlatBox& box, uint32_t type)
{
	for (FlatBox& child : box.children) {
		if (child.type == type)
			return &child;
	}
	return nullptr;
}

FlatBox* find_path(FlatBox& box, std::initializer_list<uint32_t> path)
{
	FlatBox* at = &box;
	for (uint32_t type : path) {
		at = find_child(*at, type);
		if (at == nullptr)
			return nullptr;
	}
	return at;
}

// The offset counts from the start of the file, and description is the 1-based number of an entry
// in the track's 'stsd'.
struct FlatChunk {
	uint64_t offset;
	uint32_t samples;
	uint32_t description;
};

// One track's samples as the fragments give them. Uncompressed sound is
// indexed frame by frame, as a movie written in one piece indexes it.
struct FlatTrack {
	FlatBox* trak = nullptr;  // in the index read, which stays where it is
	uint32_t id = 0;
	uint32_t timescale = 0;
	uint32_t descriptions = 0;  // the sample descriptions in its stsd
	// When set, sampleCount counts single frames, frameBytes is the size of each, and the
	// per-sample lists below stay empty.
	bool frames = false;
	uint32_t frameBytes = 0;
	uint32_t defaultDescription = 1;
	uint32_t defaultDuration = 0;
	uint32_t defaultSize = 0;
	uint32_t defaultFlags = 0;

	// sizes, durations and timeOffsets run in parallel, one element for each sample in decoding
	// order.
	std::vector<uint32_t> sizes;
	std::vector<uint32_t> durations;
	std::vector<int64_t> timeOffsets;
	std::vector<uint32_t> syncSamples;  // 1-based
	std::vector<FlatChunk> chunks;
	uint64_t sampleCount = 0;
	uint64_t mediaDuration = 0;
	int64_t presentationEnd = 0;  // of the sample shown last, in media time
	bool hasTimeOffsets = false;
	bool negativeTimeOffsets = false;
};

// Sound whose movie samples are single frames of a fixed size.
bool is_uncompressed_sound(uint32_t format)
{
	switch (format) {
	case 'sowt':
	case 'twos':
	case 'lpcm':
	case 'in24':
	case 'in32':
	case 'fl32':
	case 'fl64':
	case 'raw ':
		return true;
	default:
		return false;
	}
}

// The offset of the field after the version, flags and the two times of a
// full box whose times are 32 bits in version 0 and 64 in version 1.
size_t after_times(const FlatBox& box)
{
	// The version and flags take 4 bytes and the two times 4 or 8 each: 4 + 2 * 4 = 12, or 4 + 2 *
	// 8 = 20. An empty payload gives 12, which the callers' length checks then refuse.
	return box.payload.empty() || box.payload[0] == 0 ? 12 : 20;
}

// field is what lies between the times and the duration: 8 bytes in a 'tkhd' (the id and a
// reserved word), 4 in an 'mdhd' or 'mvhd' (the timescale). A version 0 'tkhd' must therefore have
// 12 + 8 + 4 = 24 bytes.
bool has_duration_field(const FlatBox& box, size_t field)
{
	const bool wide = !box.payload.empty() && box.payload[0] == 1;
	return box.payload.size() >= after_times(box) + field + (wide ? 8 : 4);
}

// A track of the index, checked to hold every box the finish reads or
// sets.
bool read_track(FlatBox& trak, FlatTrack* track)
{
	track->trak = &trak;
	FlatBox* tkhd = find_child(trak, 'tkhd');
	FlatBox* mdhd = find_path(trak, {'mdia', 'mdhd'});
	FlatBox* stsd = find_path(trak, {'mdia', 'minf', 'stbl', 'stsd'});
	// set_duration and build_index use these boxes without checking them again, so a track that
	// lacks one has to be refused here.
	if (tkhd == nullptr || mdhd == nullptr || stsd == nullptr || !has_duration_field(*tkhd, 8) ||
		!has_duration_field(*mdhd, 4))
		return false;
	ffBigEndianReader id(tkhd->payload);
	id.Skip(after_times(*tkhd));
	track->id = id.U32();
	ffBigEndianReader scale(mdhd->payload);
	scale.Skip(after_times(*mdhd));
	track->timescale = scale.U32();
	// After the version and flags come the entry count, then the first entry's size and its
	// format. That first format alone decides whether the track is indexed by frames.
	ffBigEndianReader entry(stsd->payload);
	entry.Skip(4);
	track->descriptions = entry.U32();
	entry.Skip(4);
	track->frames = is_uncompressed_sound(entry.U32());
	return id.Ok() && scale.Ok() && entry.Ok() && track->timescale != 0 && track->descriptions != 0;
}

bool read_tracks(FlatBox& moov, std::vector<FlatTrack>* out)
{
	for (FlatBox& trak : moov.children) {
		if (trak.type != 'trak')
			continue;
		FlatTrack track;
		if (!read_track(trak, &track))
			return false;
		// Fragments name their track by id, so two tracks with one id could not be told apart.
		for (const FlatTrack& other : *out) {
			if (other.id == track.id)
				return false;
		}
		out->push_back(std::move(track));
	}
	FlatBox* mvex = find_child(moov, 'mvex');
	if (mvex == nullptr || out->empty())
		return false;
	// Each 'trex' gives the values a track's fragments fall back on. One for an unknown id is
	// passed over, and a track without one keeps the defaults set in FlatTrack.
	for (FlatBox& trex : mvex->children) {
		if (trex.type != 'trex')
			continue;
		ffBigEndianReader reader(trex.payload);
		reader.Skip(4);
		const uint32_t id = reader.U32();
		for (FlatTrack& track : *out) {
			if (track.id != id)
				continue;
			track.defaultDescription = reader.U32();
			track.defaultDuration = reader.U32();
			track.defaultSize = reader.U32();
			track.defaultFlags = reader.U32();
		}
		if (!reader.Ok())
			return false;
	}
	return true;
}

// What holds for one 'traf': the track's 'trex' values, with those its 'tfhd' gives put in their
// place.
struct FlatDefaults {
	uint32_t description;
	uint32_t duration;
	uint32_t size;
	uint32_t flags;
};

// A sample of at least one byte: the run that holds it has the bytes.
bool add_sample(FlatTrack& track, uint32_t duration, uint32_t size, uint32_t flags, int64_t timeOffset)
{
	// mediaDuration never passes kMaxMediaTime, so adding a 32-bit duration to it cannot overflow
	// before the comparison.
	if (size == 0 || track.mediaDuration + duration > kMaxMediaTime)
		return false;
	if (track.frames) {
		// A packet of frames: its duration counts them.
		if (duration == 0 || size % duration != 0)
			return false;
		// A packet of 4096 bytes lasting 1024 has frames of 4 bytes and adds 1024 samples. The
		// frame size must stay the same throughout the track, since the size table gives one size
		// for all of them.
		const uint32_t frameBytes = size / duration;
		if (track.frameBytes != 0 && track.frameBytes != frameBytes)
			return false;
		track.frameBytes = frameBytes;
		track.sampleCount += duration;
		track.mediaDuration += duration;
		track.presentationEnd = int64_t(track.mediaDuration);
		return true;
	}
	// Samples may be shown in another order than they are stored, so the last one stored need not
	// end last. Three samples of 100 with offsets 100, 200 and 0 end at 200, 400 and 300, which
	// leaves 400 here.
	track.presentationEnd = std::max(track.presentationEnd, int64_t(track.mediaDuration) + timeOffset + duration);
	track.sizes.push_back(size);
	track.durations.push_back(duration);
	track.timeOffsets.push_back(timeOffset);
	track.hasTimeOffsets = track.hasTimeOffsets || timeOffset != 0;
	track.negativeTimeOffsets = track.negativeTimeOffsets || timeOffset < 0;
	track.sampleCount++;
	track.mediaDuration += duration;
	// The count already includes this sample, which makes it the sample's 1-based number.
	if ((flags & kNonSyncSample) == 0)
		track.syncSamples.push_back(uint32_t(track.sampleCount));
	return true;
}

// The media bytes a fragment's samples must lie in.
struct FlatMedia {
	uint64_t at;
	uint64_t end;
};

// One run of samples, stored together from *position on: one chunk, in
// the fragment's media. Each sample has a byte at least, so the run's
// count is checked against the media left before a sample is kept.
bool read_run(const FlatBox& trun, FlatTrack& track, const FlatDefaults& defaults, uint64_t base,
	const FlatMedia& media, uint64_t* position)
{
	ffBigEndianReader reader(trun.payload);
	const uint32_t versionFlags = reader.U32();
	const uint32_t version = versionFlags >> 24;
	const uint32_t flags = versionFlags & 0xffffff;
	const uint32_t count = reader.U32();
	// The offset is signed and counts from base; the test refuses one that would fall before the
	// file's start or wrap around. Without the field, the run goes on where the one before it
	// ended, which *position still holds.
	if ((flags & kTrunDataOffset) != 0) {
		const int64_t offset = int32_t(reader.U32());
		if (offset < 0 ? uint64_t(-offset) > base : base + uint64_t(offset) < base)
			return false;
		*position = base + uint64_t(offset);
	}
	const uint32_t firstFlags = (flags & kTrunFirstFlags) != 0 ? reader.U32() : defaults.flags;
	// Each of the four flag bits 0x100 to 0x800 adds one 4-byte field to every sample. Flags 0x301
	// have two of them set, so a sample takes 8 bytes and a run of 100 needs 800 bytes left in the
	// box.
	const size_t perSample = 4 * size_t(__builtin_popcount(flags & 0xf00));
	// The position is tested first, so that media.end - *position cannot wrap when the count is
	// held against it.
	if (!reader.Ok() || *position < media.at || *position > media.end || count > media.end - *position ||
		(perSample != 0 && count > reader.Left() / perSample))
		return false;
	if (defaults.description == 0 || defaults.description > track.descriptions)
		return false;
	const uint64_t start = *position;
	// The chunk's sample count is the growth of sampleCount, not the run's own count: for
	// uncompressed sound one entry of the run adds many frames.
	const uint64_t samplesBefore = track.sampleCount;
	for (uint32_t i = 0; i < count; i++) {
		const uint32_t duration = (flags & kTrunDuration) != 0 ? reader.U32() : defaults.duration;
		const uint32_t size = (flags & kTrunSize) != 0 ? reader.U32() : defaults.size;
		// The first-sample flags replace the default for sample 0 only, and flags given per sample
		// override both.
		uint32_t sampleFlags = i == 0 ? firstFlags : defaults.flags;
		if ((flags & kTrunFlags) != 0)
			sampleFlags = reader.U32();
		int64_t timeOffset = 0;
		if ((flags & kTrunTimeOffset) != 0) {
			const uint32_t raw = reader.U32();
			// Version 0 offsets are unsigned and later ones signed: 0xffffffff is 4294967295 in
			// the first case and -1 in the second.
			timeOffset = version == 0 ? int64_t(raw) : int64_t(int32_t(raw));
		}
		if (size > media.end - *position || !add_sample(track, duration, size, sampleFlags, timeOffset))
			return false;
		*position += size;
	}
	// Sample numbers and counts are written to the tables as 32 bits.
	if (!reader.Ok() || track.sampleCount > UINT32_MAX)
		return false;
	if (count > 0)
		track.chunks.push_back(FlatChunk{start, uint32_t(track.sampleCount - samplesBefore), defaults.description});
	return true;
}

bool read_fragment(FlatBox& moof, uint64_t moofAt, const FlatMedia& media, std::vector<FlatTrack>& tracks)
{
	// Where a later 'traf' starts counting when its 'tfhd' gives neither an explicit base nor the
	// moof flag. With a 'moof' at 1000 and a first track whose runs end at 5000, the second
	// track's base is 5000, or 1000 if the flag is set.
	uint64_t previousEnd = moofAt;
	bool first = true;
	for (FlatBox& traf : moof.children) {
		if (traf.type != 'traf')
			continue;
		FlatBox* tfhd = find_child(traf, 'tfhd');
		if (tfhd == nullptr)
			return false;
		ffBigEndianReader reader(tfhd->payload);
		const uint32_t flags = reader.U32() & 0xffffff;
		const uint32_t id = reader.U32();
		const auto track = std::find_if(tracks.begin(), tracks.end(), [id](const FlatTrack& each) { return each.id == id; });
		if (track == tracks.end())
			return false;
		uint64_t base = first || (flags & kTfhdBaseIsMoof) != 0 ? moofAt : previousEnd;
		if ((flags & kTfhdBaseOffset) != 0)
			base = reader.U64();
		// The optional fields are stored in the order of their flag bits, starting with the base
		// offset above, so these reads cannot be rearranged.
		FlatDefaults defaults{track->defaultDescription, track->defaultDuration, track->defaultSize,
			track->defaultFlags};
		if ((flags & kTfhdDescription) != 0)
			defaults.description = reader.U32();
		if ((flags & kTfhdDuration) != 0)
			defaults.duration = reader.U32();
		if ((flags & kTfhdSize) != 0)
			defaults.size = reader.U32();
		if ((flags & kTfhdFlags) != 0)
			defaults.flags = reader.U32();
		if (!reader.Ok())
			return false;
		// Shared by all runs of this 'traf', each of which moves it past its own bytes.
		uint64_t position = base;
		for (const FlatBox& trun : traf.children) {
			if (trun.type == 'trun' && !read_run(trun, *track, defaults, base, media, &position))
				return false;
		}
		previousEnd = position;
		first = false;
	}
	return true;
}

// Runs of equal values, as (count, value) pairs.
template <class T>
std::vector<std::pair<uint32_t, T>> runs_of(const std::vector<T>& values)
{
	// Durations 512, 512, 1024 give (2, 512) and (1, 1024), the form in which 'stts' and 'ctts'
	// store them.
	std::vector<std::pair<uint32_t, T>> runs;
	for (const T& value : values) {
		if (!runs.empty() && runs.back().second == value)
			runs.back().first++;
		else
			runs.emplace_back(1, value);
	}
	return runs;
}

FlatBox full_box(uint32_t type, uint32_t versionFlags)
{
	FlatBox box;
	box.type = type;
	put_be(box.payload, versionFlags, 4);
	return box;
}

FlatBox time_to_sample(const FlatTrack& track)
{
	FlatBox stts = full_box('stts', 0);
	// Each frame lasts one unit of the timescale, so a single entry covers them all, and a track
	// without samples has no entry.
	if (track.frames) {
		put_be(stts.payload, track.sampleCount > 0 ? 1 : 0, 4);
		if (track.sampleCount > 0) {
			put_be(stts.payload, track.sampleCount, 4);
			put_be(stts.payload, 1, 4);
		}
		return stts;
	}
	const auto runs = runs_of(track.durations);
	put_be(stts.payload, runs.size(), 4);
	for (const auto& [count, duration] : runs) {
		put_be(stts.payload, count, 4);
		put_be(stts.payload, duration, 4);
	}
	return stts;
}

// An entry holds from its 1-based first chunk until the next entry, so one is written only where
// the layout changes. Chunks of 10, 10 and 6 samples with description 1 give (1, 10, 1) and (3, 6,
// 1). The entries are gathered apart because their count goes before them.
FlatBox sample_to_chunk(const FlatTrack& track)
{
	FlatBox stsc = full_box('stsc', 0);
	std::vector<std::pair<uint32_t, uint32_t>> layouts;
	for (const FlatChunk& chunk : track.chunks)
		layouts.emplace_back(chunk.samples, chunk.description);
	std::vector<uint8_t> entries;
	uint32_t entryCount = 0;
	for (size_t i = 0; i < layouts.size(); i++) {
		if (i > 0 && layouts[i] == layouts[i - 1])
			continue;
		put_be(entries, i + 1, 4);
		put_be(entries, layouts[i].first, 4);
		put_be(entries, layouts[i].second, 4);
		entryCount++;
	}
	put_be(stsc.payload, entryCount, 4);
	stsc.payload.insert(stsc.payload.end(), entries.begin(), entries.end());
	return stsc;
}

std::vector<FlatBox> sample_tables(const FlatTrack& track)
{
	std::vector<FlatBox> tables;
	tables.push_back(time_to_sample(track));
	if (track.hasTimeOffsets) {
		// Version 1 marks the offsets as signed.
		FlatBox ctts = full_box('ctts', track.negativeTimeOffsets ? 0x01000000 : 0);
		const auto runs = runs_of(track.timeOffsets);
		put_be(ctts.payload, runs.size(), 4);
		for (const auto& [count, offset] : runs) {
			put_be(ctts.payload, count, 4);
			put_be(ctts.payload, uint64_t(offset), 4);
		}
		tables.push_back(std::move(ctts));
	}
	// A track without this table has only sync samples, so it is left out just when that is true.
	// When there are none, an empty table is written to say so.
	if (!track.frames && track.syncSamples.size() != track.sampleCount) {
		FlatBox stss = full_box('stss', 0);
		put_be(stss.payload, track.syncSamples.size(), 4);
		for (uint32_t sample : track.syncSamples)
			put_be(stss.payload, sample, 4);
		tables.push_back(std::move(stss));
	}
	tables.push_back(sample_to_chunk(track));
	FlatBox stsz = full_box('stsz', 0);
	const bool sameSize = track.frames ||
		std::all_of(track.sizes.begin(), track.sizes.end(), [&](uint32_t size) { return size == track.sizes[0]; });
	// A size of 0 announces a table of sizes. It cannot be mistaken for a real size, since
	// add_sample refuses empty samples.
	put_be(stsz.payload, !sameSize ? 0 : track.frames ? track.frameBytes : track.sizes.empty() ? 0 : track.sizes[0], 4);
	put_be(stsz.payload, track.sampleCount, 4);
	if (!sameSize) {
		for (uint32_t size : track.sizes)
			put_be(stsz.payload, size, 4);
	}
	tables.push_back(std::move(stsz));
	// Testing the last chunk is enough while chunks are added in rising file order, which makes
	// its offset the largest.
	const bool wide = !track.chunks.empty() && track.chunks.back().offset > UINT32_MAX;
	FlatBox offsets = full_box(wide ? 'co64' : 'stco', 0);
	put_be(offsets.payload, track.chunks.size(), 4);
	for (const FlatChunk& chunk : track.chunks)
		put_be(offsets.payload, chunk.offset, wide ? 8 : 4);
	tables.push_back(std::move(offsets));
	return tables;
}

// Sets the duration of an mvhd, tkhd or mdhd; a version 0 box whose
// duration does not fit becomes version 1. field: the bytes between the
// times and the duration.
void set_duration(FlatBox& box, size_t field, uint64_t duration)
{
	std::vector<uint8_t>& payload = box.payload;
	// The box must have passed has_duration_field with the same field; the writes below check no
	// bounds.
	const bool wide = payload[0] == 1;
	const size_t at = after_times(box) + field;
	if (wide) {
		for (int i = 0; i < 8; i++)
			payload[at + size_t(i)] = uint8_t(duration >> (8 * (7 - i)));
		return;
	}
	if (duration <= UINT32_MAX) {
		for (int i = 0; i < 4; i++)
			payload[at + size_t(i)] = uint8_t(duration >> (8 * (3 - i)));
		return;
	}
	// The two times and the duration grow from 4 to 8 bytes each and everything else is copied, so
	// a version 0 'mdhd' goes from 24 bytes to 36. The payload is replaced last because the new
	// one is made from it.
	ffBigEndianReader reader(payload.data(), payload.size());
	std::vector<uint8_t> grown;
	put_be(grown, (reader.U32() & 0xffffff) | 0x01000000, 4);
	put_be(grown, reader.U32(), 8);
	put_be(grown, reader.U32(), 8);
	grown.insert(grown.end(), payload.begin() + 12, payload.begin() + ptrdiff_t(12 + field));
	put_be(grown, duration, 8);
	grown.insert(grown.end(), payload.begin() + ptrdiff_t(at + 4), payload.end());
	payload = std::move(grown);
}

// The edit that the fragments left open (duration 0) ends with the sample
// shown last; the track lasts as long as its edits. The track's duration
// in the movie's timescale.
bool finish_edits(FlatBox& edts, const FlatTrack& track, uint32_t movieScale, uint64_t* trackDuration)
{
	FlatBox* elst = find_child(edts, 'elst');
	if (elst == nullptr)
		return false;
	ffBigEndianReader reader(elst->payload);
	const uint32_t versionFlags = reader.U32();
	const bool wideIn = versionFlags >> 24 == 1;
	const uint32_t count = reader.U32();
	// An entry has a duration, a media time and a rate: 4 + 4 + 4 bytes in version 0, 8 + 8 + 4 in
	// version 1.
	if (!reader.Ok() || count > reader.Left() / (wideIn ? 20 : 12))
		return false;
	struct Edit {
		uint64_t duration;
		int64_t mediaTime;
		uint32_t rate;
	};
	std::vector<Edit> edits;
	bool wide = false;
	*trackDuration = 0;
	for (uint32_t i = 0; i < count; i++) {
		Edit edit{};
		edit.duration = wideIn ? reader.U64() : reader.U32();
		// Widened with its sign, because a media time of -1 marks an empty edit, which shows
		// nothing and keeps the duration it has.
		edit.mediaTime = wideIn ? int64_t(reader.U64()) : int64_t(int32_t(reader.U32()));
		edit.rate = reader.U32();
		// With a presentation end of 90000, a media time of 3000, a track timescale of 30000 and a
		// movie timescale of 1000, the edit lasts 87000 * 1000 / 30000 = 2900. Rounding up keeps
		// the last sample from being cut short.
		if (edit.duration == 0 && edit.mediaTime >= 0 && edit.mediaTime < track.presentationEnd)
			edit.duration = uint64_t(av_rescale_rnd(track.presentationEnd - edit.mediaTime, movieScale,
				track.timescale, AV_ROUND_UP));
		if (edit.duration > kMaxMediaTime || *trackDuration + edit.duration > kMaxMediaTime)
			return false;
		// One value too large for 32 bits turns the whole list into version 1, as entries cannot
		// differ in width.
		wide = wide || edit.duration > UINT32_MAX || edit.mediaTime > INT32_MAX;
		*trackDuration += edit.duration;
		edits.push_back(edit);
	}
	if (!reader.Ok())
		return false;
	elst->payload.clear();
	put_be(elst->payload, (versionFlags & 0xffffff) | (wide ? 0x01000000u : 0), 4);
	put_be(elst->payload, edits.size(), 4);
	for (const Edit& edit : edits) {
		put_be(elst->payload, edit.duration, wide ? 8 : 4);
		put_be(elst->payload, uint64_t(edit.mediaTime), wide ? 8 : 4);
		put_be(elst->payload, edit.rate, 4);
	}
	return true;
}

// The tables that are taken out of the 'stbl' before the new ones go in. One that sample_tables
// writes but this list lacks would end up in the index twice.
bool is_sample_table(uint32_t type)
{
	return type == 'stts' || type == 'ctts' || type == 'stss' || type == 'stsz' || type == 'stz2' ||
		type == 'stsc' || type == 'stco' || type == 'co64' || type == 'sdtp';
}

// The fragmented movie's index given the fragments' samples: the tables,
// the durations, no movie extends box.
bool build_index(FlatBox& moov, std::vector<FlatTrack>& tracks)
{
	FlatBox* mvhd = find_child(moov, 'mvhd');
	if (mvhd == nullptr || !has_duration_field(*mvhd, 4))
		return false;
	ffBigEndianReader scale(mvhd->payload);
	scale.Skip(after_times(*mvhd));
	const uint32_t movieScale = scale.U32();
	if (movieScale == 0)
		return false;
	uint64_t movieDuration = 0;
	for (FlatTrack& track : tracks) {
		// None of these can be null: read_track refused tracks without them.
		FlatBox* stbl = find_path(*track.trak, {'mdia', 'minf', 'stbl'});
		FlatBox* mdhd = find_path(*track.trak, {'mdia', 'mdhd'});
		FlatBox* tkhd = find_child(*track.trak, 'tkhd');
		std::vector<FlatBox> kept;
		// What is no sample table stays, above all 'stsd', which the chunks' description numbers
		// refer to.
		for (FlatBox& child : stbl->children) {
			if (!is_sample_table(child.type))
				kept.push_back(std::move(child));
		}
		for (FlatBox& table : sample_tables(track))
			kept.push_back(std::move(table));
		stbl->children = std::move(kept);
		// The 'mdhd' counts in the track's timescale, while 'tkhd' and 'mvhd' count in the
		// movie's. 1024 units at 48000 become 21.3 at 1000, rounded up to 22. If the track has
		// edits, their sum replaces this value.
		set_duration(*mdhd, 4, track.mediaDuration);
		uint64_t trackDuration = uint64_t(av_rescale_rnd(int64_t(track.mediaDuration), movieScale, track.timescale,
			AV_ROUND_UP));
		FlatBox* edts = find_child(*track.trak, 'edts');
		if (edts != nullptr && !finish_edits(*edts, track, movieScale, &trackDuration))
			return false;
		set_duration(*tkhd, 8, trackDuration);
		movieDuration = std::max(movieDuration, trackDuration);
	}
	set_duration(*mvhd, 4, movieDuration);
	// This has to come after the loop: erasing moves the boxes behind 'mvex' within the vector,
	// and the tracks' trak pointers into it would no longer hold.
	moov.children.erase(std::remove_if(moov.children.begin(), moov.children.end(),
		[](const FlatBox& box) { return box.type == 'mvex'; }), moov.children.end());
	return true;
}

}  // namespace

// The index as read, and its tracks pointing into it.
struct ffFlatTracks {
	FlatBox moov;
	std::vector<FlatTrack> tracks;
};

ffFlatIndex::ffFlatIndex() : fTracks(std::make_unique<ffFlatTracks>()) {}

// Defined here because destroying the unique_ptr needs the complete ffFlatTracks.
ffFlatIndex::~ffFlatIndex() = default;

bool ffFlatIndex::ReadIndex(const uint8_t* data, uint64_t bytes)
{
	// The old tracks point into the tree that is about to be replaced, so they go first.
	fTracks->tracks.clear();
	fFragments = 0;
	return parse_box(data, bytes, 'moov', &fTracks->moov);
}

bool ffFlatIndex::IsFragmented()
{
	return find_child(fTracks->moov, 'mvex') != nullptr;
}

bool ffFlatIndex::AddFragment(const uint8_t* data, uint64_t bytes, uint64_t moofAt, uint64_t mediaAt,
	uint64_t mediaEnd)
{
	// The tracks are read with the first fragment rather than in ReadIndex, because read_tracks
	// fails without an 'mvex' and IsFragmented must be able to answer for such an index.
	if (fFragments == 0 && !read_tracks(fTracks->moov, &fTracks->tracks))
		return false;
	FlatBox moof;
	// Media bounds in the wrong order would make the remaining-byte counts in read_run wrap. After
	// a failure part way through, samples already added stay in the tracks.
	if (mediaAt > mediaEnd || !parse_box(data, bytes, 'moof', &moof) ||
		!read_fragment(moof, moofAt, FlatMedia{mediaAt, mediaEnd}, fTracks->tracks))
		return false;
	fFragments++;
	return true;
}

// Needs at least one fragment added, and leaves out empty on failure. The tree itself is changed
// on the way.
bool ffFlatIndex::Build(std::vector<uint8_t>* out)
{
	out->clear();
	if (fFragments == 0 || !build_index(fTracks->moov, fTracks->tracks))
		return false;
	write_box(fTracks->moov, *out);
	return true;
}
