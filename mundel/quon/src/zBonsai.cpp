/*
 * Keeps entries of fixed or varying size in a B-tree, ordered by the descriptor's Compare. Add,
 * Find and Delete all start with lookup, which gives a node and a position; insert then splits
 * full nodes upwards, while delete_at and rebalance refill or merge thin ones. Index access,
 * search and order checks run over an in-order walk with small callbacks that stop it early.
 * Cursors and entry pointers refer straight into nodes, so they hold only while the tree is
 * unchanged.
 */
#include "zBonsai.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "zTrace.h"

namespace {

// Must equal the value FindNodeIndex returns when it finds no slot.
constexpr uint16_t kNotAChild = 0xFFFF;
// Below this the halves of a split could not stay half full.
constexpr uint16_t kMinimumOrder = 4;

// State of a partial key search. node and position name the entry to hand out next, not the one
// handed out last, and nothing updates them when the tree changes.
struct Cursor {
	std::vector<uint8_t> key;
	int32_t method;
	zBonsaiNode* node;
	uint16_t position;
	bool exhausted;
};

}  // namespace

// Takes ownership of the descriptor. fOrder is the most entries a node holds and fMinimum the
// fewest a non-root node should keep: order 5 gives 2. An fStaticSize of 0 means that each entry
// must be measured.
zBonsai::zBonsai(zOki* descriptor, uint16_t order)
	: fDescriptor(descriptor),
	  fOrder(std::max(order, kMinimumOrder)),
	  fMinimum(static_cast<uint16_t>(fOrder / 2)),
	  fStaticSize(descriptor->IsStaticSize() ? descriptor->EntrySize(nullptr) : 0)
{
}

zBonsai::~zBonsai()
{
	DeleteAll();
	delete fDescriptor;
}

void zBonsai::DeleteAll()
{
	// The node destructor deletes its children, so this frees the whole tree.
	delete fRoot;
	fRoot = nullptr;
	fCount = 0;
}

uint16_t zBonsai::entry_size(const void* entry) const
{
	return fStaticSize != 0 ? fStaticSize : fDescriptor->EntrySize(entry);
}

// Descends from the root by binary search in each node. Found: the node
// and position of an equal entry. Not found: the node and position where
// the key would be inserted (null node for an empty tree).
bool zBonsai::lookup(const void* key, int32_t method, zBonsaiNode** outNode, uint16_t* outPosition)
{
	*outNode = nullptr;
	*outPosition = 0;
	zBonsaiNode* node = fRoot;
	while (node != nullptr) {
		if (node->fCount == 0 && node != fRoot) {
			zTrace::Default()->TraceNote("zBonsai: lookup met an empty node\n");
			Print();
		}
		// Locals, so that the calls out do not make the node's fields be
		// read again for every probe.
		zOki* const descriptor = fDescriptor;
		const uint8_t* const data = node->fData;
		const uint16_t* const offsets = node->fOffsets;
		// Entries before low order below the key, those from high on above it. When the two meet,
		// low is also the child slot to descend into, since child i holds what lies before entry
		// i. With 10, 20, 30 and key 25, probing 20 sets low to 2, probing 30 sets high to 2, and
		// the search goes on in child 2.
		uint32_t low = 0;
		uint32_t high = node->fCount;
		while (low < high) {
			const uint32_t middle = (low + high) / 2;
			const int32_t order = descriptor->Compare(key, data + offsets[middle], method);
			if (order == 0) {
				*outNode = node;
				*outPosition = static_cast<uint16_t>(middle);
				return true;
			}
			if (order > 0)
				low = middle + 1;
			else
				high = middle;
		}
		*outNode = node;
		*outPosition = static_cast<uint16_t>(low);
		node = node->fChildren[low];
	}
	return false;
}

