#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cHttpRequest.h"
#include "zSocket.h"

// One client connection of the HTTP server, and the socket its handlers
// write to. Send never waits for the peer: it queues the bytes, and the
// server writes them out whenever the socket can take them, so a peer that
// does not read holds up nobody else. Server thread only.
class cHttpServerData : public zSocket {
public:
	cHttpServerData() = default;

	// Queues the bytes; the time-out plays no part. zerr_no_memory when the
	// queue would grow beyond its cap: the connection is then Broken.
	int32_t Send(const void* data, int32_t length, int32_t* sent, int32_t timeoutMillis) override;

	// Writes what the socket takes without waiting; now (monotonic
	// microseconds) marks any progress. False when the connection failed.
	bool Flush(int64_t now);
	bool HasQueued() const { return fQueuedStart < fQueued.size(); }
	size_t QueuedBytes() const { return fQueued.size() - fQueuedStart; }
	bool IsBroken() const { return fBroken; }

	// Bytes received but not yet served; NULs included.
	std::string fRequest;
	// The head of the request being gathered, once it has been parsed.
	cHttpRequest fHead;
	bool fHaveHead = false;
	// Monotonic microseconds: when the request being gathered must be
	// whole (0 while none is), since when the connection has been idle,
	// and when queued bytes last moved.
	int64_t fRequestDeadline = 0;
	int64_t fIdleSince = 0;
	int64_t fLastProgress = 0;
	// The connection ends once its queue is written (an error reply went
	// out, or the peer closed its side).
	bool fCloseWhenSent = false;

	size_t fMaxQueued = 0;    // cap of the queue
	size_t fIndex = 0;        // place in the server's connection list
	uint32_t fPeer = 0;       // the peer's IPv4 address, network order
	uint32_t fInterest = 0;   // the readiness events the server waits for

private:
	std::string fQueued;      // reply bytes, written from fQueuedStart on
	size_t fQueuedStart = 0;
	bool fBroken = false;
};

// The listen socket: what it accepts are server connections.
class cHttpListener : public zSocket {
protected:
	zSocket* CreateSocket() override;
};
