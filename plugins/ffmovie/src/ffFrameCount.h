#pragma once
#include <vector>

#include "ffFormat.h"

struct AVFormatContext;

// Gives the video tracks that are not pictures their frame count and
// duration (in time-base units), from what the file states and from its
// packets: the frame count the file gives, else duration times frame rate;
// the duration the stream states, stretched to the end of its last frame
// (a variable frame rate can leave frames past it). A stream whose length
// the file does not state is read whole, its packets counted. Each track
// then is a still when it holds one frame. Reads and seeks the demuxer,
// which the caller drops afterwards; a read failure ends the count with
// what was read.
void ffCountFrames(AVFormatContext* context, std::vector<ffTrackInfo>& tracks);