// Returns -1 for a null entry, an unusable size, or an equal entry already present unless
// existingIsSuccess is set. The present entry is left as it is in either case.
int32_t zBonsai::Add(const void* entry, bool existingIsSuccess)
{
	if (entry == nullptr)
		return -1;
	const uint16_t size = entry_size(entry);
	// A full node must fit its 16-bit offsets, so fOrder entries of this size may not exceed 65535
	// bytes: order 64 allows 1023 bytes each.
	if (size == 0 || size > 0xFFFF / fOrder)
		return -1;
	if (fRoot == nullptr) {
		fRoot = new zBonsaiNode(this);
		fRoot->AddEntry(0, entry, 0);
		fCount = 1;
		return 0;
	}
	zBonsaiNode* node = nullptr;
	uint16_t position = 0;
	if (lookup(entry, kOkiWholeKey, &node, &position))
		return existingIsSuccess ? 0 : -1;
	insert(node, position, entry, nullptr);
	fCount++;
	return 0;
}

// Inserts entry at position of node with right as its right child,
// splitting full nodes upwards. The entry to promote is copied out before
// it leaves its node.
void zBonsai::insert(zBonsaiNode* node, uint16_t position, const void* entry, zBonsaiNode* right)
{
	std::vector<uint8_t> carried;
	std::vector<uint8_t> promoted;
	for (;;) {
		// With room in the node, the new entry keeps the existing child on its left and right
		// becomes the child after it.
		if (node->fCount < fOrder) {
			node->AddEntry(position, entry, 1);
			node->set_child(static_cast<uint16_t>(position + 1), right);
			return;
		}
		// Entries 0 to keep stay and the rest move to other. Order 5 gives keep 2, so 3 stay and 2
		// move; after the insertion and the promotion both sides hold at least fMinimum.
		const uint16_t keep = static_cast<uint16_t>((fOrder - 1) / 2);
		zBonsaiNode* other = node->Split(keep);
		// Position keep + 1 also comes here and becomes entry 0 of other, so the new entry itself
		// is then promoted.
		if (position > keep) {
			const uint16_t at = static_cast<uint16_t>(position - keep - 1);
			other->AddEntry(at, entry, 1);
			other->set_child(static_cast<uint16_t>(at + 1), right);
			const void* first = other->Entry(0);
			promoted.assign(static_cast<const uint8_t*>(first),
				static_cast<const uint8_t*>(first) + entry_size(first));
			// What lies before the promoted entry belongs at the end of node. It has to move
			// before DeleteEntry, which drops child slot 0 along with the entry.
			node->set_child(node->fCount, other->fChildren[0]);
			other->DeleteEntry(0);
		} else {
			node->AddEntry(position, entry, 1);
			node->set_child(static_cast<uint16_t>(position + 1), right);
			const uint16_t last = static_cast<uint16_t>(node->fCount - 1);
			const void* lastEntry = node->Entry(last);
			promoted.assign(static_cast<const uint8_t*>(lastEntry),
				static_cast<const uint8_t*>(lastEntry) + entry_size(lastEntry));
			// The slot right of the last entry is empty, because Split gave that child to other as
			// its first one.
			node->remove_entry(last, true);
		}

		zBonsaiNode* parent = node->fParent;
		// The root itself was split: a new root with one entry takes the two halves, and the tree
		// grows by a level.
		if (parent == nullptr) {
			auto* root = new zBonsaiNode(this);
			root->AddEntry(0, promoted.data(), 0);
			root->set_child(0, node);
			root->set_child(1, other);
			fRoot = root;
			return;
		}
		// The promoted entry goes in at the slot of node, which leaves node on its left and puts
		// other on its right.
		position = parent->FindNodeIndex(node);
		if (position == kNotAChild)
			position = parent->fCount;  // inconsistent: keep the entry rather than lose it
		// entry now points into carried, so the next round can fill promoted without touching it.
		std::swap(carried, promoted);
		entry = carried.data();
		right = other;
		node = parent;
	}
}

int32_t zBonsai::Find(const void* key, void* out, uint16_t* size, int32_t method)
{
	zBonsaiNode* node = nullptr;
	uint16_t position = 0;
	// With a method that compares only part of the key, several entries may match; this returns
	// the one the binary search meets first.
	if (key == nullptr || !lookup(key, method, &node, &position))
		return -1;
	copy_out(node->Entry(position), out, size);
	return 0;
}

