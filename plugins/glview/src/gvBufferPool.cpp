/*
 * Tracks each buffer by moving it between containers under fLock: Take enters it in fLent, Claim
 * moves it to fShown, and give_back, run by the image's clean-up, keeps it in fFree or frees it.
 * Claim must come before Wrap, because give_back ignores a buffer that is not in fShown. Pixel
 * memory is neither cleared nor copied here.
 */
#include "gvBufferPool.h"

#include <unistd.h>

#include <cstdlib>

#include "zErrors.h"

namespace {

// What an image's clean-up needs: the pool and the buffer.
struct Lease {
	std::shared_ptr<gvBufferPool> pool;
	void* buffer;
};

size_t page_size()
{
	const long size = sysconf(_SC_PAGESIZE);
	return size > 0 ? size_t(size) : 4096;
}

}  // namespace

gvBufferPool::~gvBufferPool()
{
	for (void* buffer : fFree)
		std::free(buffer);
	for (auto& lent : fLent)
		std::free(lent.first);
	for (auto& shown : fShown)
		std::free(shown.first);
}

int32_t gvBufferPool::Take(int32_t width, int32_t height, int32_t rowBytes, void** outBuffer)
{
	*outBuffer = nullptr;
	// Sizes are multiplied in 64 bits: 1 << 20 rows of 1 << 20 bytes make 2^40, too large for 32
	// bits, and are refused.
	if (width <= 0 || height <= 0 || int64_t(rowBytes) < int64_t(width) * 4
		|| int64_t(rowBytes) * height > kMaxBytes)
		return zerr_bad_argument;
	const size_t bytes = size_t(rowBytes) * size_t(height);
	void* buffer = nullptr;
	bool fresh = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (bytes == fFreeBytes && !fFree.empty()) {
			buffer = fFree.back();
			fFree.pop_back();
		}
	}
	if (buffer == nullptr) {
		const size_t page = page_size();
		// aligned_alloc wants a multiple of the alignment, so 32 bytes become 4096 with 4096-byte
		// pages.
		buffer = std::aligned_alloc(page, (bytes + page - 1) / page * page);
		if (buffer == nullptr)
			return zerr_failed;
		fresh = true;
	}
	std::lock_guard<std::mutex> lock(fLock);
	if (fresh)
		fAllocations++;
	fLent[buffer] = Geometry{ width, height, rowBytes };
	*outBuffer = buffer;
	return 0;
}

int32_t gvBufferPool::Claim(void* buffer, Geometry* outGeometry)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fLent.find(buffer);
	if (found == fLent.end())
		return zerr_failed;
	*outGeometry = found->second;
	fShown[buffer] = found->second;
	fLent.erase(found);
	return 0;
}

QImage gvBufferPool::Wrap(const std::shared_ptr<gvBufferPool>& pool, void* buffer, const Geometry& geometry)
{
	auto* lease = new Lease{ pool, buffer };
	return QImage(static_cast<uchar*>(buffer), geometry.width, geometry.height, geometry.rowBytes,
		QImage::Format_ARGB32,
		[](void* info) {
			auto* done = static_cast<Lease*>(info);
			done->pool->give_back(done->buffer);
			// Deleted after give_back has returned and unlocked: this may drop the last reference
			// to the pool, and fLock with it.
			delete done;
		},
		lease);
}

int32_t gvBufferPool::Allocations() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fAllocations;
}

void gvBufferPool::give_back(void* buffer)
{
	std::unique_lock<std::mutex> lock(fLock);
	auto found = fShown.find(buffer);
	if (found == fShown.end())
		return;
	const size_t bytes = size_t(found->second.rowBytes) * size_t(found->second.height);
	fShown.erase(found);
	// The latest size returned wins: buffers kept for another size are freed, so all in fFree
	// match fFreeBytes.
	if (bytes != fFreeBytes) {
		for (void* old : fFree)
			std::free(old);
		fFree.clear();
		fFreeBytes = bytes;
	}
	if (fFree.size() < kKeepFree) {
		fFree.push_back(buffer);
		return;
	}
	lock.unlock();
	std::free(buffer);
}
