#include "zXMLExpatMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr size_t kLargePageBytes = 2 * 1024 * 1024;
constexpr size_t kMappedFromBytes = 1024 * 1024;

// Before each block: the bytes asked for, and those of its own mapping,
// 0 for a heap block.
struct alignas(std::max_align_t) Header {
	size_t bytes;
	size_t mappedBytes;
};

// The mapping freed last, kept for the next parse up to this size: reading
// documents one after another then neither maps nor faults in a buffer
// each time. Any thread; never destroyed, so a parse late in the
// process's exit still finds it.
constexpr size_t kKeptMappingBytes = 32 * 1024 * 1024;

class KeptMapping {
public:
	// The kept mapping when it holds that many bytes, else null.
	Header* Take(size_t bytes)
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (fKept == nullptr || fKept->mappedBytes < bytes)
			return nullptr;
		return std::exchange(fKept, nullptr);
	}
	// Keeps the mapping in place of the one kept before, which it hands
	// back; one too large to keep comes back itself.
	Header* Keep(Header* mapping)
	{
		if (mapping->mappedBytes > kKeptMappingBytes)
			return mapping;
		std::lock_guard<std::mutex> hold(fLock);
		return std::exchange(fKept, mapping);
	}

private:
	std::mutex fLock;
	Header* fKept = nullptr;  // guarded by fLock
};

KeptMapping& kept_mapping()
{
	static KeptMapping* kept = new KeptMapping;
	return *kept;
}

Header* header_of(void* block)
{
	return reinterpret_cast<Header*>(static_cast<char*>(block) - sizeof(Header));
}

size_t expat_round_up(size_t bytes, size_t unit)
{
	return (bytes + unit - 1) / unit * unit;
}

// A mapping of whole large pages on a large-page boundary: one more page
// is asked for and the ends beyond the boundaries given back.
Header* map_large(size_t bytes)
{
	const size_t mappedBytes = expat_round_up(bytes, kLargePageBytes);
	const size_t askedBytes = mappedBytes + kLargePageBytes;
	void* asked = mmap(nullptr, askedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (asked == MAP_FAILED)
		return nullptr;
	char* start = static_cast<char*>(asked);
	char* aligned = reinterpret_cast<char*>(expat_round_up(reinterpret_cast<uintptr_t>(start), kLargePageBytes));
	if (aligned > start)
		munmap(start, size_t(aligned - start));
	const size_t after = size_t(start + askedBytes - (aligned + mappedBytes));
	if (after > 0)
		munmap(aligned + mappedBytes, after);
#if defined(MADV_HUGEPAGE)
	madvise(aligned, mappedBytes, MADV_HUGEPAGE);  // a hint: refused, the buffer works the same
#endif
	auto* header = reinterpret_cast<Header*>(aligned);
	header->mappedBytes = mappedBytes;
	return header;
}

void* allocate(size_t bytes)
{
	if (bytes > SIZE_MAX - 2 * kLargePageBytes)
		return nullptr;
	Header* header = nullptr;
	if (bytes >= kMappedFromBytes) {
		header = kept_mapping().Take(bytes + sizeof(Header));
		if (header == nullptr)
			header = map_large(bytes + sizeof(Header));
	} else if ((header = static_cast<Header*>(std::malloc(bytes + sizeof(Header)))) != nullptr) {
		header->mappedBytes = 0;
	}
	if (header == nullptr)
		return nullptr;
	header->bytes = bytes;
	return header + 1;
}

void release(void* block)
{
	if (block == nullptr)
		return;
	Header* header = header_of(block);
	if (header->mappedBytes == 0)
		std::free(header);
	else if (Header* dropped = kept_mapping().Keep(header))
		munmap(dropped, dropped->mappedBytes);
}

// Heap blocks stay heap blocks while they are small, and a mapping keeps
// a block that still fits; any other change moves the contents.
void* reallocate(void* block, size_t bytes)
{
	if (block == nullptr)
		return allocate(bytes);
	Header* header = header_of(block);
	if (header->mappedBytes == 0 && bytes < kMappedFromBytes) {
		auto* moved = static_cast<Header*>(std::realloc(header, bytes + sizeof(Header)));
		if (moved == nullptr)
			return nullptr;
		moved->bytes = bytes;
		return moved + 1;
	}
	if (header->mappedBytes > 0 && bytes <= header->mappedBytes - sizeof(Header)) {
		header->bytes = bytes;
		return block;
	}
	void* moved = allocate(bytes);
	if (moved == nullptr)
		return nullptr;
	std::memcpy(moved, block, std::min(header->bytes, bytes));
	release(block);
	return moved;
}

const XML_Memory_Handling_Suite kSuite = {allocate, reallocate, release};

}  // namespace

const XML_Memory_Handling_Suite* zXMLExpatMemory::Suite()
{
	return &kSuite;
}
