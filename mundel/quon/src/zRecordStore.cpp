#include "zRecordStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "zRecord.h"
#include "zRecordPoison.h"

// A chunk's header; the blocks carved from it follow.
struct zRecordChunk {
	// One per block handed out and not given back, plus kStoreHold while
	// a store carves from the chunk: the blocks' owners may give back on
	// any thread, and the last to do so frees the chunk.
	std::atomic<int64_t> holds;
	size_t bytes;  // the whole chunk, header included
};

namespace {

// Larger than any count of blocks, so that give-backs never reach zero
// while the store still carves; the store takes off what it did not hand
// out when it lets the chunk go.
constexpr int64_t kStoreHold = int64_t(1) << 48;

// Chunks grow eightfold from the first size, so a small document takes
// little and a large one few chunks. Chunks of the largest size are
// aligned to it and may be mapped as one large page: a document of tens of
// megabytes then faults in a few dozen pages, not thousands. The pages of
// a smaller chunk are faulted in one by one as they are first carved
// from, so the steep growth costs no memory that is not used; but a fault
// costs about as much as filling the page, so a chunk that would be half
// the largest or more is the largest, and a tree of a few hundred KB
// already sits on a large page.
constexpr size_t kFirstChunkBytes = 16 * 1024;
constexpr size_t kChunkGrowth = 8;
constexpr size_t kLargestChunkBytes = 2 * 1024 * 1024;
// A bigger block than this comes from the heap: it would waste a chunk.
constexpr size_t kLargestCarve = 4096;
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeaderBytes = (sizeof(zRecordChunk) + kAlign - 1) / kAlign * kAlign;

// Large chunks freed are kept for the next document, up to as much as the
// C library itself may keep of freed memory (64 MB): reading documents one
// after another then neither maps nor clears their pages again. Any
// thread; never destroyed, so records freed late in the process's exit
// still find it.
class ChunkCache {
public:
	void* Take()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fCount > 0 ? fChunks[--fCount] : nullptr;
	}
	bool Keep(void* chunk)
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (fCount == kMaxChunks)
			return false;
		fChunks[fCount++] = chunk;
		return true;
	}

private:
	static constexpr int32_t kMaxChunks = 32;
	std::mutex fLock;
	void* fChunks[kMaxChunks] = {};  // guarded by fLock
	int32_t fCount = 0;              // guarded by fLock
};

ChunkCache& chunk_cache()
{
	static ChunkCache* cache = new ChunkCache;
	return *cache;
}

size_t round_up(size_t bytes)
{
	return (bytes + kAlign - 1) / kAlign * kAlign;
}

zRecordChunk* new_chunk(size_t bytes)
{
	void* memory = nullptr;
	if (bytes < kLargestChunkBytes) {
		memory = std::malloc(bytes);
	} else if ((memory = chunk_cache().Take()) == nullptr) {
		memory = std::aligned_alloc(kLargestChunkBytes, bytes);
#if defined(MADV_HUGEPAGE)
		if (memory != nullptr)
			madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: refused, the chunk works the same
#endif
	}
	if (memory == nullptr)
		return nullptr;
	Z_UNPOISON_SLOT(memory, kHeaderBytes);
	auto* chunk = new (memory) zRecordChunk{{kStoreHold}, bytes};
	Z_POISON_SLOT(reinterpret_cast<char*>(memory) + kHeaderBytes, bytes - kHeaderBytes);
	return chunk;
}

void drop_holds(zRecordChunk* chunk, int64_t count)
{
	if (chunk->holds.fetch_sub(count, std::memory_order_acq_rel) != count)
		return;
	const size_t bytes = chunk->bytes;
	chunk->~zRecordChunk();
	// Poisoned before it is kept: another thread may take it at once.
	Z_POISON_SLOT(chunk, bytes);
	if (bytes == kLargestChunkBytes && chunk_cache().Keep(chunk))
		return;
	Z_UNPOISON_SLOT(chunk, bytes);
	std::free(chunk);
}

}  // namespace

zRecordStore::~zRecordStore()
{
	close_chunk();
}

void zRecordStore::close_chunk()
{
	if (fChunk == nullptr)
		return;
	drop_holds(fChunk, kStoreHold - fCarved);
	fChunk = nullptr;
	fNext = fEnd = nullptr;
	fCarved = 0;
}

void* zRecordStore::carve(size_t bytes, zRecordChunk** outChunk)
{
	*outChunk = nullptr;
	bytes = round_up(bytes);
	if (bytes > kLargestCarve)
		return nullptr;
	if (fChunk == nullptr || size_t(fEnd - fNext) < bytes) {
		close_chunk();
		const size_t chunkBytes = std::max(fNextChunkBytes, kFirstChunkBytes);
		fChunk = new_chunk(chunkBytes);
		if (fChunk == nullptr)
			return nullptr;
		const size_t nextBytes = chunkBytes * kChunkGrowth;
		fNextChunkBytes = nextBytes >= kLargestChunkBytes / 2 ? kLargestChunkBytes : nextBytes;
		fNext = reinterpret_cast<char*>(fChunk) + kHeaderBytes;
		fEnd = reinterpret_cast<char*>(fChunk) + chunkBytes;
	}
	void* block = fNext;
	fNext += bytes;
	fCarved++;
	Z_UNPOISON_SLOT(block, bytes);
	*outChunk = fChunk;
	return block;
}

void zRecordStore::give_back(zRecordChunk* chunk, void* block, size_t bytes)
{
	Z_POISON_SLOT(block, round_up(bytes));
	drop_holds(chunk, 1);
}

zRecord* zRecordStore::NewRecord(int32_t variableCount)
{
	zRecordChunk* chunk = nullptr;
	void* memory = carve(sizeof(zRecord), &chunk);
	zRecord* record = memory != nullptr ? new (memory) zRecord() : new (std::nothrow) zRecord();
	if (record == nullptr)
		return nullptr;
	record->fChunk = chunk;
	// Without a block the record still works, one variable at a time.
	record->reserve_variables(variableCount, this);
	return record;
}
