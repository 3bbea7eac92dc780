#pragma once
#include <cstdint>

struct AVIOContext;

// A movie file's descriptor as the muxer's output, opened here rather than
// by FFmpeg's file protocol, which truncates whatever is at the path: the
// file is created exclusively unless replace says the operator chose to
// replace it, and even then only a regular file is replaced; a symbolic
// link at the path is never followed. 0; fferr_file_exists when a file is
// there that may not be replaced (a link, a pipe, a device: always), -1006
// when access is denied, -1253 when the disk is full, -1001 for any other
// failure.
// The descriptor is open for reading as well: the finished movie is
// rewritten in place. While the io is open, what is written reaches the
// disk every few seconds, synced from a thread of its own.
int32_t ffOpenFileIO(const char* path, bool replace, AVIOContext** out);
// The descriptor under an io made by ffOpenFileIO, its buffer written out
// first. 0 and *descriptor, or the write's failure as ffOutputResult gives
// it.
int32_t ffFlushFileIO(AVIOContext* io, int* descriptor);
// Flushes and closes the descriptor and frees the context; null is fine.
void ffCloseFileIO(AVIOContext** io);
