#pragma once
#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The memory of headless pictures: page-aligned buffers lent to the engine
// one at a time, wrapped in images when committed and given back when the
// image's last copy goes. Up to kKeepFree buffers of the last size stay for
// the next pictures; others are freed. Safe from any thread; an image
// keeps the pool alive.
class gvBufferPool {
public:
	static constexpr size_t kKeepFree = 3;
	// Large enough for 8K pictures, small enough that a bad size cannot
	// ask for gigabytes.
	static constexpr int64_t kMaxBytes = int64_t(8192) * 8192 * 4;

	struct Geometry {
		int32_t width = 0;
		int32_t height = 0;
		int32_t rowBytes = 0;
	};

	gvBufferPool() = default;
	~gvBufferPool();
	gvBufferPool(const gvBufferPool&) = delete;
	gvBufferPool& operator=(const gvBufferPool&) = delete;

	// A buffer of height x rowBytes bytes, lent until committed. -22 for
	// a size not positive, rows shorter than width x 4 or more than
	// kMaxBytes; -1 when no memory can be had.
	int32_t Take(int32_t width, int32_t height, int32_t rowBytes, void** outBuffer);
	// Takes a lent buffer back for an image, with its geometry: 0, or -1
	// for a buffer not lent (never taken, or committed already).
	int32_t Claim(void* buffer, Geometry* outGeometry);
	// A shared image over a claimed buffer, which it takes.
	static QImage Wrap(const std::shared_ptr<gvBufferPool>& pool, void* buffer, const Geometry& geometry);
	// What Take has allocated and not freed since the pool was made.
	int32_t Allocations() const;

private:
	void give_back(void* buffer);

	mutable std::mutex fLock;
	std::map<void*, Geometry> fLent;   // guarded by fLock; with the engine
	std::map<void*, Geometry> fShown;  // guarded by fLock; with images
	std::vector<void*> fFree;         // guarded by fLock; of fFreeBytes each
	size_t fFreeBytes = 0;            // guarded by fLock
	int32_t fAllocations = 0;         // guarded by fLock
};
