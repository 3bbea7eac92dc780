#pragma once
#include <atomic>
#include <cstdint>

// Base of reference-counted objects. The count starts at 1 (the creator's
// reference); Release deletes the object when the count reaches 0. Both
// calls are safe from any thread.
class zRefCount {
public:
	zRefCount() = default;
	virtual ~zRefCount() = default;
	zRefCount(const zRefCount&) = delete;
	zRefCount& operator=(const zRefCount&) = delete;

	int32_t AddRef();   // the new count
	int32_t Release();  // the new count; at 0 the object is gone

private:
	std::atomic<int32_t> fCount{1};
};
