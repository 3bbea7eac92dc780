#pragma once
#include <cstdint>
#include <new>
#include <vector>

// Numbered slots holding values, handed out by number: slots are numbered
// 0, 1, 2 ... in the order they are first needed, and freed slots are
// reused last-freed first. No lock: the owner serialises access.
template <typename T>
class zIndex {
public:
	static constexpr int32_t kNone = -1;

	// The slot now holding value, or kNone without memory.
	int32_t Add(T value)
	{
		if (fFreeHead == kNone) {
			try {
				fSlots.push_back({kNone, T()});
			} catch (const std::bad_alloc&) {
				return kNone;
			}
			fFreeHead = int32_t(fSlots.size() - 1);
		}
		const int32_t slot = fFreeHead;
		fFreeHead = fSlots[size_t(slot)].next;
		fSlots[size_t(slot)] = {kInUse, value};
		fCount++;
		return slot;
	}

	// Frees the slot; false when it is not in use.
	bool Remove(uint32_t slot)
	{
		if (!IsInUse(slot))
			return false;
		fSlots[slot] = {fFreeHead, T()};
		fFreeHead = int32_t(slot);
		fCount--;
		return true;
	}

	bool IsInUse(uint32_t slot) const { return slot < fSlots.size() && fSlots[slot].next == kInUse; }
	// The value in the slot, a zero value when it is free or past the end.
	T ItemAt(uint32_t slot) const { return IsInUse(slot) ? fSlots[slot].value : T(); }
	uint32_t Count() const { return fCount; }
	uint32_t Capacity() const { return uint32_t(fSlots.size()); }

private:
	static constexpr int32_t kInUse = -2;

	struct Slot {
		int32_t next;  // the next free slot, or kInUse
		T value;
	};

	uint32_t fCount = 0;
	int32_t fFreeHead = kNone;
	std::vector<Slot> fSlots;
};
