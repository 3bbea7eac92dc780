#pragma once
#include "zStream.h"

// A stream over a fixed block of the caller's memory, which it neither
// owns nor frees. A write past the end of the block is cut short and
// reports zerr_disk_full with the count that fitted. One thread at a time.
class zMemPtrStream : public zStream {
public:
	zMemPtrStream(void* memory, int64_t size);
	zMemPtrStream& operator=(const zMemPtrStream&) = delete;

	int32_t OptimalBufferSize() const override;  // the memory size
	// A copy of the whole block, whatever the position.
	int32_t ReadAll(uint8_t** array, int64_t* size) override;
	// Makes the buffer a view of the block, without copy or ownership.
	int32_t ReadAll(zBuffer* buffer) override;
	int32_t Read(void* destination, int32_t count, int32_t* received) override;
	int32_t Write(const void* data, int32_t count, int32_t* written) override;
	int32_t Seek(int64_t offset, int32_t mode) override;
	int64_t Position() const override;

private:
	uint8_t* fMemory;
	int64_t fSize;
	int64_t fPosition = 0;
};
