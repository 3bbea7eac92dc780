#pragma once
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

// A doubly linked list of plain values, as a rule pointers. Entries are
// allocated one by one and freed when removed; the values are never
// touched except by the RemoveAndDelete/RemoveAndRelease operations.
// No lock: the owner serialises access.
//
// A list may instead link entries that others own, as an object that sits
// in one list at a time carries its own entry: Link and Unlink leave the
// entry's memory alone. Such a list is emptied with Unlink before it is
// destroyed, and is never handed to the operations that free entries.
template <typename T>
class zList {
public:
	class Entry {
	public:
		explicit Entry(const T& value) : fValue(value) {}
		Entry(const Entry&) = delete;
		Entry& operator=(const Entry&) = delete;

		T& Value() { return fValue; }
		const T& Value() const { return fValue; }
		Entry* Next() const { return fNext; }
		Entry* Previous() const { return fPrev; }

	private:
		friend class zList;

		T fValue;
		Entry* fNext = nullptr;
		Entry* fPrev = nullptr;
	};

	// Iterates the values from first to last, for range-for loops. Removing
	// the current entry while iterating invalidates the iterator.
	class Iterator {
	public:
		explicit Iterator(Entry* entry) : fEntry(entry) {}
		T& operator*() const { return fEntry->Value(); }
		Iterator& operator++()
		{
			fEntry = fEntry->Next();
			return *this;
		}
		bool operator==(const Iterator&) const = default;

	private:
		Entry* fEntry;
	};

	zList() = default;
	~zList() { RemoveAll(); }
	zList(const zList&) = delete;
	zList& operator=(const zList&) = delete;

	Entry* First() const { return fFirst; }
	Entry* Last() const { return fLast; }
	bool IsEmpty() const { return fFirst == nullptr; }
	Iterator begin() const { return Iterator(fFirst); }
	Iterator end() const { return Iterator(nullptr); }

	// Walks the list: the list keeps no count of its own.
	uint32_t Count() const
	{
		uint32_t count = 0;
		for (Entry* e = fFirst; e != nullptr; e = e->fNext)
			count++;
		return count;
	}

	// The entry at a 0-based index, null past the end.
	Entry* EntryAt(uint32_t index) const
	{
		Entry* e = fFirst;
		while (e != nullptr && index-- > 0)
			e = e->fNext;
		return e;
	}

	// The value at a 0-based index, a zero value past the end.
	T ItemAt(uint32_t index) const
	{
		Entry* e = EntryAt(index);
		return e != nullptr ? e->fValue : T{};
	}

	// The first entry holding the value, null when none does.
	Entry* FindEntry(const T& value) const
	{
		for (Entry* e = fFirst; e != nullptr; e = e->fNext)
			if (e->fValue == value)
				return e;
		return nullptr;
	}

	// The 0-based index of the first entry holding the value, -1 when none.
	int32_t IndexOf(const T& value) const
	{
		int32_t index = 0;
		for (Entry* e = fFirst; e != nullptr; e = e->fNext, index++)
			if (e->fValue == value)
				return index;
		return -1;
	}

	// The adding operations return the new entry, or null when no memory
	// was left (the list is then unchanged).
	Entry* Append(const T& value) { return insert_before(nullptr, value); }
	Entry* Prepend(const T& value) { return insert_before(fFirst, value); }

	// The new value takes the 0-based index; an index at or past the
	// count appends.
	Entry* AddAtIndex(uint32_t index, const T& value)
	{
		return insert_before(EntryAt(index), value);
	}

	// Unlinks and frees an entry of this list; the value is handed back,
	// not deleted.
	T RemoveEntry(Entry* entry)
	{
		Unlink(entry);
		T value = std::move(entry->fValue);
		delete entry;
		return value;
	}

	// Links an entry the caller owns before the position, an entry of this
	// list; a null position appends. The entry is in no list.
	void Link(Entry* position, Entry* entry)
	{
		entry->fNext = position;
		entry->fPrev = position != nullptr ? position->fPrev : fLast;
		if (entry->fPrev != nullptr)
			entry->fPrev->fNext = entry;
		else
			fFirst = entry;
		if (position != nullptr)
			position->fPrev = entry;
		else
			fLast = entry;
	}

	// Takes an entry out of this list and leaves it to its owner.
	void Unlink(Entry* entry)
	{
		if (entry->fPrev != nullptr)
			entry->fPrev->fNext = entry->fNext;
		else
			fFirst = entry->fNext;
		if (entry->fNext != nullptr)
			entry->fNext->fPrev = entry->fPrev;
		else
			fLast = entry->fPrev;
		entry->fNext = entry->fPrev = nullptr;
	}

	// Links the list's entries anew in the given order, which holds every
	// entry of the list once; each value stays in its entry.
	void Relink(Entry* const* order, uint32_t count)
	{
		fFirst = fLast = nullptr;
		for (uint32_t i = 0; i < count; i++)
			Link(nullptr, order[i]);
	}

	// Frees every entry; the values are left alone.
	void RemoveAll()
	{
		while (fFirst != nullptr)
			RemoveEntry(fFirst);
	}

	// From the front: deletes each value (a pointer the list owns) and
	// frees its entry.
	void RemoveAndDeleteAll()
	{
		while (fFirst != nullptr)
			delete RemoveEntry(fFirst);
	}

