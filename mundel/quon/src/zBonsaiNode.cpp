/*
 * Implements one tree node: entry bytes lie packed in a single buffer in any order, while fOffsets
 * lists their starts in key order. Inserting appends the bytes and shifts only offsets and child
 * pointers; removing closes the gap and lowers the offsets behind it. A node with fCount entries
 * has fCount + 1 child slots, child i lying before entry i, and slots past the last stay null.
 * Split and Merge move entries and children between nodes, and the in-order functions step through
 * the tree by way of the parent links.
 */
#include "zBonsai.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zTrace.h"

// One child slot more than entries, zeroed by the trailing parentheses. The offsets start out
// unset, as those from fCount on are not read.
zBonsaiNode::zBonsaiNode(zBonsai* tree)
	: fTree(tree),
	  fChildren(new zBonsaiNode*[tree->fOrder + 1u]()),
	  fOffsets(new uint16_t[tree->fOrder])
{
}

// Deletes the whole subtree. Code that wants to keep a child must clear its slot before deleting
// the node.
zBonsaiNode::~zBonsaiNode()
{
	for (uint32_t i = 0; i <= fCount; i++)
		delete fChildren[i];
	fMagic = 0;
	delete[] fChildren;
	delete[] fOffsets;
	std::free(fData);
}

uint16_t zBonsaiNode::entry_size(const void* entry) const
{
	return fTree->fStaticSize != 0 ? fTree->fStaticSize : fTree->fDescriptor->EntrySize(entry);
}

// Sets both directions of the link together, since climbing and rebalancing rely on fParent. A
// null child just empties the slot.
void zBonsaiNode::set_child(uint16_t slot, zBonsaiNode* child)
{
	fChildren[slot] = child;
	if (child != nullptr)
		child->fParent = this;
}

namespace {

// The buffer behind a node's allocation of bytes: rounded up to a power of
// two (at least 64 bytes), so that entries added one at a time seldom move
// it. The node's allocation alone tells its size.
uint32_t room_for(uint16_t bytes)
{
	if (bytes == 0)
		return 0;
	// 100 bytes get 128 and 10 bytes get 64. 40000 would round up to 65536 and is capped at 65535.
	return std::min<uint32_t>(std::max<uint32_t>(std::bit_ceil(uint32_t(bytes)), 64), 0xFFFF);
}

// Positions 0 to count - 1 ordered by their offsets: the order in which
// their bytes lie in the buffer.
void sort_by_offset(const uint16_t* offsets, uint16_t count, uint16_t* positions)
{
	// An insertion sort: offsets 20, 0, 10 give positions 1, 2, 0.
	for (uint16_t i = 0; i < count; i++) {
		uint16_t j = i;
		for (; j > 0 && offsets[positions[j - 1]] > offsets[i]; j--)
			positions[j] = positions[j - 1];
		positions[j] = i;
	}
}

}  // namespace

// fAllocated records the bytes asked for, not the buffer size, which room_for derives from it.
// Going from 70 to 100 bytes therefore keeps the same 128-byte buffer.
void zBonsaiNode::Allocate(uint16_t bytes)
{
	const uint32_t room = room_for(bytes);
	if (fData == nullptr || room != room_for(fAllocated)) {
		// At least 1 byte is requested, because realloc with size 0 may free the block. On failure
		// fData still holds the old buffer.
		auto* data = static_cast<uint8_t*>(std::realloc(fData, room == 0 ? 1 : room));
		if (data == nullptr)
			throw std::bad_alloc();
		fData = data;
	}
	fAllocated = bytes;
	if (fUsed > bytes)
		fUsed = bytes;
}

// entry must not point into this node's own buffer, which Allocate may move.
void zBonsaiNode::append_bytes(const void* entry, uint16_t size)
{
	if (fUsed + size > fAllocated)
		Allocate(static_cast<uint16_t>(fUsed + size));
	std::memcpy(fData + fUsed, entry, size);
	fUsed = static_cast<uint16_t>(fUsed + size);
}

void zBonsaiNode::remove_bytes(uint16_t offset, uint16_t size)
{
	std::memmove(fData + offset, fData + offset + size, fUsed - offset - size);
	fUsed = static_cast<uint16_t>(fUsed - size);
	// Entries stored behind the gap have moved down by size. With 10-byte entries at 0, 10 and 20,
	// removing the one at 10 turns 20 into 10. This needs fCount to still include the removed
	// entry.
	for (uint16_t i = 0; i < fCount; i++) {
		if (fOffsets[i] > offset)
			fOffsets[i] = static_cast<uint16_t>(fOffsets[i] - size);
	}
}

