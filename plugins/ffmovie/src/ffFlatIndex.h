#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct ffFlatTracks;

// The index of a movie written in fragments, turned in memory into the
// index of the plain movie (see ffFlatMovie.h): the fragmented movie's own
// index, then each fragment in file order, then Build. Nothing here reads
// or writes the file.
//
// What is read is checked as it comes, as from a hostile file: a count,
// size or offset the file's bytes cannot hold, or tables that do not add
// up, make a call answer false, and what is kept grows with the samples
// the fragments' media bytes really hold, never with a count they claim.
class ffFlatIndex {
public:
	ffFlatIndex();
	~ffFlatIndex();
	ffFlatIndex(const ffFlatIndex&) = delete;
	ffFlatIndex& operator=(const ffFlatIndex&) = delete;

	// The moov box whole (its header included); false when it cannot be
	// read. Whether it is a fragmented movie's shows at the first fragment.
	bool ReadIndex(const uint8_t* data, uint64_t bytes);
	// A moof box whole, found at the file's position moofAt, whose samples
	// all lie in [mediaAt, mediaEnd): the payload of the mdat box right
	// after it. After ReadIndex; false when this is
	// not a fragment of that index's movie.
	bool AddFragment(const uint8_t* data, uint64_t bytes, uint64_t moofAt, uint64_t mediaAt, uint64_t mediaEnd);
	int Fragments() const { return fFragments; }
	// Whether the index read is a fragmented movie's.
	bool IsFragmented();
	// The plain movie's index, a moov box, into *out: sample tables from
	// the fragments, durations, the edits the fragments left open ended,
	// no movie extends box.
	bool Build(std::vector<uint8_t>* out);

private:
	std::unique_ptr<ffFlatTracks> fTracks;
	int fFragments = 0;
};