int32_t zBonsai::Delete(const void* key, void* out, uint16_t* size, int32_t method)
{
	zBonsaiNode* node = nullptr;
	uint16_t position = 0;
	if (key == nullptr || !lookup(key, method, &node, &position))
		return -1;
	// Copied first, because the removal overwrites or frees the entry's bytes. A buffer that is
	// too small does not stop the deletion.
	copy_out(node->Entry(position), out, size);
	// Dropping the whole tree restores the empty state, a null root with a count of 0.
	if (fCount == 1) {
		DeleteAll();
		return 0;
	}
	delete_at(node, position);
	fCount--;
	return 0;
}

// An entry with a subtree beside it is replaced by its in-order neighbour
// from there, which is deleted in turn; one without goes from its node.
void zBonsai::delete_at(zBonsaiNode* node, uint16_t position)
{
	for (;;) {
		// The smallest entry of the right subtree can stand in without disturbing the order.
		// Deleting 20 with a right leaf of 25, 30 copies 25 up, and the next round deletes 25 from
		// the leaf.
		if (zBonsaiNode* next = node->fChildren[position + 1]) {
			while (next->fChildren[0] != nullptr)
				next = next->fChildren[0];
			node->ReplaceEntry(position, next->Entry(0));
			node = next;
			position = 0;
			continue;
		}
		if (zBonsaiNode* previous = node->fChildren[position]) {
			while (previous->fChildren[previous->fCount] != nullptr)
				previous = previous->fChildren[previous->fCount];
			node->ReplaceEntry(position, previous->Entry(static_cast<uint16_t>(previous->fCount - 1)));
			node = previous;
			position = static_cast<uint16_t>(previous->fCount - 1);
			continue;
		}
		if (node->fParent == nullptr || node->fCount > 1) {
			node->DeleteEntry(position);
			rebalance(node);
			return;
		}
		zBonsaiNode* parent = node->fParent;
		const uint16_t slot = parent->FindNodeIndex(node);
		// Cleared before the delete, or the parent would keep a pointer to a freed node.
		if (slot != kNotAChild)
			parent->fChildren[slot] = nullptr;
		delete node;
		return;
	}
}

// Refills an underfull non-root node from a sibling, or merges it with
// one, then walks up while the parent has become underfull.
void zBonsai::rebalance(zBonsaiNode* node)
{
	while (node->fParent != nullptr && node->fCount < fMinimum) {
		zBonsaiNode* parent = node->fParent;
		const uint16_t slot = parent->FindNodeIndex(node);
		if (slot == kNotAChild) {
			Print();
			return;
		}
		zBonsaiNode* left = slot > 0 ? parent->fChildren[slot - 1] : nullptr;
		zBonsaiNode* right = slot < parent->fCount ? parent->fChildren[slot + 1] : nullptr;

		// Borrow through the parent: the separator comes down in front and the last entry of left
		// goes up. With a minimum of 2, left 1 2 3, separator 4 and node 5 become left 1 2,
		// separator 3 and node 4 5.
		if (left != nullptr && left->fCount > fMinimum) {
			const uint16_t last = static_cast<uint16_t>(left->fCount - 1);
			// The separator must be copied down before ReplaceEntry overwrites it. The 0 opens the
			// new child slot in front, for the subtree that comes over from left.
			node->AddEntry(0, parent->Entry(static_cast<uint16_t>(slot - 1)), 0);
			node->set_child(0, left->fChildren[left->fCount]);
			parent->ReplaceEntry(static_cast<uint16_t>(slot - 1), left->Entry(last));
			left->remove_entry(last, true);
			return;
		}
		// The mirror image: the separator goes to the end of node, the first child of right
		// follows it, and the first entry of right becomes the separator.
		if (right != nullptr && right->fCount > fMinimum) {
			node->AddEntry(node->fCount, parent->Entry(slot), 1);
			node->set_child(node->fCount, right->fChildren[0]);
			parent->ReplaceEntry(slot, right->Entry(0));
			right->DeleteEntry(0);
			return;
		}

		// Neither sibling can spare an entry, so two nodes and their separator become one. That is
		// at most fMinimum + (fMinimum - 1) + 1 entries, which never exceeds fOrder.
		zBonsaiNode* merged = nullptr;
		if (left != nullptr) {
			const uint16_t separator = static_cast<uint16_t>(slot - 1);
			left->AddEntry(left->fCount, parent->Entry(separator), 1);
			left->Merge(&node);
			// DeleteEntry also drops the child slot of the same index, here that of left, and the
			// slot of the freed node slides into its place. Hence left is written back on the next
			// line.
			parent->DeleteEntry(separator);
			parent->fChildren[separator] = left;
			merged = left;
		} else if (right != nullptr) {
			node->AddEntry(node->fCount, parent->Entry(slot), 1);
			node->Merge(&right);
			// Drops the slot of node and moves that of the freed right sibling into it, so node
			// has to be written back.
			parent->DeleteEntry(slot);
			parent->fChildren[slot] = node;
			merged = node;
		} else if (node->fCount == 0) {
			parent->fChildren[slot] = nullptr;
			delete node;
		} else {
			return;
		}

		// The root gave up its last separator, so the merged node becomes the root and the tree
		// loses a level. Its slot is cleared first because deleting parent would delete it too.
		if (parent->fParent == nullptr && parent->fCount == 0) {
			parent->fChildren[0] = nullptr;
			delete parent;
			fRoot = merged;
			if (merged != nullptr)
				merged->fParent = nullptr;
			return;
		}
		// The parent has lost an entry and may now be below the minimum itself.
		node = parent;
	}
}

