#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A plain movie's index as its own tables give it, read box by box (not
// through a demuxer, which would mend or hide what a table says), for
// tests that compare one movie's index with another's. Tables are
// expanded to one value per sample.

struct ffEdit {
	uint64_t duration;  // in the movie's timescale
	int64_t mediaTime;
	uint32_t rate;
	bool operator==(const ffEdit&) const = default;
};

struct ffTrackTables {
	uint32_t handler = 0;  // 'vide', 'soun', 'hint'
	uint32_t timescale = 0;
	uint64_t mediaDuration = 0;  // mdhd's
	uint64_t trackDuration = 0;  // tkhd's, in the movie's timescale
	std::vector<ffEdit> edits;
	std::vector<uint32_t> sizes;
	std::vector<uint32_t> durations;
	std::vector<int64_t> timeOffsets;    // empty without a ctts
	bool hasSyncTable = false;           // stss: without one every sample is a sync sample
	std::vector<uint32_t> syncSamples;   // 1-based
	bool wideOffsets = false;            // co64 rather than stco
	std::vector<uint64_t> chunkOffsets;
	std::vector<uint64_t> sampleOffsets; // where each sample's bytes begin in the file
};

struct ffMovieTables {
	uint32_t timescale = 0;
	uint64_t duration = 0;  // mvhd's
	std::vector<ffTrackTables> tracks;
};

// The tables of the movie at path; false (with a test failure saying why)
// when its index cannot be read or a table does not add up.
bool ffReadMovieTables(const std::string& path, ffMovieTables* out);

// One sample constructor of an RTP hint sample: a packet's bytes taken
// from a sample of a track the hint track refers to.
struct ffHintReference {
	int32_t track;        // the reference's index (-1: the hint track itself)
	uint32_t sample;      // 1-based
	uint32_t offset;      // in the sample
	uint32_t length;
	bool operator==(const ffHintReference&) const = default;
};

// Every sample constructor of the hint track's samples, in order; false
// (with a failure) when a hint sample cannot be read.
bool ffReadHintReferences(const std::string& path, const ffTrackTables& hint, std::vector<ffHintReference>* out);

// The bytes of each sample of the track.
bool ffReadSamples(const std::string& path, const ffTrackTables& track, std::vector<std::vector<uint8_t>>* out);
