#pragma once
#include <cstddef>
#include <cstdint>

class zRecord;
struct zRecordChunk;

// Memory for a tree of records built in one go, as a document is read:
// records and their first variables are carved from large chunks rather
// than asked of the heap one by one. Each chunk counts what was carved
// from it and goes back to the system when the last of that is freed, so
// the records behave as any other: delete them, move them between trees,
// hand them to another thread. The cost is that a chunk lives while any
// record carved from it does.
//
// A store belongs to the one thread that builds with it; the records it
// made outlive it.
class zRecordStore {
public:
	zRecordStore() = default;
	~zRecordStore();  // gives up its hold on the chunk it was carving
	zRecordStore(const zRecordStore&) = delete;
	zRecordStore& operator=(const zRecordStore&) = delete;

	// An empty record with room for that many variables, in no tree;
	// null without memory.
	zRecord* NewRecord(int32_t variableCount);

private:
	friend class zRecord;

	// Bytes carved from the current chunk, aligned for any object, and
	// that chunk; null without memory.
	void* carve(size_t bytes, zRecordChunk** outChunk);
	// Gives back what carve handed out; the last one frees the chunk.
	static void give_back(zRecordChunk* chunk, void* block, size_t bytes);
	void close_chunk();

	zRecordChunk* fChunk = nullptr;  // carved from now, holds kStoreHold
	char* fNext = nullptr;            // the first free byte of fChunk
	char* fEnd = nullptr;
	int64_t fCarved = 0;              // blocks carved from fChunk
	size_t fNextChunkBytes = 0;       // the size of the next chunk to ask for
};
