// Where a record keeps its unregistered variables: slots in blocks it
// owns. A document read into records sets a few variables on each of
// many records, and a heap block per variable cost more than the values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "zRecord.h"
#include "zRecordPoison.h"
#include "zRecordStore.h"

namespace {

// A record that never reserved starts with this many slots; each further
// block doubles the last one, within these bounds.
constexpr uint32_t kFirstBlockSlots = 4;
constexpr uint32_t kLargestBlockSlots = 32;

}  // namespace

struct zRecord::VariableBlock {
	VariableBlock* next;  // older
	zRecordChunk* chunk;  // the store chunk it was carved from, null from the heap
	// Slots of deleted variables in any of the record's blocks, each
	// linked through its first bytes; kept by the newest block only.
	void* freeSlots;
	uint32_t capacity;
	uint32_t used;        // slots handed out at least once, from the front
	// A block carved from a store may hold the record's variable index
	// after its slots, this many entries long (zHeap::Borrow).
	uint32_t indexEntries;

	static constexpr size_t kHeaderBytes = (3 * sizeof(void*) + 3 * sizeof(uint32_t) + alignof(zVariable) - 1)
		/ alignof(zVariable) * alignof(zVariable);

	static size_t Bytes(uint32_t capacity, uint32_t indexEntries)
	{
		return kHeaderBytes + size_t(capacity) * sizeof(zVariable) + size_t(indexEntries) * sizeof(zVariable*);
	}

	void* Slot(uint32_t index)
	{
		return reinterpret_cast<char*>(this) + kHeaderBytes + size_t(index) * sizeof(zVariable);
	}
};

// From a store, a record's first block carries the variable index too, so
// a record read from a document costs one carve for all its variables.
bool zRecord::add_variable_block(uint32_t capacity, zRecordStore* store)
{
	zRecordChunk* chunk = nullptr;
	void* memory = nullptr;
	uint32_t indexEntries = 0;
	if (store != nullptr) {
		indexEntries = fVariables.Capacity() == 0 ? capacity : 0;
		memory = store->carve(VariableBlock::Bytes(capacity, indexEntries), &chunk);
	}
	if (memory == nullptr) {
		indexEntries = 0;
		memory = std::malloc(VariableBlock::Bytes(capacity, 0));
	}
	if (memory == nullptr)
		return false;
	auto* block = static_cast<VariableBlock*>(memory);
	block->next = fVariableBlocks;
	block->chunk = chunk;
	block->freeSlots = fVariableBlocks != nullptr ? std::exchange(fVariableBlocks->freeSlots, nullptr) : nullptr;
	block->capacity = capacity;
	block->used = 0;
	block->indexEntries = indexEntries;
	Z_POISON_SLOT(block->Slot(0), size_t(capacity) * sizeof(zVariable));
	if (indexEntries > 0)
		fVariables.Borrow(static_cast<zVariable**>(block->Slot(capacity)), indexEntries);
	fVariableBlocks = block;
	return true;
}

// Only the newest block can have slots never handed out: a block is added
// when the one before is full and no deleted slot waits.
zVariable* zRecord::new_variable(zVarID id)
{
	void* slot = fVariableBlocks != nullptr ? fVariableBlocks->freeSlots : nullptr;
	if (slot != nullptr) {
		Z_UNPOISON_SLOT(slot, sizeof(zVariable));
		std::memcpy(&fVariableBlocks->freeSlots, slot, sizeof(void*));
	} else {
		VariableBlock* block = fVariableBlocks;
		if (block == nullptr || block->used == block->capacity) {
			const uint32_t capacity = block == nullptr ? kFirstBlockSlots
				: std::clamp(block->capacity * 2, kFirstBlockSlots, kLargestBlockSlots);
			if (!add_variable_block(capacity, nullptr))
				return nullptr;
			block = fVariableBlocks;
		}
		slot = block->Slot(block->used++);
		Z_UNPOISON_SLOT(slot, sizeof(zVariable));
	}
	return new (slot) zVariable(id);
}

zVariable* zRecord::new_variable_copy(const zVariable& source)
{
	zVariable* variable = new_variable(0);
	if (variable != nullptr)
		*variable = source;
	return variable;
}

void zRecord::delete_variable(zVariable* variable)
{
	if (variable == nullptr)
		return;
	// Every variable deleted here came from a block, so there is one.
	variable->~zVariable();
	std::memcpy(static_cast<void*>(variable), &fVariableBlocks->freeSlots, sizeof(void*));
	fVariableBlocks->freeSlots = variable;
	Z_POISON_SLOT(reinterpret_cast<char*>(variable) + sizeof(void*), sizeof(zVariable) - sizeof(void*));
}

// The variables in the blocks are destroyed already.
void zRecord::free_variable_blocks()
{
	while (fVariableBlocks != nullptr) {
		VariableBlock* block = fVariableBlocks;
		fVariableBlocks = block->next;
		Z_UNPOISON_SLOT(block->Slot(0), size_t(block->capacity) * sizeof(zVariable));
		if (block->chunk != nullptr)
			zRecordStore::give_back(block->chunk, block, VariableBlock::Bytes(block->capacity, block->indexEntries));
		else
			std::free(block);
	}
}

bool zRecord::ReserveVariables(int32_t count)
{
	return reserve_variables(count, nullptr);
}

bool zRecord::reserve_variables(int32_t count, zRecordStore* store)
{
	if (count <= 0)
		return true;
	const uint32_t wanted = uint32_t(count);
	if (store != nullptr && fVariableBlocks == nullptr && fVariables.Capacity() == 0) {
		if (!add_variable_block(wanted, store))
			return false;
		if (fVariables.Capacity() >= wanted)
			return true;
	}
	const uint32_t room = fVariables.Capacity() - fVariables.Count();
	if (room < wanted && fVariables.Allocate(wanted - room, false) == 0)
		return false;
	uint32_t free = fVariableBlocks != nullptr ? fVariableBlocks->capacity - fVariableBlocks->used : 0;
	void* firstFree = fVariableBlocks != nullptr ? fVariableBlocks->freeSlots : nullptr;
	for (void* slot = firstFree; slot != nullptr && free < wanted; free++) {
		void* next = nullptr;
		std::memcpy(&next, slot, sizeof(void*));
		slot = next;
	}
	if (free >= wanted)
		return true;
	// The newest block's unused slots are given up: only the newest is
	// ever drawn from.
	return add_variable_block(wanted, store);
}
