#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// Zeroed bytes that end where an unreadable page begins: a read past them
// faults. For the tests of whatever hands pictures to libswscale. data()
// is null when the pages could not be mapped.
class zFencedBytes {
public:
	explicit zFencedBytes(size_t size)
	{
		const size_t page = size_t(sysconf(_SC_PAGESIZE));
		fSpan = (size + page - 1) / page * page + page;
		void* map = mmap(nullptr, fSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (map == MAP_FAILED)
			return;
		fMap = static_cast<uint8_t*>(map);
		mprotect(fMap + fSpan - page, page, PROT_NONE);
		fData = fMap + fSpan - page - size;
	}
	~zFencedBytes()
	{
		if (fMap != nullptr)
			munmap(fMap, fSpan);
	}
	zFencedBytes(const zFencedBytes&) = delete;
	zFencedBytes& operator=(const zFencedBytes&) = delete;
	uint8_t* data() const { return fData; }

private:
	uint8_t* fMap = nullptr;
	uint8_t* fData = nullptr;
	size_t fSpan = 0;
};
