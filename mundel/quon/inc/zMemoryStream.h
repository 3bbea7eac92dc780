#pragma once
#include <vector>

#include "zStream.h"

// A growable stream in memory made of fixed-size chunks. Growing appends
// whole chunks and never moves bytes already held, so writing a large
// document copies each byte once. It can also serve a caller's bytes
// read-only. One thread at a time.
class zMemoryStream : public zStream {
public:
	explicit zMemoryStream(int32_t chunkSize);
	zMemoryStream& operator=(const zMemoryStream&) = delete;
	~zMemoryStream() override;

	// Closes the stream, then reads the caller's bytes in place; they must
	// stay valid until the next Close. Writes then fail.
	void SetReadOnlyBuffer(const void* data, int32_t size);

	int32_t OptimalBufferSize() const override;  // the chunk size
	int32_t Close() override;                     // releases every chunk
	int32_t Truncate() override;
	int32_t ReadAll(uint8_t** array, int64_t* size) override;
	int32_t ReadAll(zBuffer* buffer) override;
	int32_t Read(void* destination, int32_t count, int32_t* received) override;
	int32_t Write(const void* data, int32_t count, int32_t* written) override;
	int32_t Seek(int64_t offset, int32_t mode) override;
	int64_t Position() const override;
	int32_t StreamSize(int64_t* size) override;

private:
	void copy_out(int64_t from, uint8_t* to, int64_t count) const;

	int32_t fChunkSize;
	std::vector<uint8_t*> fChunks;  // each fChunkSize bytes
	bool fOwnsChunks = true;
	int64_t fLength = 0;
	int64_t fPosition = 0;
};
