#pragma once
#include <cstdint>
#include <memory>

class zCritical;
class zSignal;

// Carries time-stamped samples from a writing thread to a reading thread
// that asks for them by time, each at its own pace: the audio output
// writes one tick of mixed samples at its sample time, the device reads a
// cycle's worth at the device's sample time.
//
// Times and durations are in the caller's unit (audio: sample frames);
// every call also gives the bytes per unit. There are two halves of equal
// capacity. Writes append to the current half, filling small gaps and
// trimming overlaps of the time line; a write that does not fit starts the
// other half afresh, so the previous half stays readable while the writer
// fills the new one.
//
// Every call is safe from any thread; one lock guards everything, and the
// only call that blocks is ReadFromBufferWithTimeout. Writes and reads
// copy under that lock and allocate nothing.
class moRTBuffer {
public:
	// Larger halves are refused: no caller needs them, and the byte
	// arithmetic stays far from any limit.
	static constexpr int32_t kMaxCapacity = 1 << 30;

	moRTBuffer();
	~moRTBuffer();
	moRTBuffer(const moRTBuffer&) = delete;
	moRTBuffer& operator=(const moRTBuffer&) = delete;

	// Once, before any write or read: makes both halves of `capacity`
	// bytes, zeroed. zerr_bad_argument for a capacity of 0 or less;
	// zerr_no_memory above kMaxCapacity or when memory runs out;
	// zerr_bad_state when the halves exist already.
	int32_t Initalize(int32_t capacity);

	// Empties both halves; writing starts again in the first. Readers
	// waiting stay waiting.
	void Reset();

	// Appends `size` bytes for the time range [time, time + duration).
	// A gap before `time` is filled: one unit or less repeats the last
	// sample, more is silence (zeros); a gap larger than the room left
	// starts the other half. An overlap overwrites the tail it covers; a
	// time before the half's first one replaces the half. Wakes one
	// waiting reader. The two options are accepted and not used (the audio
	// output passes 0 and 1).
	// zerr_bad_argument, buffer unchanged, for a size below 0 or above a
	// half's capacity, null data with a size above 0, a unit of 0 or less,
	// a negative duration or a time range that is not finite;
	// zerr_bad_state before Initalize.
	int32_t WriteToBuffer(const void* data, int32_t size, int64_t option1, int64_t option2,
		double time, double duration, int32_t bytesPerUnit);

	// Copies `size` bytes for [time, time + duration) into `destination`:
	// 0, or one of the moerr_ read answers (moErrors.h) with the
	// destination untouched. Samples missing inside a range that is found
	// (a hole between the halves, a half holding fewer bytes than its
	// times claim) read as silence; nothing is read beyond what a half
	// holds. The option is not used (callers pass 0).
	// zerr_bad_argument for a size below 0, a null destination or a unit
	// of 0 or less; zerr_bad_state before Initalize.
	int32_t ReadFromBuffer(void* destination, int32_t size, int64_t option,
		double time, double duration, int32_t bytesPerUnit);

	// As ReadFromBuffer, but while the answer is moerr_data_pending (or
	// moerr_no_data before the first wake-up) waits for writes, up to
	// `timeoutMicros` on the monotonic clock in all. Answers the last
	// read's result when the time runs out.
	int32_t ReadFromBufferWithTimeout(void* destination, int32_t size, int64_t option,
		double time, double duration, int32_t bytesPerUnit, int64_t timeoutMicros);

	// Readers now waiting to be woken by a write.
	int32_t WaitingReaders();

	// "MO_DATA_PENDING", "MO_NO_DATA", "MO_DATA_SKIP", "MO_READ_IS_LATE";
	// "dunno" for any other code.
	static const char* ErrorString(int32_t code);

private:
	// One half. Bytes [0, fill) of data hold the times [start, end),
	// gaps filled; start and end are -1.0 while the half is empty.
	struct rt_buffer {
		rt_buffer(char* storage, char* data);  // takes storage

		void Clear();

		std::unique_ptr<char[]> fStorage;  // capacity + 32 bytes
		char* fData;                       // fStorage rounded up to 32 bytes
		int64_t fFill = 0;
		double fStart = -1.0;
		double fEnd = -1.0;
	};

	static std::unique_ptr<rt_buffer> make_half(int64_t capacity);
	rt_buffer* other_half(const rt_buffer* half) const;
	int32_t check_fits(int32_t size);  // takes the lock
	void switch_half_locked(double time);
	void fill_gap_locked(double gapBytes, double time, int32_t bytesPerUnit);
	void trim_locked(double time, int32_t bytesPerUnit);
	int32_t read_locked(char* destination, int64_t size, double time, double duration,
		int32_t bytesPerUnit);

	std::unique_ptr<rt_buffer> fA;     // guarded by fLock; null until Initalize
	std::unique_ptr<rt_buffer> fB;     // guarded by fLock
	rt_buffer* fCurrent = nullptr;     // guarded by fLock; where writes go
	int64_t fCapacity = 0;             // guarded by fLock; bytes per half
	std::unique_ptr<zCritical> fLock;  // guards the halves and the counts
	std::unique_ptr<zSignal> fSignal;  // counting: one raise per woken reader
	int32_t fWaitingReaders = 0;       // guarded by fLock
};
