#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "wiVideoDevice.h"

// The kernel calls a V4L2 capture device makes. The system's are used for
// every node the session opens; tests put a scripted driver in their
// place (buffers dequeued with bad indices, sizes or flags).
struct wiV4L2Calls {
	int (*ioctl)(int fd, unsigned long request, void* argument);
	void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
	int (*munmap)(void* address, size_t length);
	int (*close)(int fd);
};

// Makes a device over a node opened by the caller, which it owns from
// then on (closed through calls.close, on failure too); calls must
// outlive it. 0, or -1 when the node cannot capture by streaming.
int32_t wiAdoptV4L2Device(int fd, const wiV4L2Calls& calls, std::unique_ptr<wiVideoDevice>* out);
