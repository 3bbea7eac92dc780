/*
 * A frame is both a record that describes its format and the owner of one memory block for its
 * samples. Allocate sizes the block from a format and then copies that format in, so that the two
 * agree. The lock calls hand out the block's address, and the read and indexed variants end in the
 * same plain pair.
 */
#include "roMediaFrame.h"

#include <cstring>
#include <limits>

#include "moMediaKeys.h"
#include "roMediaFormat.h"
#include "zBuffer.h"
#include "zIDGenerator.h"
#include "zTime.h"

roMediaFrame::roMediaFrame()
	: fFrameID(zIDGenerator::Generate(120)), fClock(zTime::MicroNow)
{
}

roMediaFrame::~roMediaFrame()
{
	delete fData;
}

void* roMediaFrame::LockPixels()
{
	AddUse();
	return fData != nullptr ? fData->Data() : nullptr;
}

void roMediaFrame::UnlockPixels()
{
	ContentChanged();
}

void* roMediaFrame::LockPixelsForRead()
{
	return LockPixels();
}

void roMediaFrame::UnlockPixelsForRead()
{
	UnlockPixels();
}

void roMediaFrame::CommitPixels()
{
}

void* roMediaFrame::LockPixelsAt(int32_t)
{
	return LockPixels();
}

void roMediaFrame::UnlockPixelsAt(int32_t)
{
	UnlockPixels();
}

void roMediaFrame::CommitPixelsAt(int32_t)
{
	CommitPixels();
}

bool roMediaFrame::IsCommitDone(int32_t)
{
	return true;
}

bool roMediaFrame::MatchesFormat(const zRecord& format, int64_t byteSize)
{
	if (DataSize() != byteSize)
		return false;
	// Anything but audio is matched on size alone. Audio needs its layout compared too: 16-bit
	// stereo and 32-bit mono both take 4 bytes per sample.
	if (format.AsUInt32(kMoType, 0) != kMoTypeAudio)
		return true;
	return format.AsInt32(kMoBitsPerSample, 0) == AsInt32(kMoBitsPerSample, 0) &&
		format.AsInt32(kMoChannels, 0) == AsInt32(kMoChannels, 0) &&
		format.AsInt32(kMoSampleRate, 0) == AsInt32(kMoSampleRate, 0);
}

void roMediaFrame::ClearPixels()
{
	if (void* pixels = LockPixels())
		std::memset(pixels, 0, static_cast<size_t>(DataSize()));
	UnlockPixels();
}

int32_t roMediaFrame::Touch(int64_t usedMicros)
{
	fReusableMark = 0;
	fLastUse = usedMicros;
	// Returns the count from before the increment, so 0 means that nobody held the frame.
	return fHoldCount++;
}

int32_t roMediaFrame::ReleaseHold()
{
	return fHoldCount--;
}

int64_t roMediaFrame::DataSize()
{
	return fData != nullptr ? fData->Length() : 0;
}

int32_t roMediaFrame::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roMediaFrame::AddRef()
{
	return Concrete_AddRef();
}

int32_t roMediaFrame::Release()
{
	return Concrete_Release();
}

bool roMediaFrame::Allocate(const zRecord& format, int32_t count)
{
	const int64_t bytes = roMediaFormat_ByteSize(format, count);
	if (bytes <= 0 || !allocate_data(bytes))
		return false;
	// Copied only once the memory exists, so a failed call leaves the earlier format and block in
	// place.
	Copy(format, true, true);
	fSampleCount = count;
	return true;
}

void roMediaFrame::MarkReusable()
{
	fReusableMark++;
}

bool roMediaFrame::allocate_data(int64_t bytes)
{
	// ResizeTo is given 32 bits; a larger size would be cut short by the cast.
	if (bytes <= 0 || bytes > std::numeric_limits<uint32_t>::max())
		return false;
	auto* data = new zBuffer(0, 0);
	if (data->ResizeTo(static_cast<uint32_t>(bytes), zBuffer::kAlign32) != 0) {
		delete data;
		return false;
	}
	// The old block goes only after the new one has its size. Addresses got from LockPixels before
	// this are dead afterwards.
	delete fData;
	fData = data;
	return true;
}
