#pragma once
#include "zStream.h"

class zBuffer;

// A stream that reads and writes a caller's zBuffer, growing it in
// multiples of the grow step. It starts at position 0 with the buffer's
// length as its written length, so writing into a buffer that holds bytes
// overwrites them from the start and leaves a longer tail in place. The
// buffer stays with its owner and must outlive the stream. One thread at
// a time.
class zBufferStream : public zStream {
public:
	static constexpr int32_t kDefaultGrowStep = 4096;

	explicit zBufferStream(zBuffer* buffer, int32_t growStep = kDefaultGrowStep);  // 0: default
	zBufferStream& operator=(const zBufferStream&) = delete;

	// Cuts the buffer's length to what was written, keeping its block.
	int32_t ResizeBufferToFit();
	int32_t EnsureBufferSize(int64_t size);

	int32_t OptimalBufferSize() const override;  // the grow step
	int32_t Truncate() override;
	int32_t ReadAll(uint8_t** array, int64_t* size) override;
	int32_t ReadAll(zBuffer* buffer) override;
	int32_t Read(void* destination, int32_t count, int32_t* received) override;
	int32_t Write(const void* data, int32_t count, int32_t* written) override;
	int32_t Seek(int64_t offset, int32_t mode) override;
	int64_t Position() const override;
	int32_t StreamSize(int64_t* size) override;

private:
	int64_t readable() const;

	zBuffer* fBuffer;
	int64_t fWritten;
	int64_t fPosition = 0;
	int32_t fGrowStep;
};
