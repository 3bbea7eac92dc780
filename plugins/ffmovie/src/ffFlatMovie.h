#pragma once
#include <cstdint>
#include <functional>

// A recording is written in fragments (an empty index, then moof and mdat
// pairs), so that a studio that dies mid-show leaves a movie players read
// up to its last fragment. ffFlattenMovie makes such a file, once
// finished, a plain movie in place, with its index after the media as a
// movie written in one piece has it: no sample moves. One mdat box comes
// to span the old header and every fragment, whose boxes become bytes no
// reader looks at, and the index the fragments held is written after
// them.
//
// Every state the file passes through reads as a movie, on the disk too:
// the index is written and synced before the box header that makes the
// file plain, which is synced in turn. A failure or a power cut on the way
// leaves the fragmented movie. Nothing is renamed.
//
// The file is read as a hostile one: counts, sizes and offsets that its
// bytes cannot hold, or tables that do not add up, are refused before
// anything is written, and the memory taken grows with the samples the
// file really holds.

// How the file may end.
enum class ffFlatEnd {
	kWhole,     // the muxer finished it: every box is whole
	kMayBeCut,  // its writer died: the fragment it was writing, cut short, is dropped
};

// descriptor: the movie, open for reading and writing, no one writing it.
// onDisk, when set, is called after each step, once the file as it then
// stands is on the disk. 0, also for a movie without fragments, left as it
// is; zerr_unsupported_format when the file is not such a movie (left as
// it is; with kMayBeCut also a movie that holds no whole fragment, or no
// index); a read's, write's or sync's failure as ffOutputResult gives it.
int32_t ffFlattenMovie(int descriptor, ffFlatEnd end = ffFlatEnd::kWhole, const std::function<void()>& onDisk = {});
