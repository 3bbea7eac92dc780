// The child side of zRecord: the tree, its walks, copying and sorting.
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "zRecord.h"
#include "zTable.h"

int32_t zRecord::AddChild(zRecord* child, int32_t index)
{
	if (child == nullptr)
		return 0;
	// A record lives in one list at a time (its entry is its own): one
	// already in a tree stays where it is, and so does this record's own
	// ancestor, which would make the tree a loop.
	if (child->fParent != nullptr || child == this || child->is_ancestor_of(*this))
		return zerr_bad_state;
	// Appending goes straight to the end: the list keeps no index.
	const bool append = index < 0 || index >= fChildrenCount;
	fChildren.Link(append ? nullptr : fChildren.EntryAt(uint32_t(index)), &child->fEntry);
	fChildrenCount++;
	child->fParent = this;
	child->fParentTable = fParentTable;
	if (fParentTable != nullptr || child->HasChildren())
		recurse_add_child(child, this);
	return child->fRecordID;
}

// Gives the subtree its parents and this record's table; with a table the
// records join it deepest first and siblings in order, each after all of
// its descendants.
void zRecord::recurse_add_child(zRecord* child, zRecord* parent)
{
	child->fParent = parent;
	child->fParentTable = parent->fParentTable;
	for (zRecord* grandchild : child->fChildren)
		recurse_add_child(grandchild, child);
	if (fParentTable != nullptr)
		fParentTable->add_record_to_table(child, parent);
}

// Still linked, so the table can note where the child stood.
void zRecord::detach_child(zRecord* child)
{
	if (fParentTable != nullptr)
		fParentTable->remove_record_from_table(child);
	child->fParentTable = nullptr;
	child->fParent = nullptr;
}

zRecord* zRecord::RemoveChild(uint32_t index)
{
	auto* entry = fChildren.EntryAt(index);
	if (entry == nullptr)
		return nullptr;
	return RemoveChildPtr(entry->Value());
}

zRecord* zRecord::RemoveChildPtr(zRecord* child)
{
	if (child == nullptr || child->fParent != this)
		return nullptr;
	detach_child(child);
	fChildren.Unlink(&child->fEntry);
	fChildrenCount--;
	return child;
}

void zRecord::remove_delete_all_children()
{
	while (fChildrenCount > 0)
		delete RemoveChild(0);
}

int32_t zRecord::FindIndexOfChild(const zRecord* child) const
{
	int32_t index = 0;
	for (const zRecord* each : fChildren) {
		if (each == child)
			return index;
		index++;
	}
	return -1;
}

bool zRecord::DoForEach(bool (*fn)(zRecord&, void*), void* context, uint32_t order)
{
	if (order == kVisitParentFirst && !fn(*this, context))
		return false;
	for (zRecord* child : fChildren)
		if (!child->DoForEach(fn, context, order))
			return false;
	return order == kVisitParentFirst || fn(*this, context);
}

bool zRecord::match_text(zVarID id, const char* text, z_match_method method) const
{
	if (text == nullptr)
		return false;
	zVariable::TextBuffer buffer;
	const char* mine = AsCString(id, nullptr, &buffer);
	if (mine == nullptr)
		return false;
	switch (method) {
	case kMatchEqual:
	case kMatchSame:
		return std::strcmp(mine, text) == 0;
	case kMatchContains:
		return std::strstr(mine, text) != nullptr;
	default:
		return false;
	}
}

zRecord* zRecord::FindChildByStrVariable(zVarID id, const char* text, bool includeSelf, uint32_t depth,
	z_match_method method)
{
	if (includeSelf && match_text(id, text, method))
		return this;
	if (depth == 0)
		return nullptr;
	for (zRecord* child : fChildren) {
		if (child->match_text(id, text, method))
			return child;
		if (zRecord* found = child->FindChildByStrVariable(id, text, false, depth - 1, method))
			return found;
	}
	return nullptr;
}

int32_t zRecord::FindChildByStrVariable(zList<zRecord*>& out, zVarID id, const char* text, bool includeSelf,
	uint32_t depth, z_match_method method)
{
	int32_t found = 0;
	if (includeSelf && match_text(id, text, kMatchEqual) && out.Append(this) != nullptr)
		found++;
	if (depth == 0)
		return found;
	for (zRecord* child : fChildren) {
		if (child->match_text(id, text, method) && out.Append(child) != nullptr)
			found++;
		found += child->FindChildByStrVariable(out, id, text, false, depth - 1, method);
	}
	return found;
}

zRecord* zRecord::FindChildByInt32Variable(zVarID id, int32_t value, bool includeSelf, uint32_t depth)
{
	if (includeSelf && AsInt32(id, 0) == value)
		return this;
	if (depth == 0)
		return nullptr;
	for (zRecord* child : fChildren) {
		if (child->AsInt32(id, 0) == value)
			return child;
		if (zRecord* found = child->FindChildByInt32Variable(id, value, false, depth - 1))
			return found;
	}
	return nullptr;
}

int32_t zRecord::SortByVariableID(zVarID id)
{
	return zRecordSortByVarID(fChildren, id).Sort();
}

int32_t zRecordSortByVarID::compare(zRecord* a, zRecord* b)
{
	if (int32_t byValue = a->VariableCompare(*b, fVarID); byValue != 0)
		return byValue;
	const std::less<zRecord*> before;
	return before(a, b) ? -1 : before(b, a) ? 1 : 0;
}

// Bottom-up: runs of 1, 2, 4 ... are merged pairwise, the left run through
// the scratch array. A pair already in order costs one comparison, so a
// sorted list takes linear time. Any comparison result is safe: every
// index is bounded by the loops, not by what compare answered.
int32_t zRecordSortByVarID::Sort()
{
	const uint32_t count = fList.Count();
	if (count < 2)
		return 0;
	std::unique_ptr<Entry*[]> items(new (std::nothrow) Entry*[count]);
	std::unique_ptr<Entry*[]> scratch(new (std::nothrow) Entry*[count]);
	if (items == nullptr || scratch == nullptr)
		return zerr_no_memory;
	uint32_t n = 0;
	for (Entry* entry = fList.First(); entry != nullptr; entry = entry->Next())
		items[n++] = entry;

	for (uint32_t width = 1; width < count; width *= 2) {
		for (uint32_t low = 0; low + width < count; low += 2 * width) {
			const uint32_t middle = low + width;
			const uint32_t high = middle + width < count ? middle + width : count;
			if (compare_entries(items[middle - 1], items[middle]) <= 0)
				continue;
			const uint32_t leftCount = middle - low;
			std::memcpy(scratch.get(), items.get() + low, leftCount * sizeof(Entry*));
			uint32_t left = 0;
			uint32_t right = middle;
			uint32_t out = low;
			while (left < leftCount && right < high) {
				if (compare_entries(items[right], scratch[left]) < 0)
					items[out++] = items[right++];
				else
					items[out++] = scratch[left++];
			}
			while (left < leftCount)
				items[out++] = scratch[left++];
		}
		if (width > count / 2)
			break;
	}

	fList.Relink(items.get(), count);
	return 0;
}
