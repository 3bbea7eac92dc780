#pragma once
#include <cstdint>

// A recording is written in fragments (an empty index, then moof and mdat
// pairs), so that a studio that dies mid-show leaves a movie players read
// up to its last fragment. ffFlattenMovie makes such a file, once
// finished, a plain movie in place, with its index after the media as a
// movie written in one piece has it: no sample moves. One mdat box comes
// to span the old header and every fragment, whose boxes become bytes no
// reader looks at, and the index the fragments held is written after
// them. The index is written before the box header that makes the file
// plain, so a failure or a crash on the way leaves the fragmented movie.
//
// descriptor: the movie, open for reading and writing, the muxer done with
// it. 0, also for a movie without fragments, left as it is;
// zerr_unsupported_format when the file is not such a movie (left as it
// is); a read's or write's failure as ffOutputResult gives it.
int32_t ffFlattenMovie(int descriptor);
