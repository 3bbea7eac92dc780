/*
 * Presents a fixed block of the caller's memory as a stream that can be read and written. The
 * block does not grow: writes overwrite it in place and stop at its end. Read, Write and Seek
 * share fPosition, while both ReadAll methods take the whole block and leave that position where
 * it is.
 */
#include "zMemPtrStream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "zBuffer.h"
#include "zErrors.h"

// Null memory or a negative size makes an empty stream, so a size above 0 implies that fMemory is
// not null.
zMemPtrStream::zMemPtrStream(void* memory, int64_t size)
	: zStream(kReadWrite), fMemory(static_cast<uint8_t*>(memory)),
	  fSize(memory != nullptr ? std::max<int64_t>(size, 0) : 0)
{
}

int32_t zMemPtrStream::OptimalBufferSize() const
{
	return static_cast<int32_t>(std::min<int64_t>(fSize, INT32_MAX));
}

int32_t zMemPtrStream::ReadAll(uint8_t** array, int64_t* size)
{
	if (array == nullptr || size == nullptr)
		return zerr_bad_argument;
	*array = nullptr;
	*size = 0;
	if (fSize == 0)
		return 0;
	uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(fSize)));
	if (bytes == nullptr)
		return zerr_failed;
	memcpy(bytes, fMemory, static_cast<size_t>(fSize));
	*array = bytes;
	*size = fSize;
	return 0;
}

int32_t zMemPtrStream::ReadAll(zBuffer* buffer)
{
	if (buffer == nullptr)
		return zerr_bad_argument;
	if (fSize > UINT32_MAX)
		return zerr_failed;
	buffer->SetData(fMemory, static_cast<uint32_t>(fSize), false);
	return 0;
}

int32_t zMemPtrStream::Read(void* destination, int32_t count, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (count < 0 || (count > 0 && destination == nullptr))
		return zerr_bad_argument;
	// Only a read that starts at the end reports it; one that runs into the end returns 0 with
	// fewer bytes.
	if (fPosition >= fSize)
		return zerr_end_of_stream;
	int64_t n = std::min<int64_t>(count, fSize - fPosition);
	memcpy(destination, fMemory + fPosition, static_cast<size_t>(n));
	fPosition += n;
	if (received != nullptr)
		*received = static_cast<int32_t>(n);
	return 0;
}

int32_t zMemPtrStream::Write(const void* data, int32_t count, int32_t* written)
{
	if (written != nullptr)
		*written = 0;
	if (int32_t err = resolve_write_count(data, &count); err != 0)
		return err;
	// With 4 bytes left and a count of 10, 4 are copied, the position moves to the end, written
	// says 4 and the result is zerr_disk_full.
	int64_t n = std::min<int64_t>(count, fSize - fPosition);
	if (n > 0)
		memcpy(fMemory + fPosition, data, static_cast<size_t>(n));
	fPosition += n;
	if (written != nullptr)
		*written = static_cast<int32_t>(n);
	// A cut-short write is lost data: the caller must hear of it.
	return n < count ? zerr_disk_full : 0;
}

int32_t zMemPtrStream::Seek(int64_t offset, int32_t mode)
{
	return seek_within(fSize, offset, mode, &fPosition);
}

int64_t zMemPtrStream::Position() const
{
	return fPosition;
}
