#pragma once
#include <cstdint>

#include "zHeap.h"
#include "zString.h"

class zSocket;

// One socket of a readiness wait: what to wait for and what was found.
struct _zSocket_select {
	zSocket* socket;
	int32_t interest;  // zSocket::kReadable or zSocket::kWritable
	int32_t result;    // set by Select: kReadable, kWritable or 0
};

// A TCP stream or UDP datagram socket over IPv4, with readiness waits,
// multicast membership and host look-ups. Every socket is close-on-exec
// and never raises SIGPIPE; system errors come back as the negative codes
// of zErrors.h (MapError), never as errno. Readiness waits have no limit
// on descriptor numbers. A socket is used by one thread at a time; the
// statics are safe from any thread.
class zSocket {
public:
	// Create flags.
	static constexpr uint32_t kBlocking = 1;  // clear: non-blocking
	static constexpr uint32_t kDatagram = 2;  // clear: stream
	// Accept flags.
	static constexpr uint32_t kKeepPeerAddress = 1;  // dotted text in Address()
	static constexpr uint32_t kKeepPeerNumber = 2;   // and the number in NumAddress()
	// Readiness interests and results.
	static constexpr int32_t kReadable = 4;
	static constexpr int32_t kWritable = 2;

	static zSocket* Factory();  // no descriptor yet; the caller deletes it
	static int32_t Startup();
	static int32_t Shutdown();
	static uint32_t OSOptions(uint32_t options);  // keeps the word, returns it

	static uint32_t ntoh_l(uint32_t value);
	static uint32_t hton_l(uint32_t value);
	static uint16_t ntoh_s(uint16_t value);
	static uint16_t hton_s(uint16_t value);

	// The code for a system error number: one table for every operation.
	static int32_t MapError(int error);

	// The first IPv4 address of the name as dotted text.
	// zerr_bad_argument, zerr_socket_in_progress (retry later) or
	// zerr_socket_host_not_found.
	static int32_t DNSLookup(const char* name, zString& out);
	// The IPv4 address of the first interface that is up and not loopback,
	// else of the host's own name; out is empty and the result -1 when
	// neither is found. The first argument plays no part.
	static int32_t GetLocalIPAddress(const char* unused, zString& out);

	// Waits until one of the set's sockets is ready or the time runs out
	// (0 ms: just looks). When something is ready every entry's result is
	// rewritten; when nothing is, the results stay. readyCount receives
	// the number of ready entries. -1 when the wait itself fails.
	static int32_t Select(zHeap<_zSocket_select*>* set, int32_t timeoutMillis, int32_t* readyCount);
	static int32_t Poll(zHeap<_zSocket_select*>* set, int32_t timeoutMillis, int32_t* readyCount);

	zSocket() = default;
	zSocket(const zSocket&) = delete;
	zSocket& operator=(const zSocket&) = delete;
	virtual ~zSocket();  // closes the descriptor

	// 0, or -1 when no socket could be made (or one is already held).
	virtual int32_t Create(uint32_t flags);
	// Host by dotted address or by name. A non-blocking stream answers
	// zerr_socket_in_progress while connecting: wait with SelectWrite.
	// The time-out is not used; Address() keeps the host after a 0.
	virtual int32_t Connect(const char* host, uint16_t port, int32_t timeoutMillis);
	int32_t Bind(uint16_t port);  // any local address
	int32_t BindLoopback(uint16_t port);  // 127.0.0.1 alone: no other computer reaches it
	virtual int32_t Listen(int32_t backlog);
	// The new socket (made by CreateSocket, owned by the caller) is
	// blocking exactly when this one is.
	virtual int32_t Accept(zSocket** out, uint32_t flags);
	// Sends every byte; after each part the socket is given up to the
	// time-out to become writable again. sent receives length on success
	// and 0 on failure.
	virtual int32_t Send(const void* data, int32_t length, int32_t* sent, int32_t timeoutMillis);
	// Reads until size bytes have come; 0 early when the peer closed.
	// received holds what came, also when an error (would block ...) ends it.
	virtual int32_t Receive(void* buffer, int32_t size, int32_t* received);
	// One datagram; the bytes sent, or -1.
	int32_t SendTo(const char* host, int port, const void* data, int32_t length);

	// Membership on the default interface of a dotted group address.
	int32_t Multicast_AddMembership(const char* group);
	int32_t Multicast_DropMembership(const char* group);
	int32_t Multicast_SetTTL(uint32_t ttl);

	int32_t SetReuseAddress();                   // 0 or -1
	int32_t SetTCPNoDelay();                     // 0 or -1
	int32_t SetRecvTimeout(int32_t millis);      // 0 or -1
	int32_t SetSendBufferSize(int32_t bytes);    // 0 or -1

	// 0 when readable, zerr_socket_timed_out when the time ran out.
	int32_t SelectRead(int32_t timeoutMillis, bool* ready);
	// 0 both when writable and when the time ran out (ready tells).
	int32_t SelectWrite(int32_t timeoutMillis, bool* ready);

	const char* Address() const;  // null unless at least two characters
	uint32_t NumAddress() const;  // network byte order
	int Descriptor() const;       // -1 before Create or Accept; for run-loop sources

protected:
	// The object Accept fills; a subclass hands out its own kind.
	virtual zSocket* CreateSocket();

private:
	int32_t wait_one(short events, int32_t timeoutMillis, bool* ready);
	int32_t set_membership(int option, const char* group);

	zString fAddress;
	uint32_t fNumAddress = 0;  // network byte order
	int fDescriptor = -1;
};
