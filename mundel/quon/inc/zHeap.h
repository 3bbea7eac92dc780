#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "zErrors.h"

// A growable array of plain values, as a rule pointers. A full array grows
// by the growth step + 1 elements when a value is added. Removing moves
// the last value into the hole, so the order is kept only by appending.
// The values are never touched except by the RemoveAndDelete operations.
// No lock: the owner serialises access.
template <typename T>
class zHeap {
	static_assert(std::is_trivially_copyable_v<T>, "zHeap moves its values as bytes");

public:
	explicit zHeap(uint8_t preflightBy) : fPreflightBy(preflightBy) {}
	~zHeap()
	{
		if (!fBorrowed)
			std::free(fData);
	}
	zHeap(const zHeap&) = delete;
	zHeap& operator=(const zHeap&) = delete;

	uint32_t Count() const { return fCount; }
	uint32_t Capacity() const { return fAllocated; }

	// The value at a 0-based index, a zero value past the end.
	T ItemAt(uint32_t index) const { return index < fCount ? fData[index] : T{}; }

	// Grows the capacity by count elements, keeping the values held; with
	// zero set the new slots are zeroed. Returns count, or 0 when the
	// array could not grow (it is then unchanged).
	uint32_t Allocate(uint32_t count, bool zero)
	{
		if (count == 0 || count > UINT32_MAX - fAllocated)
			return 0;
		uint32_t capacity = fAllocated + count;
		T* data = nullptr;
		if (fBorrowed) {
			data = static_cast<T*>(std::malloc(size_t(capacity) * sizeof(T)));
			if (data != nullptr && fCount > 0)
				std::memcpy(static_cast<void*>(data), fData, size_t(fCount) * sizeof(T));
		} else {
			data = static_cast<T*>(std::realloc(fData, size_t(capacity) * sizeof(T)));
		}
		if (data == nullptr)
			return 0;
		fBorrowed = false;
		if (zero)
			std::memset(static_cast<void*>(data + fAllocated), 0, size_t(count) * sizeof(T));
		fData = data;
		fAllocated = capacity;
		return count;
	}

	// Appends a value: 0, or zerr_no_memory when a full array could not
	// grow (nothing is added then).
	int32_t Add(T value)
	{
		if (fCount == fAllocated && Allocate(uint32_t(fPreflightBy) + 1, true) == 0)
			return zerr_no_memory;
		fData[fCount++] = value;
		return 0;
	}

	// Takes the value at the index out and moves the last value into its
	// place; a zero value (nothing removed) past the end.
	T RemoveIndex(uint32_t index)
	{
		if (index >= fCount)
			return T{};
		T value = fData[index];
		fData[index] = fData[--fCount];
		return value;
	}

	// Drops the last value and deletes it (a pointer the array owns).
	void RemoveAndDeleteLast()
	{
		if (fCount > 0)
			delete fData[--fCount];
	}

	// Deletes every value in index order and frees the array.
	void RemoveAndDeleteAll()
	{
		for (uint32_t i = 0; i < fCount; i++)
			delete fData[i];
		RemoveAll();
	}

	// Lets an array that never held memory keep its values in storage of
	// the caller's, which stays valid while the array lives or until the
	// array outgrows it (it moves to the heap then). The array never frees
	// that storage. False, and nothing changes, when the array has memory.
	bool Borrow(T* storage, uint32_t capacity)
	{
		if (fData != nullptr || storage == nullptr)
			return false;
		fData = storage;
		fAllocated = capacity;
		fBorrowed = true;
		return true;
	}

	// Frees the array; the values are left alone.
	void RemoveAll()
	{
		if (!fBorrowed)
			std::free(fData);
		fBorrowed = false;
		fData = nullptr;
		fCount = 0;
		fAllocated = 0;
	}

private:
	T* fData = nullptr;
	uint32_t fCount = 0;
	uint32_t fAllocated = 0;
	uint8_t fPreflightBy;
	bool fBorrowed = false;  // fData is the caller's (Borrow)
};
