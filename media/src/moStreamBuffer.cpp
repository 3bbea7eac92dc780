/*
 * Hands out aligned memory buffers from a pool and takes a buffer back when its last writing
 * reference is released. A group makes its buffers up front, for a given size or a media format,
 * and can add more when none is free. The release that brings a buffer's count to zero sends it
 * through its group to the pool, then to the return callback. A buffer holds its group by plain
 * pointer, so the group must outlive those releases.
 */
#include "moStreamBuffer.h"

#include <cstdlib>
#include <memory>

#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zErrors.h"

namespace {

constexpr uintptr_t kStreamAlignment = 32;
constexpr int32_t kPageBytes = 4096;

// The bytes of one buffer for the format, or moerr_bad_size.
int64_t buffer_bytes(const moMediaRecord& format)
{
	const uint32_t type = uint32_t(format.AsInt32(kMoType, 0));
	if (type == kMoTypeVideo) {
		const int32_t width = format.AsInt32(kMoWidth, 0);
		const uint32_t colourSpace = uint32_t(format.AsInt32(kMoColourSpace, 0));
		const int32_t least = moColourSpace::BytesPerRow(width, colourSpace, false);
		int32_t bytesPerRow = format.AsInt32(kMoBytesPerRow, 0);
		if (bytesPerRow == 0)
			bytesPerRow = least;
		// A stored row shorter than the pixels it must hold would make a
		// short buffer.
		if (least < 0 || bytesPerRow < int64_t(width) * moColourSpace::BitsPerPixel(colourSpace) / 8)
			return moerr_bad_size;
		return moColourSpace::FrameBytes(format.AsInt32(kMoHeight, 0), bytesPerRow);
	}
	if (type == kMoTypeAudio) {
		// One second of sound: 16 bits, 2 channels at 48000 Hz is 2 * 2 * 48000 = 192000 bytes. A
		// missing key reads as 0 and ends as moerr_bad_size.
		const int64_t bytes = int64_t(format.AsInt32(kMoBitsPerSample, 0) / 8) *
			format.AsInt32(kMoChannels, 0) * int64_t(format.AsDouble(kMoSampleRate, 0.0));
		if (bytes <= 0 || bytes > moColourSpace::kMaxFrameBytes)
			return moerr_bad_size;
		return bytes;
	}
	return moerr_bad_size;
}

}  // namespace

moStreamBuffer::~moStreamBuffer()
{
	std::free(fStorage);
}

int32_t moStreamBuffer::Create(int32_t size, moStreamBufferGroup* group)
{
	std::free(fStorage);
	fStorage = nullptr;
	fData = nullptr;
	fDataSize = 0;
	if (size <= 0 || size > moColourSpace::kMaxFrameBytes)
		return moerr_bad_size;
	fStorage = std::malloc(size_t(size) + kStreamAlignment);
	if (fStorage == nullptr)
		return moerr_buffer_alloc_failed;
	// Rounds up to a multiple of 32: 0x1010 + 31 = 0x102f, masked to 0x1020. The 32 extra bytes
	// make room for the shift. Only fStorage, not fData, may be freed.
	fData = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(fStorage) + kStreamAlignment - 1) &
		~(kStreamAlignment - 1));
	fDataSize = size;
	fGroup = group;
	return 0;
}

void moStreamBuffer::AddWritingRef()
{
	fWritingRefs.fetch_add(1, std::memory_order_acq_rel);
}

int32_t moStreamBuffer::ReleaseWriting()
{
	const int32_t left = fWritingRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
	if (left != 0)
		return left;
	if (fGroup != nullptr)
		fGroup->buffer_returned(this);
	return 0;
}

int32_t moStreamBuffer::ReturnToGroupIfWritingRefCountIsZero()
{
	// Taking and dropping a reference reuses the zero test: 0 goes to 1 and back, so the buffer
	// returns; 2 goes to 3 and back, so it stays out.
	AddWritingRef();
	return ReleaseWriting();
}

moStreamBufferGroup::~moStreamBufferGroup()
{
	fPool.RemoveAndDeleteAll();
}

int32_t moStreamBufferGroup::CreateBuffers(int32_t count, int32_t size, bool touchPages)
{
	if (count < 0)
		return zerr_bad_argument;
	// Kept for GetBuffer, which grows the pool with buffers of this size.
	fBufferSize = size;
	for (int32_t i = 0; i < count; i++) {
		auto buffer = std::make_unique<moStreamBuffer>();
		// A failure part way leaves the buffers already added in the pool.
		if (int32_t err = buffer->Create(size, this); err < 0)
			return err;
		if (touchPages) {
			auto* bytes = static_cast<char*>(buffer->GetPointer());
			// One write makes the system back a page now, not at first use.
			for (int32_t page = 0; page < size / kPageBytes; page++)
				bytes[int64_t(page) * kPageBytes] = 0;
		}
		fPool.Add(buffer.release());
	}
	return 0;
}

int32_t moStreamBufferGroup::GetBuffer(moStreamBuffer** out, bool grow)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (fPool.Get(out) == 0)
		return 0;
	if (grow) {
		auto buffer = std::make_unique<moStreamBuffer>();
		if (buffer->Create(fBufferSize, this) == 0) {
			// Added taken: added free, it could go to another taker first.
			*out = buffer.get();
			fPool.Add(buffer.release(), zPool<moStreamBuffer>::kTaken);
			return 0;
		}
	}
	return moerr_no_free_buffer;
}

void moStreamBufferGroup::SetBufferReturnFunction(ReturnFunction function, void* data)
{
	fReturnFunction = function;
	fReturnData = data;
}

moStreamBuffer* moStreamBufferGroup::PeekBufferAt(int32_t index)
{
	return fPool.ItemAt(index);
}

void moStreamBufferGroup::buffer_returned(moStreamBuffer* buffer)
{
	if (buffer == nullptr)
		return;
	fPool.Return(buffer);
	if (fReturnFunction != nullptr)
		fReturnFunction(buffer, fReturnData);
}

moStreamBufferGroup* moStreamBufferGroup::CreateForFormat(const moMediaRecord& format, int32_t count)
{
	const int64_t bytes = buffer_bytes(format);
	if (bytes <= 0)
		return nullptr;
	auto group = std::make_unique<moStreamBufferGroup>();
	// A count of 0 gives an empty group that can still grow.
	if (group->CreateBuffers(count, int32_t(bytes), false) < 0)
		return nullptr;
	return group.release();
}
