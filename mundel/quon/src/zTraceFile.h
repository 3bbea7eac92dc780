#pragma once
#include "zStream.h"
#include "zString.h"

// A log file in a shared folder such as /tmp, where anyone may have put a
// link or a file of their own under our name. It is opened without
// following a link, close-on-exec, readable and writable by its owner only
// (mode 0600 when created), and refused unless it is a regular file of the
// calling user with no other name (a hard link). Writes always append, each in one call, so lines of
// several writers never interleave. One thread at a time.
class zTraceFile : public zStream {
public:
	// 0 with a new open file in outFile, and whether this call created it;
	// zerr_failed when the path cannot be opened or is refused.
	static int32_t Create(const char* path, zTraceFile** outFile, bool* outCreated);
	zTraceFile& operator=(const zTraceFile&) = delete;
	~zTraceFile() override;

	const char* Name() const override;
	int32_t Close() override;
	// Empties the file through the open descriptor: the path may name
	// another file by now.
	int32_t Truncate() override;
	int32_t ReadAll(uint8_t** array, int64_t* size) override;
	int32_t ReadAll(zBuffer* buffer) override;
	// Reads from a read position of its own, which starts at 0.
	int32_t Read(void* destination, int32_t count, int32_t* received) override;
	int32_t Write(const void* data, int32_t count, int32_t* written) override;
	int32_t StreamSize(int64_t* size) override;

private:
	zTraceFile(const char* path, int descriptor);
	int32_t read_at(int64_t offset, uint8_t* to, int64_t count);

	zString fPath;
	int fDescriptor;
	int64_t fReadPosition = 0;
};
