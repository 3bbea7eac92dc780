/*
 * Presents a zBuffer as a zStream, with a read and write position over the buffer's bytes.
 * fWritten is the logical length and may be smaller than the buffer, because writes grow the
 * buffer in steps to save resizing. Write moves both fPosition and fWritten, while the reading
 * side stops at readable(), which also allows for a buffer resized from outside.
 */
#include "zBufferStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zBuffer.h"
#include "zErrors.h"

// Bytes already in the buffer count as written. A step of zero or less is replaced because
// EnsureBufferSize divides by it.
zBufferStream::zBufferStream(zBuffer* buffer, int32_t growStep)
	: zStream(kEverything), fBuffer(buffer), fWritten(buffer->Length()),
	  fGrowStep(growStep > 0 ? growStep : kDefaultGrowStep)
{
}

int32_t zBufferStream::ResizeBufferToFit()
{
	return fBuffer->ResizeTo(static_cast<uint32_t>(fWritten),
		zBuffer::kKeepContents | zBuffer::kNeverShrink);
}

int32_t zBufferStream::EnsureBufferSize(int64_t size)
{
	int64_t length = fBuffer->Length();
	if (length >= size)
		return 0;
	// Grows by at least one step, rounded up to whole steps. With length 100 and step 64, size 110
	// gives 164, and size 200 needs 100 more, rounded to 128, giving 228.
	int64_t grow = std::max<int64_t>(fGrowStep, size - length);
	grow = (grow + fGrowStep - 1) / fGrowStep * fGrowStep;
	// Checked in 64 bits, before the cast below could wrap.
	if (length + grow > UINT32_MAX)
		return zerr_failed;
	return fBuffer->ResizeTo(static_cast<uint32_t>(length + grow), zBuffer::kKeepContents);
}

int32_t zBufferStream::OptimalBufferSize() const
{
	return fGrowStep;
}

int32_t zBufferStream::Truncate()
{
	// The minimum keeps a position beyond the end from lengthening the stream; the buffer keeps
	// its size.
	fWritten = std::min(fWritten, fPosition);
	return 0;
}

// Returns the whole stream whatever the position, in memory the caller must release with free().
// An empty stream succeeds with a null array and size 0.
int32_t zBufferStream::ReadAll(uint8_t** array, int64_t* size)
{
	if (array == nullptr || size == nullptr)
		return zerr_bad_argument;
	*array = nullptr;
	*size = 0;
	if (fWritten == 0)
		return 0;
	// calloc: bytes written past a buffer someone has since shrunk read 0.
	uint8_t* bytes = static_cast<uint8_t*>(calloc(static_cast<size_t>(fWritten), 1));
	if (bytes == nullptr)
		return zerr_failed;
	memcpy(bytes, fBuffer->Data(), static_cast<size_t>(readable()));
	fPosition = fWritten;
	*array = bytes;
	*size = fWritten;
	return 0;
}

int32_t zBufferStream::ReadAll(zBuffer* buffer)
{
	if (buffer == nullptr)
		return zerr_bad_argument;
	uint32_t count = static_cast<uint32_t>(readable());
	if (buffer->SetAndCopyData(fBuffer->Data(), count, 0) != 0)
		return zerr_failed;
	fPosition = count;
	return 0;
}

int32_t zBufferStream::Read(void* destination, int32_t count, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (count < 0 || (count > 0 && destination == nullptr))
		return zerr_bad_argument;
	if (count == 0)
		return 0;
	if (fPosition >= readable())
		return zerr_end_of_stream;
	// A short read succeeds: with 10 readable bytes, position 7 and count 5, 3 are delivered.
	int64_t n = std::min<int64_t>(count, readable() - fPosition);
	memcpy(destination, fBuffer->Data() + fPosition, static_cast<size_t>(n));
	fPosition += n;
	if (received != nullptr)
		*received = static_cast<int32_t>(n);
	return 0;
}

int32_t zBufferStream::Write(const void* data, int32_t count, int32_t* written)
{
	if (written != nullptr)
		*written = 0;
	if (int32_t err = resolve_write_count(data, &count); err != 0)
		return err;
	if (count == 0)
		return 0;
	int64_t end = fPosition + count;
	// The length is tested again after growing, since the memcpy relies on it. Failure leaves
	// position and written length unchanged.
	if (end > fBuffer->Length() && (EnsureBufferSize(end) != 0 || end > fBuffer->Length()))
		return zerr_failed;
	memcpy(fBuffer->Data() + fPosition, data, static_cast<size_t>(count));
	fPosition = end;
	// Overwriting bytes in the middle must not shorten the stream.
	fWritten = std::max(fWritten, fPosition);
	if (written != nullptr)
		*written = count;
	return 0;
}

int32_t zBufferStream::Seek(int64_t offset, int32_t mode)
{
	return seek_within(fWritten, offset, mode, &fPosition);
}

int64_t zBufferStream::Position() const
{
	return fPosition;
}

int32_t zBufferStream::StreamSize(int64_t* size)
{
	if (size == nullptr)
		return zerr_bad_argument;
	*size = fWritten;
	return 0;
}

// Written bytes still inside the buffer: its owner may have shrunk it.
int64_t zBufferStream::readable() const
{
	return std::min<int64_t>(fWritten, fBuffer->Length());
}
