#pragma once
#include <cstdio>
#include <memory>

#include "zStream.h"
#include "zString.h"

// A file through the C library. Created closed; Open picks the mode from
// the ability and the append flag (every file is opened close-on-exec).
// Buffered unless told otherwise, so a failed write may surface only at
// Flush or Close, which report it. One thread at a time.
class zFileStream : public zStream {
public:
	explicit zFileStream(const char* path = nullptr, uint8_t ability = kReadOnly,
		bool append = false);
	zFileStream& operator=(const zFileStream&) = delete;
	~zFileStream() override;

	void SetPath(const char* path);
	void SetAbility(uint8_t ability);
	void DoBuffering(bool on);
	// Linux files carry no creator and type codes: succeeds, does nothing.
	int32_t ChangeMacCreatorType(uint32_t creator, uint32_t type);

	const char* Name() const override;
	int32_t Open() override;
	int32_t Close() override;
	int32_t ReadAll(uint8_t** array, int64_t* size) override;
	int32_t ReadAll(zBuffer* buffer) override;
	int32_t Read(void* destination, int32_t count, int32_t* received) override;
	int32_t Write(const void* data, int32_t count, int32_t* written) override;
	// kFromEnd passes the offset to the C library unchanged (it counts
	// forward from the end).
	int32_t Seek(int64_t offset, int32_t mode) override;
	int64_t Position() const override;
	int32_t Flush() override;

	static bool Exists(const char* path);
	static int64_t FileSize(const char* path);              // 0 when it cannot be opened
	static int64_t LastModificationTime(const char* path);  // seconds since 1970, 0 on failure
	static int32_t RemoveFile(const char* path);
	static const char* GetTemporaryDirectory(zString* out);
	// Creates a new empty file, mode 0600, in $TMPDIR (else /tmp) and puts
	// its path in out. The name is the format with its first "%ld" replaced
	// by a random number ("tolv_temporary_file_%ld" when the format is null
	// or has none); nothing else of the format is interpreted. The file is
	// made with O_EXCL and without following links, so it is never one that
	// was there before. -1 (out empty) when no name could be taken.
	static int32_t CreateTemporaryFile(zString* out, const char* format = nullptr);
	static FILE* os_fopen(const char* path, const char* mode);  // adds close-on-exec
	static int32_t ReadEntireFile(const char* path, zBuffer* buffer);
	// Saves length bytes as the file at path: writes a temporary file
	// beside it, flushes it to the disk and renames it over the target, so
	// readers see the old file or the whole new one and a failure leaves the
	// old file as it was. A path that is a symbolic link saves into the
	// file the link leads to, and the link stays. An existing file keeps
	// its permissions; a new one gets 0666 less the umask. 0,
	// zerr_disk_full or zerr_failed.
	static int32_t SaveAtomically(const char* path, const void* data, size_t length);

private:
	int32_t measure(int64_t* size);

	FILE* fFile = nullptr;
	zString fPath;
	bool fAppend;
	bool fBuffered = true;
	std::unique_ptr<char[]> fStdioBuffer;  // lent to fFile until it closes
};