	// From the front: releases the reference each non-null value holds and
	// frees its entry.
	void RemoveAndReleaseAll()
	{
		while (fFirst != nullptr) {
			T value = RemoveEntry(fFirst);
			if (value != nullptr)
				value->Release();
		}
	}

private:
	// A null position appends.
	Entry* insert_before(Entry* position, const T& value)
	{
		Entry* entry = new (std::nothrow) Entry(value);
		if (entry != nullptr)
			Link(position, entry);
		return entry;
	}

	Entry* fFirst = nullptr;
	Entry* fLast = nullptr;
};

// Sorts a list in place by a caller's comparison. Values move between the
// entries; the entries themselves stay where they are, so entry pointers
// held elsewhere then hold other values. Not stable.
//
// The pivot is the median of a range's first, middle and last values, and
// the partition stops on values equal to it from both sides, so sorted,
// reversed and all-equal lists split in halves. An input that still
// defeats the pivot (the recursion passes twice the depth a balanced sort
// needs) has that range sorted through a copy of its values, which keeps
// the time at n log n. The smaller side is sorted first and the larger one
// in a loop, so the stack stays shallow whatever the order.
template <typename T>
class zListQuickSort {
public:
	explicit zListQuickSort(zList<T>& list) : fList(list) {}
	virtual ~zListQuickSort() = default;

	void Sort()
	{
		const uint32_t count = fList.Count();
		uint32_t depth = 0;
		for (uint32_t n = count; n > 1; n >>= 1)
			depth += 2;
		sort_range(fList.First(), fList.Last(), count, depth);
	}

protected:
	// Negative when a sorts before b, 0 when equal, positive after. Must
	// order consistently, or the result is some order of the same values.
	virtual int32_t compare(T a, T b) = 0;

private:
	using Entry = typename zList<T>::Entry;

	// Ranges this short are sorted by insertion: fewer comparisons than
	// another partition, and no walk to a middle entry.
	static constexpr uint32_t kInsertionLimit = 12;

	void sort_range(Entry* first, Entry* last, uint32_t count, uint32_t depthLeft)
	{
		while (count > kInsertionLimit) {
			if (depthLeft == 0 && sort_through_copy(first, count))
				return;
			if (depthLeft > 0)
				depthLeft--;
			uint32_t before = 0;
			Entry* split = partition(first, last, count, &before);
			const uint32_t after = count - before;
			if (before < after) {
				sort_range(first, split, before, depthLeft);
				first = split->Next();
				count = after;
			} else {
				sort_range(split->Next(), last, after, depthLeft);
				last = split;
				count = before;
			}
		}
		insertion_sort(first, count);
	}

	// Orders the first, middle and last values of the range among
	// themselves and hands back the middle one: the first then bounds the
	// scan from the right and the last the scan from the left.
	T median_of_three(Entry* first, Entry* last, uint32_t count)
	{
		Entry* middle = first;
		for (uint32_t i = count / 2; i > 0; i--)
			middle = middle->Next();
		if (compare(middle->Value(), first->Value()) < 0)
			std::swap(middle->Value(), first->Value());
		if (compare(last->Value(), middle->Value()) < 0) {
			std::swap(last->Value(), middle->Value());
			if (compare(middle->Value(), first->Value()) < 0)
				std::swap(middle->Value(), first->Value());
		}
		return middle->Value();
	}

	// Splits a range of at least three values in two non-empty parts,
	// every value of the first not after the pivot and every value of the
	// second not before it. Returns the first part's last entry and its
	// count in outBefore.
	Entry* partition(Entry* first, Entry* last, uint32_t count, uint32_t* outBefore)
	{
		const T pivot = median_of_three(first, last, count);
		Entry* left = first;
		Entry* right = last;
		uint32_t leftIndex = 0;
		uint32_t rightIndex = count - 1;
		for (;;) {
			while (compare(left->Value(), pivot) < 0) {
				left = left->Next();
				leftIndex++;
			}
			while (compare(pivot, right->Value()) < 0) {
				right = right->Previous();
				rightIndex--;
			}
			if (leftIndex >= rightIndex) {
				*outBefore = rightIndex + 1;
				return right;
			}
			std::swap(left->Value(), right->Value());
			left = left->Next();
			leftIndex++;
			right = right->Previous();
			rightIndex--;
		}
	}

	void insertion_sort(Entry* first, uint32_t count)
	{
		if (count < 2)
			return;
		Entry* sortedEnd = first;
		for (uint32_t i = 1; i < count; i++) {
			Entry* next = sortedEnd->Next();
			T value = next->Value();
			Entry* hole = next;
			while (hole != first && compare(value, hole->Previous()->Value()) < 0) {
				hole->Value() = hole->Previous()->Value();
				hole = hole->Previous();
			}
			hole->Value() = value;
			sortedEnd = next;
		}
	}

	// Sorts the range's values in an array, whose sort is n log n for any
	// input. False, leaving the range as it was, when no memory is left.
	bool sort_through_copy(Entry* first, uint32_t count)
	{
		T* values = new (std::nothrow) T[count];
		if (values == nullptr)
			return false;
		Entry* e = first;
		for (uint32_t i = 0; i < count; i++, e = e->Next())
			values[i] = e->Value();
		std::sort(values, values + count, [this](const T& a, const T& b) { return compare(a, b) < 0; });
		e = first;
		for (uint32_t i = 0; i < count; i++, e = e->Next())
			e->Value() = values[i];
		delete[] values;
		return true;
	}

	zList<T>& fList;
};