// On entry *size is the room in out, on return the full size of the entry: with room for 8, an
// entry of 20 bytes copies 8 and reports 20. Without size nothing bounds the copy, so only entries
// of fixed size are copied.
void zBonsai::copy_out(const void* entry, void* out, uint16_t* size)
{
	if (size != nullptr) {
		const uint16_t full = entry_size(entry);
		if (*size != 0 && out != nullptr)
			std::memcpy(out, entry, std::min(*size, full));
		*size = full;
		return;
	}
	if (fStaticSize != 0 && out != nullptr)
		std::memcpy(out, entry, fStaticSize);
}

// On success the caller gets a cursor to be released with FindByPartialKey_End. The key must be
// laid out like an entry, since entry_size measures it and that many bytes are copied.
int32_t zBonsai::FindByPartialKey_Start(void** cursor, const void* key, int32_t method)
{
	if (cursor == nullptr)
		return -1;
	*cursor = nullptr;
	zBonsaiNode* node = nullptr;
	uint16_t position = 0;
	if (key == nullptr || !lookup(key, method, &node, &position))
		return -1;
	// lookup may land on any of the matching entries. As they lie next to each other in order,
	// stepping back until one differs finds the first.
	for (;;) {
		zBonsaiNode* previous = nullptr;
		uint16_t previousPosition = 0;
		if (node->PreviousEntryInOrder(position, &previous, &previousPosition) < 0 ||
			fDescriptor->Compare(key, previous->Entry(previousPosition), method) != 0)
			break;
		node = previous;
		position = previousPosition;
	}
	const auto* bytes = static_cast<const uint8_t*>(key);
	*cursor = new Cursor{std::vector<uint8_t>(bytes, bytes + entry_size(key)), method, node, position, false};
	return 0;
}

// Hands out the current entry, then looks ahead. The last match still returns 0 and only marks the
// cursor exhausted, so -1 comes with the call after it.
int32_t zBonsai::FindByPartialKey_Next(void* cursor, void* out, uint16_t* size)
{
	auto* c = static_cast<Cursor*>(cursor);
	if (c == nullptr || c->exhausted)
		return -1;
	copy_out(c->node->Entry(c->position), out, size);
	zBonsaiNode* next = nullptr;
	uint16_t nextPosition = 0;
	if (c->node->NextEntryInOrder(c->position, &next, &nextPosition) < 0 ||
		fDescriptor->Compare(next->Entry(nextPosition), c->key.data(), c->method) != 0) {
		c->exhausted = true;
		return 0;
	}
	c->node = next;
	c->position = nextPosition;
	return 0;
}

int32_t zBonsai::FindByPartialKey_End(void* cursor)
{
	delete static_cast<Cursor*>(cursor);
	return 0;
}

int32_t zBonsai::InOrderWalk(int32_t (*callback)(void*, void*), void* context)
{
	if (fRoot == nullptr || callback == nullptr)
		return 0;
	return fRoot->InOrderWalk(callback, context);
}

