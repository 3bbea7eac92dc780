/*
 * Supplies a stream's default answers and the whole-stream operations built from Read, Write, Seek
 * and Position. The defaults describe a stream that cannot seek or truncate, with nothing to do on
 * open, close or flush. The loops share one rule for Read: 0 and zerr_end_of_stream may both come
 * with bytes, and any other result is an error that ends the work and is returned or taken as a
 * difference.
 */
#include "zStream.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cstring>

#include "zErrors.h"

namespace {

constexpr int32_t kDefaultBufferSize = 512;

}  // namespace

zStream::~zStream() = default;

const char* zStream::Name() const
{
	return "";
}

int32_t zStream::OptimalBufferSize() const
{
	return kDefaultBufferSize;
}

int32_t zStream::Open()
{
	return 0;
}

int32_t zStream::Close()
{
	return 0;
}

int32_t zStream::Truncate()
{
	return zerr_failed;
}

void zStream::FreeReadAll(uint8_t* array)
{
	free(array);
}

int32_t zStream::FastRead(void* context, zFastReadProc callback)
{
	if (callback == nullptr)
		return zerr_bad_argument;
	// At least one byte, so that a stream giving 0 or less as its best size can still move
	// forward.
	int32_t size = std::max(OptimalBufferSize(), 1);
	uint8_t* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
	if (block == nullptr)
		return zerr_failed;
	int32_t result = 0;
	for (;;) {
		int32_t count = 0;
		int32_t read = Read(block, size, &count);
		if (read != 0 && read != zerr_end_of_stream) {
			result = read;
			break;
		}
		bool last = read == zerr_end_of_stream;
		// The final bytes arrive together with last set, and count may be 0 then. A non-zero
		// answer from the callback stops the reading and becomes the result.
		result = callback(context, block, count, last);
		if (result != 0 || last)
			break;
	}
	free(block);
	return result;
}

int32_t zStream::Seek(int64_t, int32_t)
{
	return zerr_failed;
}

int64_t zStream::Position() const
{
	return 0;
}

// Finds the size by seeking to the end and back, so it fails on a stream that keeps the default
// Seek.
int32_t zStream::StreamSize(int64_t* size)
{
	if (size == nullptr)
		return zerr_bad_argument;
	int64_t was = Position();
	if (Seek(0, kFromEnd) != 0)
		return zerr_failed;
	*size = Position();
	Seek(was, kFromStart);
	return 0;
}

int32_t zStream::Flush()
{
	return 0;
}

int32_t zStream::BulkWriteAll(zStream* destination, zStream* source, int32_t chunk)
{
	if (destination == nullptr || source == nullptr || chunk <= 0)
		return zerr_bad_argument;
	uint8_t* block = static_cast<uint8_t*>(malloc(static_cast<size_t>(chunk)));
	if (block == nullptr)
		return zerr_failed;
	int32_t result = 0;
	for (bool last = false; !last;) {
		int32_t count = 0;
		int32_t read = source->Read(block, chunk, &count);
		// last is noted before the write, so bytes that come together with the end of the stream
		// are still copied. 1200 bytes with a chunk of 512 go over as 512, 512 and 176.
		last = read == zerr_end_of_stream;
		if (read != 0 && !last) {
			result = read;
			break;
		}
		// A read without bytes ends the copy even when it reports 0; otherwise such a source would
		// loop forever.
		if (count == 0)
			break;
		int32_t written = 0;
		int32_t wrote = destination->Write(block, count, &written);
		if (wrote != 0 || written < count) {
			// The destination's own code says more than a bare failure.
			result = wrote != 0 ? wrote : zerr_failed;
			break;
		}
	}
	free(block);
	return result;
}

int32_t zStream::ExactCopy(zStream* destination, zStream* source, int32_t chunk)
{
	if (destination == nullptr || source == nullptr)
		return zerr_bad_argument;
	if (!(destination->Ability() & kAbilityResize))
		return zerr_failed;
	int64_t was = source->Position();
	source->Seek(0, kFromStart);
	destination->Seek(0, kFromStart);
	int32_t result = BulkWriteAll(destination, source, chunk);
	// Comes after the writes so that a destination that was longer than the source can lose its
	// old tail. The source then gets its position back, while the destination is not moved back.
	destination->Truncate();
	source->Seek(was, kFromStart);
	return result;
}

// Returns 0 for equal and 1 for different, comparing from the current positions and moving both
// streams. Reading single bytes keeps the two in step even if they deliver blocks of different
// sizes.
int32_t zStream::FindDifference(zStream& other)
{
	for (;;) {
		uint8_t mine = 0;
		uint8_t theirs = 0;
		int32_t myCount = 0;
		int32_t theirCount = 0;
		int32_t myResult = Read(&mine, 1, &myCount);
		int32_t theirResult = other.Read(&theirs, 1, &theirCount);
		if (myResult != theirResult || myCount != theirCount)
			return 1;
		// Both gave nothing: the same end, or the same error (which
		// cannot prove the streams equal).
		if (myCount == 0)
			return myResult == 0 || myResult == zerr_end_of_stream ? 0 : 1;
		if (mine != theirs)
			return 1;
	}
}

zStream& zStream::operator=(zStream& other)
{
	// A stream copied onto itself would read and write through one shared position.
	if (&other != this) {
		Seek(0, kFromStart);
		other.Seek(0, kFromStart);
		BulkWriteAll(this, &other, kDefaultBufferSize);
	}
	return *this;
}

int32_t zStream::seek_within(int64_t end, int64_t offset, int32_t mode, int64_t* position)
{
	switch (mode) {
	case kFromStart:
	case kFromEnd:
		// Offsets from the end count backwards and are positive: with end 100, an offset of 30
		// gives position 70.
		if (offset < 0 || offset > end)
			return zerr_failed;
		*position = mode == kFromStart ? offset : end - offset;
		return 0;
	case kFromCurrent:
		// Comparing against differences avoids the sum position + offset, which could overflow. At
		// 40 of 100, offsets from -40 to 60 pass. A refused seek leaves position unchanged.
		if (offset < -*position || offset > end - *position)
			return zerr_failed;
		*position += offset;
		return 0;
	default:
		return zerr_failed;
	}
}

int32_t zStream::resolve_write_count(const void* data, int32_t* count)
{
	// A count of -1 means NUL-terminated text; strnlen's limit keeps its length within int32_t.
	// With null data the -1 stays and is refused below, while null with a count of 0 passes.
	if (*count == -1 && data != nullptr)
		*count = static_cast<int32_t>(strnlen(static_cast<const char*>(data), INT32_MAX));
	if (*count < 0 || (*count > 0 && data == nullptr))
		return zerr_bad_argument;
	return 0;
}
