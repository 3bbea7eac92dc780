#pragma once
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>

class zString;

// The system calls under zSocket, one static function each. Addresses are
// IPv4 in network byte order, ports in host order. Every result is 0 or a
// code of zErrors.h; calls interrupted by a signal are repeated.
class zSocket_bsd_impl {
public:
	static int32_t MapError(int error);
	static int32_t MapLookupError(int lookupError);  // a getaddrinfo result

	// Digits and dots are read as a dotted address, anything else is
	// asked of the resolver (its first IPv4 answer).
	static int32_t Resolve(const char* host, uint32_t* address);
	static bool ParseDotted(const char* text, uint32_t* address);
	static void FormatDotted(uint32_t address, zString& out);

	static int32_t Open(bool datagram, bool blocking, int* descriptor);
	static void Close(int descriptor);
	static bool IsBlocking(int descriptor);
	static int32_t Connect(int descriptor, uint32_t address, uint16_t port);
	static int32_t Bind(int descriptor, uint32_t address, uint16_t port);
	static int32_t Listen(int descriptor, int backlog);
	static int32_t Accept(int descriptor, bool blocking, int* accepted, uint32_t* peer);
	static int32_t Send(int descriptor, const void* data, size_t length, size_t* sent);
	static int32_t Receive(int descriptor, void* buffer, size_t size, size_t* received);
	static int32_t SendTo(int descriptor, uint32_t address, uint16_t port, const void* data,
		size_t length, size_t* sent);
	static int32_t SetOption(int descriptor, int level, int name, const void* value, socklen_t size);

	// poll with a deadline that survives signals; ready receives the count
	// of entries with events. A negative time-out is refused.
	static int32_t Wait(pollfd* entries, size_t count, int32_t timeoutMillis, int* ready);

	static int32_t FirstInterfaceAddress(uint32_t* address);
	static int32_t HostNameAddress(uint32_t* address);
};