namespace {

// Walks to the index-th entry and stops there (result 1).
struct IndexWalk {
	int32_t remaining;
	void* entry = nullptr;
};

int32_t stop_at_index(void* entry, void* context)
{
	auto* walk = static_cast<IndexWalk*>(context);
	// For index 2 the counter lets two entries pass and stops at the third.
	if (walk->remaining-- > 0)
		return 0;
	walk->entry = entry;
	return 1;
}

struct SearchWalk {
	zOki* descriptor;
	int32_t start;
	int32_t param;
	const void* data;
	int32_t index = 0;
	void* entry = nullptr;
};

int32_t stop_at_match(void* entry, void* context)
{
	auto* walk = static_cast<SearchWalk*>(context);
	// Entries before start are counted but not tested. A match leaves index unchanged, so it stays
	// the position of the match in the whole tree.
	if (walk->index >= walk->start && walk->descriptor->Search(walk->param, walk->data, entry)) {
		walk->entry = entry;
		return 1;
	}
	walk->index++;
	return 0;
}

}  // namespace

// Nodes keep no subtree counts, so this visits each entry up to index.
int32_t zBonsai::EntryByIndex(int32_t index, void* out, uint16_t* size)
{
	if (index < 0 || static_cast<uint32_t>(index) >= fCount)
		return -1;
	IndexWalk walk{index};
	InOrderWalk(stop_at_index, &walk);
	if (walk.entry == nullptr)
		return -1;
	copy_out(walk.entry, out, size);
	return 0;
}

int32_t zBonsai::Search(int32_t start, int32_t param, const void* data, void* out, uint16_t* size,
	int32_t* foundIndex)
{
	SearchWalk walk{fDescriptor, start, param, data};
	InOrderWalk(stop_at_match, &walk);
	// Without a match the index is the entry count, one past the last entry.
	if (foundIndex != nullptr)
		*foundIndex = walk.entry != nullptr ? walk.index : static_cast<int32_t>(fCount);
	if (walk.entry == nullptr)
		return -1;
	copy_out(walk.entry, out, size);
	return 0;
}

namespace {

// Counts entries while each orders strictly after the one before. The
// walk changes nothing, so the previous entry is still in place.
struct OrderWalk {
	zOki* descriptor;
	const void* previous = nullptr;
	uint32_t count = 0;
};

int32_t check_order(void* entry, void* context)
{
	auto* walk = static_cast<OrderWalk*>(context);
	// An equal entry also fails, as the tree holds no duplicates.
	if (walk->previous != nullptr && walk->descriptor->Compare(entry, walk->previous, kOkiWholeKey) <= 0)
		return 1;
	walk->previous = entry;
	walk->count++;
	return 0;
}

}  // namespace

int32_t zBonsai::Validate()
{
	if (fDescriptor == nullptr)
		return -1;
	if (fRoot == nullptr)
		return fCount == 0 ? 0 : -1;
	// The nodes are checked first, because the order walk reads entries through the very offsets
	// and child pointers checked here.
	if (fRoot->Validate(nullptr) < 0)
		return -1;
	OrderWalk walk{fDescriptor};
	if (fRoot->InOrderWalk(check_order, &walk) != 0 || walk.count != fCount) {
		Print();
		return -1;
	}
	return 0;
}

void zBonsai::Print()
{
	zTrace::Default()->TraceNote("zBonsai %p: %u entries, order %u\n", static_cast<void*>(this),
		fCount, fOrder);
	if (fRoot != nullptr)
		fRoot->Print(1);
}

// The caller owns the copy and releases it with delete[].
uint8_t* zBonsai::DuplicateEntry(const void* entry)
{
	const uint16_t size = entry_size(entry);
	auto* copy = new uint8_t[size];
	std::memcpy(copy, entry, size);
	return copy;
}

int32_t zBonsai::DEBUG_SetRoot(zBonsaiNode* root)
{
	fRoot = root;
	// The count comes from the walk, which ends at the first entry out of order, so it falls short
	// for a badly ordered tree.
	OrderWalk walk{fDescriptor};
	if (root != nullptr)
		root->InOrderWalk(check_order, &walk);
	fCount = walk.count;
	return static_cast<int32_t>(fCount);
}
