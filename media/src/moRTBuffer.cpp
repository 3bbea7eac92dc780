#include "moRTBuffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "moErrors.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zSignal.h"
#include "zTrace.h"

namespace {

constexpr int64_t kRTAlignment = 32;

int64_t monotonic_micros()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether a half holds the start of a range: its end is excluded, so a
// read starting where the writer stopped waits for the next write.
bool holds_start(double start, double end, double time)
{
	return start <= time && time < end;
}

bool holds_end(double start, double end, double time)
{
	return start <= time && time <= end;
}

}  // namespace

moRTBuffer::rt_buffer::rt_buffer(char* storage, char* data) : fStorage(storage), fData(data)
{
}

void moRTBuffer::rt_buffer::Clear()
{
	fFill = 0;
	fStart = -1.0;
	fEnd = -1.0;
}

moRTBuffer::moRTBuffer() : fLock(zCritical::Factory(1)), fSignal(zSignal::Factory())
{
}

moRTBuffer::~moRTBuffer() = default;

std::unique_ptr<moRTBuffer::rt_buffer> moRTBuffer::make_half(int64_t capacity)
{
	std::unique_ptr<char[]> storage(new (std::nothrow) char[capacity + kRTAlignment]());
	if (storage == nullptr)
		return nullptr;
	const uintptr_t address = reinterpret_cast<uintptr_t>(storage.get());
	char* data = storage.get() + (kRTAlignment - address % kRTAlignment) % kRTAlignment;
	std::unique_ptr<rt_buffer> half(new (std::nothrow) rt_buffer(storage.get(), data));
	if (half != nullptr)
		storage.release();
	return half;
}

int32_t moRTBuffer::Initalize(int32_t capacity)
{
	if (capacity <= 0)
		return zerr_bad_argument;
	if (capacity > kMaxCapacity)
		return zerr_no_memory;

	zCriticalLocker lock(fLock.get());
	if (fA != nullptr)
		return zerr_bad_state;
	std::unique_ptr<rt_buffer> a = make_half(capacity);
	std::unique_ptr<rt_buffer> b = make_half(capacity);
	if (a == nullptr || b == nullptr)
		return zerr_no_memory;
	fA = std::move(a);
	fB = std::move(b);
	fCurrent = fA.get();
	fCapacity = capacity;
	return 0;
}

void moRTBuffer::Reset()
{
	zCriticalLocker lock(fLock.get());
	if (fA == nullptr)
		return;
	fA->Clear();
	fB->Clear();
	fCurrent = fA.get();
}

moRTBuffer::rt_buffer* moRTBuffer::other_half(const rt_buffer* half) const
{
	return half == fA.get() ? fB.get() : fA.get();
}

// The other half starts afresh at `time`; what it held is dropped.
void moRTBuffer::switch_half_locked(double time)
{
	fCurrent = other_half(fCurrent);
	fCurrent->fFill = 0;
	fCurrent->fStart = time;
	fCurrent->fEnd = time;
}

// gapBytes is whole units times the unit, in floating point: a writer
// far ahead of the half must not overflow the conversion.
void moRTBuffer::fill_gap_locked(double gapBytes, double time, int32_t bytesPerUnit)
{
	if (gapBytes <= 0.0)
		return;
	rt_buffer* half = fCurrent;
	if (gapBytes > static_cast<double>(fCapacity - half->fFill)) {
		switch_half_locked(time);
		return;
	}
	const int64_t gap = static_cast<int64_t>(gapBytes);
	char* at = half->fData + half->fFill;
	if (gap <= bytesPerUnit && gap <= half->fFill)
		std::memcpy(at, at - gap, static_cast<size_t>(gap));  // repeat the last sample
	else
		std::memset(at, 0, static_cast<size_t>(gap));
	half->fFill += gap;
}

// A write at `time` before the current half's end: the new data replaces
// what it overlaps.
void moRTBuffer::trim_locked(double time, int32_t bytesPerUnit)
{
	rt_buffer* half = fCurrent;
	if (half->fStart > time) {
		half->fStart = time;
		half->fFill = 0;
		return;
	}
	const double overlap = std::trunc(half->fEnd - time) * bytesPerUnit;
	half->fFill = overlap >= static_cast<double>(half->fFill)
		? 0 : half->fFill - static_cast<int64_t>(overlap);
}

// A write larger than a half could never be read back whole: it is refused,
// and the trace says so, since only a caller's mistake makes one. The trace
// is written without the buffer's lock held.
int32_t moRTBuffer::check_fits(int32_t size)
{
	int64_t capacity = 0;
	{
		zCriticalLocker lock(fLock.get());
		if (fA == nullptr)
			return zerr_bad_state;
		if (size <= fCapacity)
			return 0;
		capacity = fCapacity;
	}
	zTrace::Default()->TraceNote("moRTBuffer: a write of %d bytes is larger than a half of %lld bytes; refused\n",
		int(size), (long long)capacity);
	return zerr_bad_argument;
}

