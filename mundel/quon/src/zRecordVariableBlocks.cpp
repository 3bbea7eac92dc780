// Where a record keeps its unregistered variables: slots in blocks it
// owns. A document read into records sets a few variables on each of
// many records, and a heap block per variable cost more than the values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "zRecord.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A free slot is poisoned but for its link, so that a pointer kept to a
// deleted variable still faults under the address checker.
#define Z_POISON_SLOT(slot, size) ASAN_POISON_MEMORY_REGION(slot, size)
#define Z_UNPOISON_SLOT(slot, size) ASAN_UNPOISON_MEMORY_REGION(slot, size)
#else
#define Z_POISON_SLOT(slot, size) ((void)(slot), (void)(size))
#define Z_UNPOISON_SLOT(slot, size) ((void)(slot), (void)(size))
#endif

namespace {

// A record that never reserved starts with this many slots; each further
// block doubles the last one, within these bounds.
constexpr uint32_t kFirstBlockSlots = 4;
constexpr uint32_t kLargestBlockSlots = 32;

}  // namespace

struct zRecord::VariableBlock {
	VariableBlock* next;  // older
	// Slots of deleted variables in any of the record's blocks, each
	// linked through its first bytes; kept by the newest block only.
	void* freeSlots;
	uint32_t capacity;
	uint32_t used;        // slots handed out at least once, from the front

	static constexpr size_t kHeaderBytes = (2 * sizeof(void*) + 2 * sizeof(uint32_t) + alignof(zVariable) - 1)
		/ alignof(zVariable) * alignof(zVariable);

	void* Slot(uint32_t index)
	{
		return reinterpret_cast<char*>(this) + kHeaderBytes + size_t(index) * sizeof(zVariable);
	}
};

bool zRecord::add_variable_block(uint32_t capacity)
{
	const size_t bytes = VariableBlock::kHeaderBytes + size_t(capacity) * sizeof(zVariable);
	auto* block = static_cast<VariableBlock*>(std::malloc(bytes));
	if (block == nullptr)
		return false;
	block->next = fVariableBlocks;
	block->freeSlots = fVariableBlocks != nullptr ? std::exchange(fVariableBlocks->freeSlots, nullptr) : nullptr;
	block->capacity = capacity;
	block->used = 0;
	Z_POISON_SLOT(block->Slot(0), size_t(capacity) * sizeof(zVariable));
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
			if (!add_variable_block(capacity))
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
		std::free(block);
	}
}

bool zRecord::ReserveVariables(int32_t count)
{
	if (count <= 0)
		return true;
	const uint32_t wanted = uint32_t(count);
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
	return add_variable_block(wanted);
}
