#pragma once
#include <cstdint>
#include <vector>

class zCritical;

// A pool of small numbers, always handing out the lowest free one, that
// grows by a fixed step when all are in use. The reader-writer locks take
// their slot numbers from one. BorrowID, ReturnID and CurrentCount are
// safe from any thread; find_and_use takes no lock.
class zPackedUniqueID {
public:
	explicit zPackedUniqueID(int32_t growStep);  // below 1 counts as 1
	~zPackedUniqueID();
	zPackedUniqueID(const zPackedUniqueID&) = delete;
	zPackedUniqueID& operator=(const zPackedUniqueID&) = delete;

	int32_t BorrowID();
	void ReturnID(int32_t id);  // numbers outside the pool are ignored
	int32_t CurrentCount();

	// The lowest free number marked as used, or -1 when all are in use;
	// never grows. The caller holds the pool's lock or owns the pool alone.
	int32_t find_and_use();

private:
	int32_t fGrowStep;
	int32_t fInUse = 0;             // guarded by fLock
	std::vector<uint8_t> fUsed;     // guarded by fLock; non-zero = in use
	zCritical* fLock;
};
