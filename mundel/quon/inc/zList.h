#pragma once
#include <cstdint>
#include <new>
#include <utility>

// A doubly linked list of plain values, as a rule pointers. Entries are
// allocated one by one and freed when removed; the values are never
// touched except by the RemoveAndDelete/RemoveAndRelease operations.
// No lock: the owner serialises access.
template <typename T>
class zList {
public:
	class Entry {
	public:
		T& Value() { return fValue; }
		const T& Value() const { return fValue; }
		Entry* Next() const { return fNext; }
		Entry* Previous() const { return fPrev; }

	private:
		friend class zList;
		explicit Entry(const T& value) : fValue(value) {}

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
		return e != nullptr ? e->fValue : fError;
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
		if (entry->fPrev != nullptr)
			entry->fPrev->fNext = entry->fNext;
		else
			fFirst = entry->fNext;
		if (entry->fNext != nullptr)
			entry->fNext->fPrev = entry->fPrev;
		else
			fLast = entry->fPrev;
		T value = std::move(entry->fValue);
		delete entry;
		return value;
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
		if (entry == nullptr)
			return nullptr;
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
		return entry;
	}

	Entry* fFirst = nullptr;
	Entry* fLast = nullptr;
	T fError{};  // handed back for a position past the end
};

// Sorts a list in place by a caller's comparison. Values move between the
// entries; the entries themselves stay where they are, so entry pointers
// held elsewhere then hold other values. The first value of a range is
// its pivot, which makes an already sorted list the slow case; the
// smaller side is sorted first and the larger one in a loop, so the stack
// stays shallow whatever the order.
template <typename T>
class zListQuickSort {
public:
	explicit zListQuickSort(zList<T>& list) : fList(list) {}
	virtual ~zListQuickSort() = default;

	void Sort()
	{
		sort_range(fList.First(), fList.Last(), fList.Count());
	}

protected:
	// Negative when a sorts before b, 0 when equal, positive after.
	virtual int32_t compare(T a, T b) = 0;

private:
	using Entry = typename zList<T>::Entry;

	void sort_range(Entry* first, Entry* last, uint32_t count)
	{
		while (count > 1) {
			uint32_t before = 0;
			Entry* pivot = partition(first, last, &before);
			uint32_t after = count - before - 1;
			if (before < after) {
				sort_range(first, pivot->Previous(), before);
				first = pivot->Next();
				count = after;
			} else {
				sort_range(pivot->Next(), last, after);
				last = pivot->Previous();
				count = before;
			}
		}
	}

	// Moves the values below the first one in front of it; returns the
	// entry where that pivot value lands and how many values precede it.
	Entry* partition(Entry* first, Entry* last, uint32_t* outBefore)
	{
		Entry* store = first;
		uint32_t before = 0;
		for (Entry* e = first; e != last;) {
			e = e->Next();
			if (compare(e->Value(), first->Value()) < 0) {
				store = store->Next();
				std::swap(store->Value(), e->Value());
				before++;
			}
		}
		std::swap(first->Value(), store->Value());
		*outBefore = before;
		return store;
	}

	zList<T>& fList;
};