// keepChild chooses the side of the empty child slot that opens with the entry. Nonzero leaves the
// child at position on the left of the new entry and opens the slot to its right; zero opens it on
// the left. Returns -1 if the node is full.
int32_t zBonsaiNode::AddEntry(uint16_t position, const void* entry, uint8_t keepChild)
{
	if (fCount >= fTree->fOrder)
		return -1;
	if (position > fCount)
		position = fCount;
	const uint16_t offset = fUsed;
	append_bytes(entry, entry_size(entry));

	std::memmove(fOffsets + position + 1, fOffsets + position, (fCount - position) * sizeof(uint16_t));
	fOffsets[position] = offset;
	const uint16_t opened = keepChild ? position + 1 : position;
	// With 3 entries, position 1 and keepChild set, opened is 2 and the children in slots 2 and 3
	// move up.
	std::memmove(fChildren + opened + 1, fChildren + opened, (fCount + 1 - opened) * sizeof(zBonsaiNode*));
	fChildren[opened] = nullptr;
	fCount++;
	return 0;
}

// rightChild tells which neighbouring child slot goes with the entry. The pointer in it is
// overwritten, not deleted, so a subtree there must have been moved elsewhere beforehand.
void zBonsaiNode::remove_entry(uint16_t position, bool rightChild)
{
	const uint16_t offset = fOffsets[position];
	remove_bytes(offset, entry_size(fData + offset));
	std::memmove(fOffsets + position, fOffsets + position + 1, (fCount - position - 1) * sizeof(uint16_t));
	const uint16_t slot = rightChild ? position + 1 : position;
	std::memmove(fChildren + slot, fChildren + slot + 1, (fCount - slot) * sizeof(zBonsaiNode*));
	// Keeps the slots past the last child null, which Validate checks.
	fChildren[fCount] = nullptr;
	fCount--;
}

void zBonsaiNode::DeleteEntry(uint16_t position)
{
	remove_entry(position, false);
}

// Leaves the position and the children alone. entry must come from outside this node, because
// remove_bytes shifts the buffer before entry is copied.
void zBonsaiNode::ReplaceEntry(uint16_t position, const void* entry)
{
	const uint16_t size = entry_size(entry);
	if (fTree->fStaticSize != 0) {
		std::memcpy(fData + fOffsets[position], entry, size);
		return;
	}
	remove_bytes(fOffsets[position], entry_size(fData + fOffsets[position]));
	// fUsed is read only after remove_bytes has lowered it, so it is where append_bytes will
	// write.
	fOffsets[position] = fUsed;
	append_bytes(entry, size);
}

// The entries after keep move, in key order, to a new node; the bytes of
// those staying are packed in the order they arrived.
zBonsaiNode* zBonsaiNode::Split(uint16_t keep)
{
	auto* other = new zBonsaiNode(fTree);
	// Half the bytes is a first guess; append_bytes enlarges the buffer if the moved entries need
	// more.
	other->Allocate(static_cast<uint16_t>(fUsed / 2));
	for (uint16_t i = keep + 1; i < fCount; i++) {
		const void* entry = Entry(i);
		other->fOffsets[other->fCount] = other->fUsed;
		other->append_bytes(entry, entry_size(entry));
		other->set_child(other->fCount++, fChildren[i]);
	}
	// There is one more child than entries, so the last one moves outside the loop.
	other->set_child(other->fCount, fChildren[fCount]);

	const uint16_t count = static_cast<uint16_t>(keep + 1);
	constexpr uint16_t kLocal = 64;
	uint16_t local[kLocal];
	std::vector<uint16_t> heap(count > kLocal ? count : 0);
	uint16_t* byOffset = count > kLocal ? heap.data() : local;
	// Packing in buffer order lets each entry only move down or stay, so it cannot overwrite one
	// still to be moved. Packing in key order could.
	sort_by_offset(fOffsets, count, byOffset);
	uint16_t used = 0;
	for (uint16_t k = 0; k < count; k++) {
		const uint16_t position = byOffset[k];
		const uint16_t size = entry_size(Entry(position));
		if (fOffsets[position] != used)
			std::memmove(fData + used, Entry(position), size);
		fOffsets[position] = used;
		used = static_cast<uint16_t>(used + size);
	}
	fUsed = used;
	std::fill(fChildren + count, fChildren + fCount + 1, nullptr);  // those from count on moved
	fCount = count;
	return other;
}

// The caller has already appended the separator, whose empty right slot takes the first child of
// the other node. The entries of both must fit in fOrder. The other node is freed and the caller's
// pointer set to null.
void zBonsaiNode::Merge(zBonsaiNode** other)
{
	zBonsaiNode* from = *other;
	if (fChildren[fCount] != nullptr) {
		zTrace::Default()->TraceNote("zBonsai: merge into a node whose last child slot is taken\n");
		fTree->Print();
	}
	set_child(fCount, from->fChildren[0]);
	for (uint16_t i = 0; i < from->fCount; i++) {
		AddEntry(fCount, from->Entry(i), 1);
		set_child(fCount, from->fChildren[i + 1]);
	}
	// The children now belong to this node, and the destructor would delete those still listed.
	std::memset(from->fChildren, 0, (from->fCount + 1u) * sizeof(zBonsaiNode*));
	delete from;
	*other = nullptr;
}

