#pragma once
#include <cstdint>

// A block of bytes: picture data, file contents, XML output, media frames.
// The buffer either owns its allocation (malloc'd, freed by the buffer) or
// merely names bytes that belong to someone else. New bytes are never
// cleared. Not copyable: two buffers freeing one block would be a double
// free; ownership moves with std::move or CopyAndOwn. One thread at a time.
class zBuffer {
public:
	static constexpr uint32_t kKeepContents = 1;
	static constexpr uint32_t kAlign32 = 2;    // data on a 32-byte boundary
	static constexpr uint32_t kNeverShrink = 4;  // keep the block when shrinking

	explicit zBuffer(uint32_t size = 0, uint32_t flags = 0);  // empty when memory runs out
	zBuffer(void* data, uint32_t size, bool own);  // own: data came from malloc
	zBuffer(zBuffer&& other) noexcept;
	zBuffer& operator=(zBuffer&& other) noexcept;
	zBuffer(const zBuffer&) = delete;
	zBuffer& operator=(const zBuffer&) = delete;
	~zBuffer();

	uint8_t* Data() const { return fData; }
	uint32_t Length() const { return fLength; }

	// Takes the other's bytes and the duty to free them; the other still
	// names the bytes but will not free them.
	void CopyAndOwn(zBuffer& other);
	void MakeEmpty();
	void SetData(void* data, uint32_t size, bool own);
	// 0, or -1 when memory cannot be had (the buffer is then unchanged).
	int32_t ResizeTo(uint32_t size, uint32_t flags);
	int32_t SetAndCopyData(const void* data, uint32_t size, uint32_t flags);
	uint16_t Checksum() const;

private:
	bool is_aligned_block() const;

	uint8_t* fOwner = nullptr;  // the allocation this buffer frees
	uint8_t* fData = nullptr;   // fOwner, or its first 32-byte boundary
	uint32_t fLength = 0;
};
