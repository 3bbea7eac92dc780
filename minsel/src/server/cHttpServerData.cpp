/*
 * Holds reply bytes between the handlers that produce them and the socket that takes them: Send
 * only appends, and Flush later writes from a moving start offset.
 */
#include "cHttpServerData.h"

#include <sys/socket.h>

#include <cerrno>
#include <new>

#include "zErrors.h"

namespace {

// A queue that once held a large reply gives its memory back when empty.
constexpr size_t kKeptQueueBytes = 256 * 1024;

}  // namespace

int32_t cHttpServerData::Send(const void* data, int32_t length, int32_t* sent, int32_t)
{
	if (sent != nullptr)
		*sent = 0;
	if (length < 0 || (data == nullptr && length > 0))
		return zerr_bad_argument;
	// The piece is queued whole or not at all, and a refusal lasts: with a cap of 100 and 90 bytes
	// unsent, 10 more fit but 11 break the connection.
	if (fBroken || QueuedBytes() + size_t(length) > fMaxQueued) {
		fBroken = true;
		return zerr_no_memory;
	}
	if (!HasQueued()) {
		fQueued.clear();
		fQueuedStart = 0;
	}
	fQueued.append(static_cast<const char*>(data), size_t(length));
	if (sent != nullptr)
		*sent = length;
	return 0;
}

bool cHttpServerData::Flush(int64_t now)
{
	while (HasQueued()) {
		ssize_t written = ::send(Descriptor(), fQueued.data() + fQueuedStart, QueuedBytes(), MSG_NOSIGNAL);
		if (written > 0) {
			fQueuedStart += size_t(written);
			fLastProgress = now;
			continue;
		}
		if (written < 0 && errno == EINTR)
			continue;
		// A full socket is no failure: the rest stays queued.
		return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
	}
	fQueued.clear();
	fQueuedStart = 0;
	if (fQueued.capacity() > kKeptQueueBytes)
		fQueued.shrink_to_fit();
	return true;
}

zSocket* cHttpListener::CreateSocket()
{
	return new (std::nothrow) cHttpServerData;
}
