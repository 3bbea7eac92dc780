#pragma once
#include <cstdint>

#include "zOki.h"

class zBonsai;

// One node of a zBonsai: up to order entries packed in one byte buffer in
// arrival order, reached through offsets in key order, and order + 1
// child slots (child i holds the entries ordered before entry i, the last
// one those after the last entry; any slot may be null). Made and changed
// by its tree only; the accessors serve inspection and tests.
class zBonsaiNode {
public:
	explicit zBonsaiNode(zBonsai* tree);
	~zBonsaiNode();  // frees its subtree
	zBonsaiNode(const zBonsaiNode&) = delete;
	zBonsaiNode& operator=(const zBonsaiNode&) = delete;

	uint16_t Count() const { return fCount; }
	zBonsaiNode* Child(uint16_t slot) const { return fChildren[slot]; }
	zBonsaiNode* Parent() const { return fParent; }
	void* Entry(uint16_t position) const { return fData + fOffsets[position]; }

	// Resizes the data buffer to exactly bytes, keeping its content.
	void Allocate(uint16_t bytes);
	// Inserts a copy at position (beyond count: appends). With keepChild 1
	// the slot at position stays the new entry's left child and a null
	// right child is opened after it; with 0 a null left child is opened
	// and the children from position on move right. -1 when full.
	int32_t AddEntry(uint16_t position, const void* entry, uint8_t keepChild);
	// Removes the entry and its left child slot (later children move left).
	void DeleteEntry(uint16_t position);
	void ReplaceEntry(uint16_t position, const void* entry);
	// A new node taking the entries after keep with their left children and
	// this node's last child; this node keeps entries 0 to keep.
	zBonsaiNode* Split(uint16_t keep);
	// Appends the other node's entries and children after this node's last
	// entry (whose right child slot must be free), frees it, clears *other.
	void Merge(zBonsaiNode** other);
	int32_t NextEntryInOrder(uint16_t position, zBonsaiNode** outNode, uint16_t* outPosition);
	int32_t PreviousEntryInOrder(uint16_t position, zBonsaiNode** outNode, uint16_t* outPosition);
	uint16_t FindNodeIndex(const zBonsaiNode* child) const;  // 0xFFFF: not a child
	int32_t InOrderWalk(int32_t (*callback)(void*, void*), void* context);
	void Print(int32_t depth) const;
	int32_t Validate(const zBonsaiNode* expectedParent) const;

private:
	friend class zBonsai;

	uint16_t entry_size(const void* entry) const;
	void set_child(uint16_t slot, zBonsaiNode* child);
	void remove_entry(uint16_t position, bool rightChild);
	void remove_bytes(uint16_t offset, uint16_t size);
	void append_bytes(const void* entry, uint16_t size);

	static constexpr uint32_t kMagic = 'bonM';

	zBonsai* fTree;
	zBonsaiNode** fChildren;
	zBonsaiNode* fParent = nullptr;
	uint16_t* fOffsets;
	uint8_t* fData = nullptr;
	uint16_t fUsed = 0;
	uint16_t fAllocated = 0;
	uint16_t fCount = 0;
	uint32_t fMagic = kMagic;
};

// The foundation's ordered container: a B-tree of byte entries copied in
// and out, ordered, sized and printed by its key descriptor. It has no
// lock: each user guards its trees. A key argument is an entry-shaped
// buffer of which the descriptor reads the key; out receives a copy of an
// entry, and size (optional, in/out) limits and then reports its bytes.
// Results are 0 or -1.
class zBonsai {
public:
	// Takes the descriptor. Orders below 4 count as 4; every user asks for 32.
	zBonsai(zOki* descriptor, uint16_t order);
	~zBonsai();
	zBonsai(const zBonsai&) = delete;
	zBonsai& operator=(const zBonsai&) = delete;

	void DeleteAll();
	// -1 for an entry of 0 bytes or more than 65,535 / order bytes (a node
	// could not hold order of them), and for an equal key unless
	// existingIsSuccess; the stored entry is kept either way.
	int32_t Add(const void* entry, bool existingIsSuccess);
	int32_t Find(const void* key, void* out, uint16_t* size, int32_t method);
	int32_t Delete(const void* key, void* out, uint16_t* size, int32_t method);

	// Every entry equal to key under method, in key order: Start places a
	// new cursor on the first (null and -1 when none), Next copies one out
	// per call until it returns -1, End frees the cursor. The tree must not
	// change between Start and End.
	int32_t FindByPartialKey_Start(void** cursor, const void* key, int32_t method);
	int32_t FindByPartialKey_Next(void* cursor, void* out, uint16_t* size);
	int32_t FindByPartialKey_End(void* cursor);

	// Calls back with each entry in place, in key order; the callback may
	// change non-key bytes. Stops at, and returns, the first non-zero result.
	int32_t InOrderWalk(int32_t (*callback)(void*, void*), void* context);
	int32_t EntryByIndex(int32_t index, void* out, uint16_t* size);
	// The first entry from position start on that the descriptor's Search
	// accepts; foundIndex gets its position, or the count when none.
	int32_t Search(int32_t start, int32_t param, const void* data, void* out, uint16_t* size,
		int32_t* foundIndex);
	// Checks every node and the order and number of all entries.
	int32_t Validate();
	void Print();
	uint8_t* DuplicateEntry(const void* entry);  // the caller delete[]s it
	// Installs a node tree as the root; the previous nodes stay the
	// caller's (see Root). The number of entries in order from the start.
	int32_t DEBUG_SetRoot(zBonsaiNode* root);

	uint32_t Count() const { return fCount; }
	zBonsaiNode* Root() const { return fRoot; }
	uint16_t Order() const { return fOrder; }
	uint16_t Minimum() const { return fMinimum; }

private:
	friend class zBonsaiNode;

	bool lookup(const void* key, int32_t method, zBonsaiNode** outNode, uint16_t* outPosition);
	void insert(zBonsaiNode* node, uint16_t position, const void* entry, zBonsaiNode* right);
	void delete_at(zBonsaiNode* node, uint16_t position);
	void rebalance(zBonsaiNode* node);
	void copy_out(const void* entry, void* out, uint16_t* size);
	uint16_t entry_size(const void* entry) const;

	zOki* fDescriptor;
	zBonsaiNode* fRoot = nullptr;
	uint32_t fCount = 0;
	const uint16_t fOrder;
	const uint16_t fMinimum;
	uint16_t fStaticSize;
};