int32_t moRTBuffer::WriteToBuffer(const void* data, int32_t size, int64_t, int64_t,
	double time, double duration, int32_t bytesPerUnit)
{
	// A finite end implies a finite time and duration.
	if (size < 0 || (data == nullptr && size > 0) || bytesPerUnit <= 0 || !(duration >= 0.0)
		|| !std::isfinite(time + duration))
		return zerr_bad_argument;

	if (int32_t err = check_fits(size); err < 0)
		return err;

	zCriticalLocker lock(fLock.get());

	rt_buffer* half = fCurrent;
	if (half->fStart < 0.0)
		half->fStart = time;
	if (half->fEnd >= 0.0) {
		if (time > half->fEnd)
			fill_gap_locked(std::trunc(time - half->fEnd) * bytesPerUnit, time, bytesPerUnit);
		else if (time < half->fEnd)
			trim_locked(time, bytesPerUnit);
	}
	if (fCapacity - fCurrent->fFill < size)
		switch_half_locked(time);

	half = fCurrent;
	if (size > 0)
		std::memcpy(half->fData + half->fFill, data, static_cast<size_t>(size));
	half->fFill += size;
	half->fEnd = time + duration;

	if (fWaitingReaders > 0) {
		fSignal->Signal();
		fWaitingReaders--;
	}
	return 0;
}

int32_t moRTBuffer::ReadFromBuffer(void* destination, int32_t size, int64_t, double time,
	double duration, int32_t bytesPerUnit)
{
	zCriticalLocker lock(fLock.get());
	return read_locked(static_cast<char*>(destination), size, time, duration, bytesPerUnit);
}

int32_t moRTBuffer::ReadFromBufferWithTimeout(void* destination, int32_t size, int64_t,
	double time, double duration, int32_t bytesPerUnit, int64_t timeoutMicros)
{
	char* out = static_cast<char*>(destination);
	int64_t left = timeoutMicros;

	// The count goes up under the same hold as the read that found nothing:
	// a write in between would otherwise wake nobody.
	fLock->Begin();
	int32_t result = read_locked(out, size, time, duration, bytesPerUnit);
	while ((result == moerr_data_pending || result == moerr_no_data) && left > 0) {
		fWaitingReaders++;
		fLock->End();
		const int64_t before = monotonic_micros();
		const bool woken = fSignal->Wait(left) == 0;
		fLock->Begin();
		if (!woken) {
			// Take back the raises of writes that found us counted, so
			// that the next wait does not end at once.
			fWaitingReaders = 0;
			while (fSignal->Wait(0) == 0) {
			}
			break;
		}
		result = read_locked(out, size, time, duration, bytesPerUnit);
		if (result == moerr_no_data)
			break;  // written, but not this range: the reader decides
		left -= monotonic_micros() - before;
	}
	fLock->End();
	return result;
}

int32_t moRTBuffer::WaitingReaders()
{
	zCriticalLocker lock(fLock.get());
	return fWaitingReaders;
}

namespace {

// Copies `size` bytes that begin at byte `position` of a half holding
// `fill` bytes; what lies before or after those bytes is silence.
void copy_clamped(char* out, int64_t size, const char* data, int64_t fill, double position)
{
	int64_t silence = 0;
	int64_t from = 0;
	if (position >= static_cast<double>(fill))
		silence = size;
	else if (position < 0.0)
		silence = -position >= static_cast<double>(size) ? size : static_cast<int64_t>(-position);
	else
		from = static_cast<int64_t>(position);
	const int64_t copied = std::min(size - silence, fill - from);
	std::memset(out, 0, static_cast<size_t>(silence));
	std::memcpy(out + silence, data + from, static_cast<size_t>(copied));
	std::memset(out + silence + copied, 0, static_cast<size_t>(size - silence - copied));
}

}  // namespace

int32_t moRTBuffer::read_locked(char* destination, int64_t size, double time, double duration,
	int32_t bytesPerUnit)
{
	if (size < 0 || destination == nullptr || bytesPerUnit <= 0)
		return zerr_bad_argument;
	if (fA == nullptr)
		return zerr_bad_state;

	const double end = time + duration;
	rt_buffer* first = nullptr;
	if (holds_start(fA->fStart, fA->fEnd, time))
		first = fA.get();
	else if (holds_start(fB->fStart, fB->fEnd, time))
		first = fB.get();
	if (first == nullptr) {
		if (fA->fStart <= time)
			return moerr_no_data;
		return fB->fStart == 0.0 ? moerr_no_data : moerr_read_is_late;
	}
	rt_buffer* other = other_half(first);
	rt_buffer* second = nullptr;
	if (holds_end(first->fStart, first->fEnd, end))
		second = first;
	else if (holds_end(other->fStart, other->fEnd, end))
		second = other;
	if (second == nullptr)
		return moerr_data_pending;

	const double offsetBytes = std::trunc(time - first->fStart) * bytesPerUnit;
	if (offsetBytes > static_cast<double>(first->fFill))
		return moerr_read_past_fill;
	const int64_t offset = static_cast<int64_t>(offsetBytes);
	const int64_t taken = std::min(size, first->fFill - offset);
	if (second != first && (second->fStart - first->fEnd) * bytesPerUnit >= static_cast<double>(size))
		return moerr_data_skip;

	std::memcpy(destination, first->fData + offset, static_cast<size_t>(taken));
	if (taken < size) {
		// The rest follows in time: in the other half when it holds those
		// times (the halves join, overlap or leave a small hole), silence
		// where nobody wrote them.
		const double position = std::trunc(first->fStart - other->fStart) * bytesPerUnit
			+ static_cast<double>(offset + taken);
		copy_clamped(destination + taken, size - taken, other->fData, other->fFill, position);
	}
	return 0;
}

const char* moRTBuffer::ErrorString(int32_t code)
{
	switch (code) {
	case moerr_data_pending:
		return "MO_DATA_PENDING";
	case moerr_no_data:
		return "MO_NO_DATA";
	case moerr_data_skip:
		return "MO_DATA_SKIP";
	case moerr_read_is_late:
		return "MO_READ_IS_LATE";
	default:
		return "dunno";
	}
}
