/*
 * Keeps a growing stream in memory as a list of equal chunks: byte p lies in chunk p / fChunkSize
 * at offset p % fChunkSize, so growing never moves old data. SetReadOnlyBuffer fits a caller's
 * block into the same scheme as one chunk of exactly its size, which is not freed. Read and both
 * ReadAll methods fetch their bytes through copy_out and then move fPosition themselves.
 */
#include "zMemoryStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zBuffer.h"
#include "zErrors.h"

namespace {

constexpr int32_t kFallbackChunkSize = 4096;

}  // namespace

zMemoryStream::zMemoryStream(int32_t chunkSize)
	: zStream(kEverything), fChunkSize(chunkSize > 0 ? chunkSize : kFallbackChunkSize)
{
}

zMemoryStream::~zMemoryStream()
{
	Close();
}

// Close must run before fOwnsChunks is cleared, or the old chunks would never be freed. The data
// is not copied, so it must stay valid while the stream uses it.
void zMemoryStream::SetReadOnlyBuffer(const void* data, int32_t size)
{
	Close();
	fOwnsChunks = false;
	fAbility = kReadOnly;
	if (data == nullptr || size <= 0)
		return;
	// Never written: the ability forbids it.
	fChunks.push_back(static_cast<uint8_t*>(const_cast<void*>(data)));
	fChunkSize = size;
	fLength = size;
}

int32_t zMemoryStream::OptimalBufferSize() const
{
	return fChunkSize;
}

int32_t zMemoryStream::Close()
{
	if (fOwnsChunks) {
		for (uint8_t* chunk : fChunks)
			free(chunk);
	}
	fChunks.clear();
	fLength = 0;
	fPosition = 0;
	return 0;
}

int32_t zMemoryStream::Truncate()
{
	// Chunks past the new length stay in the list, for later writes to fill or Close to free.
	fLength = std::min(fLength, fPosition);
	return 0;
}

int32_t zMemoryStream::ReadAll(uint8_t** array, int64_t* size)
{
	if (array == nullptr || size == nullptr)
		return zerr_bad_argument;
	*array = nullptr;
	*size = 0;
	if (fLength == 0)
		return 0;
	uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(fLength)));
	if (bytes == nullptr)
		return zerr_failed;
	copy_out(0, bytes, fLength);
	// This counts as reading to the end, so a Read that follows reports the end of the stream.
	fPosition = fLength;
	*array = bytes;
	*size = fLength;
	return 0;
}

int32_t zMemoryStream::ReadAll(zBuffer* buffer)
{
	if (buffer == nullptr)
		return zerr_bad_argument;
	if (fLength > UINT32_MAX || buffer->ResizeTo(static_cast<uint32_t>(fLength), 0) != 0)
		return zerr_failed;
	copy_out(0, buffer->Data(), fLength);
	fPosition = fLength;
	return 0;
}

int32_t zMemoryStream::Read(void* destination, int32_t count, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (count < 0 || (count > 0 && destination == nullptr))
		return zerr_bad_argument;
	if (fPosition >= fLength)
		return zerr_end_of_stream;
	int64_t n = std::min<int64_t>(count, fLength - fPosition);
	copy_out(fPosition, static_cast<uint8_t*>(destination), n);
	fPosition += n;
	if (received != nullptr)
		*received = static_cast<int32_t>(n);
	return 0;
}

int32_t zMemoryStream::Write(const void* data, int32_t count, int32_t* written)
{
	if (written != nullptr)
		*written = 0;
	if (!(fAbility & kAbilityWrite))
		return zerr_failed;
	if (int32_t err = resolve_write_count(data, &count); err != 0)
		return err;
	int64_t end = fPosition + count;
	// Rounds up: with 4096-byte chunks, 200 bytes written at 4000 end at 4200 and need 2 chunks.
	// The copy loop then puts 96 bytes in the first and 104 in the second.
	size_t needed = static_cast<size_t>((end + fChunkSize - 1) / fChunkSize);
	// Every chunk first, so running out of memory writes nothing.
	while (fChunks.size() < needed) {
		uint8_t* chunk = static_cast<uint8_t*>(malloc(static_cast<size_t>(fChunkSize)));
		if (chunk == nullptr)
			return zerr_failed;
		fChunks.push_back(chunk);
	}
	const uint8_t* from = static_cast<const uint8_t*>(data);
	for (int64_t at = fPosition; at < end;) {
		int64_t offset = at % fChunkSize;
		int64_t n = std::min<int64_t>(fChunkSize - offset, end - at);
		memcpy(fChunks[static_cast<size_t>(at / fChunkSize)] + offset, from, static_cast<size_t>(n));
		from += n;
		at += n;
	}
	fPosition = end;
	// Overwriting bytes in the middle must not shorten the stream.
	fLength = std::max(fLength, fPosition);
	if (written != nullptr)
		*written = count;
	return 0;
}

int32_t zMemoryStream::Seek(int64_t offset, int32_t mode)
{
	return seek_within(fLength, offset, mode, &fPosition);
}

int64_t zMemoryStream::Position() const
{
	return fPosition;
}

int32_t zMemoryStream::StreamSize(int64_t* size)
{
	if (size == nullptr)
		return zerr_bad_argument;
	*size = fLength;
	return 0;
}

// Callers must keep from + count within fLength, since the chunk index is not checked here. Each
// turn copies up to the end of one chunk at most.
void zMemoryStream::copy_out(int64_t from, uint8_t* to, int64_t count) const
{
	while (count > 0) {
		int64_t offset = from % fChunkSize;
		int64_t n = std::min<int64_t>(fChunkSize - offset, count);
		memcpy(to, fChunks[static_cast<size_t>(from / fChunkSize)] + offset, static_cast<size_t>(n));
		to += n;
		from += n;
		count -= n;
	}
}