int32_t zBonsaiNode::NextEntryInOrder(uint16_t position, zBonsaiNode** outNode, uint16_t* outPosition)
{
	// A right subtree holds the closest larger entries, so its leftmost one is next.
	if (zBonsaiNode* node = fChildren[position + 1]) {
		while (node->fChildren[0] != nullptr)
			node = node->fChildren[0];
		*outNode = node;
		*outPosition = 0;
		return 0;
	}
	if (position + 1 < fCount) {
		*outNode = this;
		*outPosition = static_cast<uint16_t>(position + 1);
		return 0;
	}
	// Climbs until a parent has an entry after the slot it came from; child slot i is followed by
	// entry i. At the last entry of the tree no such parent exists and the result is -1.
	for (const zBonsaiNode* node = this; node->fParent != nullptr; node = node->fParent) {
		const uint16_t slot = node->fParent->FindNodeIndex(node);
		if (slot < node->fParent->fCount) {
			*outNode = node->fParent;
			*outPosition = slot;
			return 0;
		}
	}
	*outNode = nullptr;
	return -1;
}

int32_t zBonsaiNode::PreviousEntryInOrder(uint16_t position, zBonsaiNode** outNode,
	uint16_t* outPosition)
{
	if (zBonsaiNode* node = fChildren[position]) {
		while (node->fChildren[node->fCount] != nullptr)
			node = node->fChildren[node->fCount];
		*outNode = node;
		*outPosition = static_cast<uint16_t>(node->fCount - 1);
		return 0;
	}
	if (position > 0) {
		*outNode = this;
		*outPosition = static_cast<uint16_t>(position - 1);
		return 0;
	}
	for (const zBonsaiNode* node = this; node->fParent != nullptr; node = node->fParent) {
		const uint16_t slot = node->fParent->FindNodeIndex(node);
		// Slot 0 has no entry before it. The not found value must be excluded by name because it
		// is also above 0.
		if (slot > 0 && slot != 0xFFFF) {
			*outNode = node->fParent;
			*outPosition = static_cast<uint16_t>(slot - 1);
			return 0;
		}
	}
	*outNode = nullptr;
	return -1;
}

uint16_t zBonsaiNode::FindNodeIndex(const zBonsaiNode* child) const
{
	for (uint16_t i = 0; i <= fCount; i++) {
		if (fChildren[i] == child)
			return i;
	}
	zTrace::Default()->TraceNote("zBonsai: node %p is not a child of %p\n",
		static_cast<const void*>(child), static_cast<const void*>(this));
	child->Print(0);
	Print(0);
	return 0xFFFF;
}

// Visits child i, then entry i, and the last child at the end. The first nonzero callback result
// ends the walk and is returned. The callback must not alter the tree, as the loops hold positions
// in it.
int32_t zBonsaiNode::InOrderWalk(int32_t (*callback)(void*, void*), void* context)
{
	for (uint16_t i = 0; i < fCount; i++) {
		if (fChildren[i] != nullptr) {
			if (int32_t result = fChildren[i]->InOrderWalk(callback, context); result != 0)
				return result;
		}
		if (int32_t result = callback(Entry(i), context); result != 0)
			return result;
	}
	if (fChildren[fCount] != nullptr)
		return fChildren[fCount]->InOrderWalk(callback, context);
	return 0;
}

void zBonsaiNode::Print(int32_t depth) const
{
	zTrace::Default()->TraceNote("%snode %p: %u entries, %u of %u bytes\n",
		zOki::PrintIndent(depth), static_cast<const void*>(this), fCount, fUsed, fAllocated);
	for (uint16_t i = 0; i <= fCount; i++) {
		if (fChildren[i] != nullptr)
			fChildren[i]->Print(depth + 1);
		if (i < fCount)
			fTree->fDescriptor->Print(depth, Entry(i));
	}
}

int32_t zBonsaiNode::Validate(const zBonsaiNode* expectedParent) const
{
	if (fMagic != kMagic || fTree == nullptr || fTree->fDescriptor == nullptr)
		return -1;
	if (fParent != expectedParent)
		return -1;
	if (fParent != nullptr && (fParent->FindNodeIndex(this) == 0xFFFF || fCount == 0))
		return -1;
	for (uint32_t i = fCount + 1u; i <= fTree->fOrder; i++) {
		if (fChildren[i] != nullptr) {
			zTrace::Default()->TraceNote("zBonsai: child behind the last slot of node %p\n",
				static_cast<const void*>(this));
			fChildren[i]->Print(0);
			return -1;
		}
	}
	if (fUsed > fAllocated)
		return -1;
	for (uint16_t i = 0; i < fCount; i++) {
		// The sum is computed as int, so a large offset cannot wrap around and pass.
		if (fOffsets[i] >= fUsed || fOffsets[i] + entry_size(Entry(i)) > fUsed)
			return -1;
	}
	// The loop goes on after a bad child so that the others are checked too.
	int32_t result = 0;
	for (uint16_t i = 0; i <= fCount; i++) {
		if (fChildren[i] != nullptr && fChildren[i]->Validate(this) < 0)
			result = -1;
	}
	return result;
}
