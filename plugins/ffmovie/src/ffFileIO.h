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
int32_t ffOpenFileIO(const char* path, bool replace, AVIOContext** out);
// Flushes and closes the descriptor and frees the context; null is fine.
void ffCloseFileIO(AVIOContext** io);
