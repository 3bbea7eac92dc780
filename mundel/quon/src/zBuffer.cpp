/*
 * Holds a block of bytes that it either owns or merely points at. fOwner is the pointer to free,
 * null for borrowed data, while fData is where the bytes start and may lie further in to meet the
 * alignment. ResizeTo decides whether the block can stay, grow in place or must be replaced, and
 * the copying functions build on it.
 */
#include "zBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uintptr_t kAlignment = 32;
constexpr uint32_t kShrinkSlack = 64;

uint8_t* first_boundary(uint8_t* block)
{
	uintptr_t at = reinterpret_cast<uintptr_t>(block);
	// An address with remainder 8 advances by 24. The outer remainder turns 32 into 0 for one
	// already on a boundary.
	return block + ((kAlignment - at % kAlignment) % kAlignment);
}

}  // namespace

zBuffer::zBuffer(uint32_t size, uint32_t flags)
{
	// There are no old contents to keep. The result is dropped, so a caller detects failure by
	// comparing Length with size.
	ResizeTo(size, flags & ~kKeepContents);
}

// With own set, data must come from malloc, as free releases it.
zBuffer::zBuffer(void* data, uint32_t size, bool own)
{
	SetData(data, size, own);
}

zBuffer::zBuffer(zBuffer&& other) noexcept
	: fOwner(std::exchange(other.fOwner, nullptr)),
	  fData(std::exchange(other.fData, nullptr)),
	  fLength(std::exchange(other.fLength, 0))
{
}

zBuffer& zBuffer::operator=(zBuffer&& other) noexcept
{
	if (&other != this) {
		MakeEmpty();
		fOwner = std::exchange(other.fOwner, nullptr);
		fData = std::exchange(other.fData, nullptr);
		fLength = std::exchange(other.fLength, 0);
	}
	return *this;
}

zBuffer::~zBuffer()
{
	free(fOwner);
}

void zBuffer::CopyAndOwn(zBuffer& other)
{
	if (&other == this)
		return;
	if (fOwner != other.fOwner)
		free(fOwner);
	fOwner = other.fOwner;
	fData = other.fData;
	fLength = other.fLength;
	// other still points at the bytes but no longer owns them, so its view lasts only as long as
	// this buffer keeps the block.
	other.fOwner = nullptr;
}

void zBuffer::MakeEmpty()
{
	free(fOwner);
	fOwner = nullptr;
	fData = nullptr;
	fLength = 0;
}

void zBuffer::SetData(void* data, uint32_t size, bool own)
{
	uint8_t* bytes = static_cast<uint8_t*>(data);
	// Setting the block already owned must not free it; with own false this hands it back to the
	// caller.
	if (fOwner != bytes)
		free(fOwner);
	fOwner = own ? bytes : nullptr;
	fData = bytes;
	fLength = size;
}

int32_t zBuffer::ResizeTo(uint32_t size, uint32_t flags)
{
	if (size == 0) {
		MakeEmpty();
		return 0;
	}
	bool align = (flags & kAlign32) != 0;
	// From 200 bytes, a resize to 150 keeps the block, while one to 100 gives back 100 bytes and
	// takes a new block unless kNeverShrink is set. The subtraction cannot wrap, since a larger
	// size has already settled the test.
	bool newBlock = size > fLength || (align && !is_aligned_block())
		|| (fLength - size >= kShrinkSlack && !(flags & kNeverShrink));
	if (!newBlock) {
		fLength = size;
		return 0;
	}

	// Growing an owned, unaligned block in place spares a copy (large
	// blocks are remapped, not moved), so a buffer grown step by step
	// does not cost quadratic time.
	if ((flags & kKeepContents) && !align && size > fLength && fOwner != nullptr
		&& fData == fOwner) {
		void* grown = realloc(fOwner, size);
		if (grown == nullptr)
			return -1;
		fOwner = fData = static_cast<uint8_t*>(grown);
		fLength = size;
		return 0;
	}

	// The extra 32 bytes leave room to move the start up to a boundary.
	uint8_t* block = static_cast<uint8_t*>(malloc(size_t{size} + (align ? kAlignment : 0)));
	if (block == nullptr)
		return -1;
	uint8_t* data = align ? first_boundary(block) : block;
	if ((flags & kKeepContents) && fData != nullptr)
		memcpy(data, fData, std::min(size, fLength));
	// Freed only after the copy, so a failed malloc leaves the old contents intact.
	free(fOwner);
	fOwner = block;
	fData = data;
	fLength = size;
	return 0;
}

int32_t zBuffer::SetAndCopyData(const void* data, uint32_t size, uint32_t flags)
{
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	if (size > 0 && bytes >= fData && bytes < fData + fLength) {
		// The source lies inside this buffer, which the resize may free.
		zBuffer copy(size, flags & kAlign32);
		if (copy.Length() != size)
			return -1;
		memcpy(copy.Data(), bytes, size);
		*this = std::move(copy);
		return 0;
	}
	int32_t result = ResizeTo(size, flags & ~kKeepContents);
	if (result == 0 && size > 0)
		memcpy(fData, bytes, size);
	return result;
}

uint16_t zBuffer::Checksum() const
{
	uint16_t sum = 0;
	// A last odd byte is left out: 01 02 03 04 05 gives 0x0201 ^ 0x0403 = 0x0602.
	uint32_t even = fLength & ~1u;
	for (uint32_t i = 0; i < even; i += 2)
		sum ^= static_cast<uint16_t>(fData[i] | (fData[i + 1] << 8));
	return sum;
}

bool zBuffer::is_aligned_block() const
{
	return fOwner != nullptr && fData == first_boundary(fOwner);
}
