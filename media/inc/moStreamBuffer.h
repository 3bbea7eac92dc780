#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class moMediaRecord;
class moStreamBufferGroup;

// A pool of items, each free or taken. The pool owns the items it holds
// and deletes them only in RemoveAndDeleteAll. Every call is safe from
// any thread.
template <typename T>
class zPool {
public:
	static constexpr int32_t kFree = 2;
	static constexpr int32_t kTaken = 4;

	zPool() = default;
	~zPool() = default;  // the entries, not the items
	zPool(const zPool&) = delete;
	zPool& operator=(const zPool&) = delete;

	void Add(T* item, int32_t state = kFree)  // takes the item
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEntries.push_back({item, state});
	}
	// The first free item in pool order becomes taken: 0. None: *out =
	// null, -1.
	int32_t Get(T** out)
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (Entry& entry : fEntries) {
			if (entry.state == kFree) {
				entry.state = kTaken;
				*out = entry.item;
				return 0;
			}
		}
		*out = nullptr;
		return -1;
	}
	// The taken item becomes free: true; false when no entry holds it taken.
	bool Return(T* item)
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (Entry& entry : fEntries) {
			if (entry.item == item && entry.state == kTaken) {
				entry.state = kFree;
				return true;
			}
		}
		return false;
	}
	// The item at the index, free or taken; null outside the pool.
	T* ItemAt(int32_t index)
	{
		std::lock_guard<std::mutex> lock(fLock);
		return index >= 0 && size_t(index) < fEntries.size() ? fEntries[size_t(index)].item : nullptr;
	}
	int32_t Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return int32_t(fEntries.size());
	}
	void RemoveAndDeleteAll()
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (Entry& entry : fEntries)
			delete entry.item;
		fEntries.clear();
	}

private:
	struct Entry {
		T* item;
		int32_t state;
	};

	std::mutex fLock;
	std::vector<Entry> fEntries;  // guarded by fLock
};

// One block of sample data on its way from a consumer to the streams of
// a movie: 32-byte aligned, with its sample count and duration, and a
// count of writing references. The consumer adds one reference per
// stream it hands the buffer to; each stream releases its reference when
// it has written the data; the release that brings the count to 0 gives
// the buffer back to its group. The count is atomic; the rest belongs to
// whoever holds the buffer.
class moStreamBuffer {
public:
	moStreamBuffer() = default;
	~moStreamBuffer();
	moStreamBuffer(const moStreamBuffer&) = delete;
	moStreamBuffer& operator=(const moStreamBuffer&) = delete;

	// Storage for size bytes: 0; moerr_bad_size for a size of 0 or less or
	// above moColourSpace::kMaxFrameBytes; moerr_buffer_alloc_failed when
	// memory runs out. On failure the buffer keeps no storage.
	int32_t Create(int32_t size, moStreamBufferGroup* group);

	void AddWritingRef();
	// The count left; at 0 the buffer goes back to its group (0).
	int32_t ReleaseWriting();
	// Gives back a buffer that no stream holds; a held one is unchanged.
	int32_t ReturnToGroupIfWritingRefCountIsZero();

	void* GetPointer() const { return fData; }
	int32_t GetDataSize() const { return fDataSize; }  // every write carries all of it
	void SetNumberOfSamples(int32_t count) { fNumberOfSamples = count; }
	int32_t GetNumberOfSamples() const { return fNumberOfSamples; }
	void SetDurationForData(int64_t duration) { fDurationForData = duration; }
	int64_t GetDurationForData() const { return fDurationForData; }

private:
	moStreamBufferGroup* fGroup = nullptr;  // not owned
	std::atomic<int32_t> fWritingRefs{0};
	void* fStorage = nullptr;               // owned, malloc'd
	void* fData = nullptr;                  // fStorage rounded up to 32 bytes
	int32_t fDataSize = 0;
	int32_t fNumberOfSamples = 1;
	int64_t fDurationForData = 0;
};

// A pool of equal buffers made ahead of time for one media format (a
// video frame or one second of audio per buffer). Taking (GetBuffer) and
// giving back (the last ReleaseWriting) may run on different threads at
// once; CreateBuffers, SetBufferReturnFunction and the destructor run
// before or after the buffers are in use. The group outlives its buffers.
class moStreamBufferGroup {
public:
	using ReturnFunction = void (*)(moStreamBuffer* buffer, void* data);

	moStreamBufferGroup() = default;
	~moStreamBufferGroup();  // deletes every buffer
	moStreamBufferGroup(const moStreamBufferGroup&) = delete;
	moStreamBufferGroup& operator=(const moStreamBufferGroup&) = delete;

	// count free buffers of size bytes; with touchPages a 0 is written at
	// the start of each whole 4096-byte page so the memory is mapped
	// before real-time use. 0; zerr_bad_argument for a negative count; the
	// first buffer's failure (the buffers made so far stay).
	int32_t CreateBuffers(int32_t count, int32_t size, bool touchPages);
	// Takes the first free buffer (its writing references unchanged);
	// with grow, adds one when none is free. moerr_no_free_buffer, *out
	// null, when there is still none; zerr_bad_argument for a null out.
	int32_t GetBuffer(moStreamBuffer** out, bool grow);
	// Called on the thread that gives a buffer back, no group lock held,
	// after the buffer is free: another thread may have taken it again,
	// so the function must not read or change the buffer's data.
	void SetBufferReturnFunction(ReturnFunction function, void* data);
	moStreamBuffer* PeekBufferAt(int32_t index);  // free or taken; null outside
	int32_t BufferCount() { return fPool.Count(); }

	// Marks the buffer free, then calls the return function.
	void buffer_returned(moStreamBuffer* buffer);

	// A group of count buffers sized for the format: height × bytes per
	// row for 'vido' (the format's 'mbpr', else computed from width and
	// colour space), bits per sample ÷ 8 × channels × sample rate for
	// 'audo'. Null for any other type, a size of 0 or beyond the limits, a
	// 'mbpr' too small for the width, or when memory runs out.
	static moStreamBufferGroup* CreateForFormat(const moMediaRecord& format, int32_t count);

private:
	zPool<moStreamBuffer> fPool;
	int32_t fBufferSize = 0;
	ReturnFunction fReturnFunction = nullptr;
	void* fReturnData = nullptr;
};
