/*
 * Wraps the BSD socket calls so that callers see result codes instead of errno. Resolve turns a
 * host into a number, make_address puts that number and a port into the structure that Connect,
 * Bind and SendTo pass on, and failures mostly go through MapError while errno is still fresh. The
 * class keeps no state, so the descriptor travels as an argument. Accept, Send, Receive, SendTo
 * and Wait loop on EINTR, whereas Connect and Close must not be repeated.
 */
#include "zSocket_bsd_impl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include "zErrors.h"
#include "zString.h"

namespace {

// The port is swapped to network order here and the address is taken as it is, so callers must not
// swap the port themselves.
sockaddr_in make_address(uint32_t address, uint16_t port)
{
	sockaddr_in result{};
	result.sin_family = AF_INET;
	result.sin_addr.s_addr = address;
	result.sin_port = htons(port);
	return result;
}

// Uses the monotonic clock so that setting the system time cannot stretch or cut a wait. 5 s and
// 250000000 ns give 5250.
int64_t monotonic_millis()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The first IPv4 address the resolver gives for the name.
int32_t lookup(const char* name, uint32_t* address)
{
	addrinfo hints{};
	// Asking for AF_INET alone is what makes the cast to sockaddr_in below valid. The socket type
	// keeps the resolver from listing each address once per type.
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	// getaddrinfo returns its own EAI codes, not errno values, hence the separate mapping. On
	// success the list has at least one entry.
	int error = getaddrinfo(name, nullptr, &hints, &found);
	if (error != 0)
		return zSocket_bsd_impl::MapLookupError(error);
	*address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
	freeaddrinfo(found);
	return 0;
}

}  // namespace

// Linux gives EWOULDBLOCK the same value as EAGAIN, so one case serves both. Values without a case
// become zerr_socket_system.
int32_t zSocket_bsd_impl::MapError(int error)
{
	switch (error) {
	case EAGAIN:
		return zerr_socket_would_block;
	case EINPROGRESS:
		return zerr_socket_in_progress;
	case ETIMEDOUT:
		return zerr_socket_timed_out;
	case ECONNRESET:
		return zerr_socket_reset;
	case ECONNREFUSED:
		return zerr_socket_refused;
	case EHOSTUNREACH:
		return zerr_socket_host_unreachable;
	case EISCONN:
		return zerr_socket_connected;
	case EADDRINUSE:
		return zerr_socket_address_in_use;
	default:
		return zerr_socket_system;
	}
}

// EAI_AGAIN is a temporary failure, so it is reported as in progress and the caller may ask again;
// other failures count as an unknown host.
int32_t zSocket_bsd_impl::MapLookupError(int lookupError)
{
	return lookupError == EAI_AGAIN ? zerr_socket_in_progress : zerr_socket_host_not_found;
}

bool zSocket_bsd_impl::ParseDotted(const char* text, uint32_t* address)
{
	in_addr parsed;
	if (inet_aton(text, &parsed) == 0)
		return false;
	*address = parsed.s_addr;
	return true;
}

void zSocket_bsd_impl::FormatDotted(uint32_t address, zString& out)
{
	char text[INET_ADDRSTRLEN];
	in_addr value{address};
	out = inet_ntop(AF_INET, &value, text, sizeof text);
}

int32_t zSocket_bsd_impl::Resolve(const char* host, uint32_t* address)
{
	if (host[std::strspn(host, "0123456789.")] != '\0')
		return lookup(host, address);
	// A malformed dotted address is not handed to the resolver, which
	// would take "999.1.1.1" for a name.
	return ParseDotted(host, address) ? 0 : zerr_socket_host_not_found;
}

int32_t zSocket_bsd_impl::Open(bool datagram, bool blocking, int* descriptor)
{
	// Passing the flags to socket itself sets them in one step, so no other thread can fork and
	// exec while the descriptor would still be inherited.
	int type = (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;
	if (!blocking)
		type |= SOCK_NONBLOCK;
	*descriptor = socket(AF_INET, type, 0);
	return *descriptor >= 0 ? 0 : zerr_failed;
}

void zSocket_bsd_impl::Close(int descriptor)
{
	// Linux frees the descriptor even when close reports EINTR: never retry.
	close(descriptor);
}

// A descriptor that fcntl cannot read counts as non-blocking.
bool zSocket_bsd_impl::IsBlocking(int descriptor)
{
	int flags = fcntl(descriptor, F_GETFL);
	return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

// Not repeated after a signal: a second connect on the same socket would report EALREADY or
// EISCONN instead of the outcome.
int32_t zSocket_bsd_impl::Connect(int descriptor, uint32_t address, uint16_t port)
{
	sockaddr_in peer = make_address(address, port);
	if (connect(descriptor, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
		return 0;
	// An interrupted connect goes on in the background, as a non-blocking
	// one does.
	return MapError(errno == EINTR ? EINPROGRESS : errno);
}

int32_t zSocket_bsd_impl::Bind(int descriptor, uint32_t address, uint16_t port)
{
	sockaddr_in local = make_address(address, port);
	if (bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
		return 0;
	return MapError(errno);
}

int32_t zSocket_bsd_impl::Listen(int descriptor, int backlog)
{
	return listen(descriptor, backlog) == 0 ? 0 : MapError(errno);
}

int32_t zSocket_bsd_impl::Accept(int descriptor, bool blocking, int* accepted, uint32_t* peer)
{
	sockaddr_in address{};
	int flags = SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK);
	int result;
	do {
		// accept4 overwrites size with the length of the peer address, so it is set afresh for
		// each try.
		socklen_t size = sizeof address;
		result = accept4(descriptor, reinterpret_cast<sockaddr*>(&address), &size, flags);
	} while (result < 0 && errno == EINTR);
	if (result < 0)
		return MapError(errno);
	*accepted = result;
	*peer = address.sin_addr.s_addr;
	return 0;
}

// MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
// process.
int32_t zSocket_bsd_impl::Send(int descriptor, const void* data, size_t length, size_t* sent)
{
	ssize_t result;
	do
		result = send(descriptor, data, length, MSG_NOSIGNAL);
	while (result < 0 && errno == EINTR);
	// A result of 0 becomes an error, because the loop in zSocket::Send advances by this count and
	// would not end without progress.
	if (result <= 0)
		return MapError(result == 0 ? EIO : errno);
	*sent = size_t(result);
	return 0;
}

// A success with received 0 for a non-empty buffer on a stream is the peer's orderly close, and
// zSocket::Receive stops on it.
int32_t zSocket_bsd_impl::Receive(int descriptor, void* buffer, size_t size, size_t* received)
{
	ssize_t result;
	do
		result = recv(descriptor, buffer, size, 0);
	while (result < 0 && errno == EINTR);
	if (result < 0)
		return MapError(errno);
	*received = size_t(result);
	return 0;
}

int32_t zSocket_bsd_impl::SendTo(int descriptor, uint32_t address, uint16_t port,
	const void* data, size_t length, size_t* sent)
{
	sockaddr_in peer = make_address(address, port);
	ssize_t result;
	do
		result = sendto(descriptor, data, length, MSG_NOSIGNAL,
			reinterpret_cast<sockaddr*>(&peer), sizeof peer);
	while (result < 0 && errno == EINTR);
	// Zero is a valid result here, unlike in Send, because an empty datagram can be sent.
	if (result < 0)
		return MapError(errno);
	*sent = size_t(result);
	return 0;
}

int32_t zSocket_bsd_impl::SetOption(int descriptor, int level, int name, const void* value,
	socklen_t size)
{
	return setsockopt(descriptor, level, name, value, size) == 0 ? 0 : MapError(errno);
}

int32_t zSocket_bsd_impl::Wait(pollfd* entries, size_t count, int32_t timeoutMillis, int* ready)
{
	*ready = 0;
	// poll would take a negative time-out as waiting forever.
	if (timeoutMillis < 0)
		return zerr_bad_argument;
	int64_t deadline = monotonic_millis() + timeoutMillis;
	int64_t left = timeoutMillis;
	for (;;) {
		int result = poll(entries, count, int(left));
		if (result >= 0) {
			*ready = result;
			return 0;
		}
		if (errno != EINTR)
			return MapError(errno);
		// After a signal just the rest of the time is waited: with 1000 ms and an interruption
		// after 300, poll runs again with 700. If the deadline has passed, a last poll with 0
		// still notices a ready socket.
		left = deadline - monotonic_millis();
		if (left < 0)
			left = 0;
	}
}

int32_t zSocket_bsd_impl::FirstInterfaceAddress(uint32_t* address)
{
	ifaddrs* list = nullptr;
	if (getifaddrs(&list) != 0)
		return zerr_failed;
	int32_t result = zerr_failed;
	for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
		// getifaddrs lists interfaces without an address too, with a null ifa_addr, so that test
		// must come first.
		if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
			continue;
		if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
			continue;
		*address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
		result = 0;
		break;
	}
	// The address was copied out by value, so the list can be freed on this one path for both
	// outcomes.
	freeifaddrs(list);
	return result;
}

int32_t zSocket_bsd_impl::HostNameAddress(uint32_t* address)
{
	char name[256];
	if (gethostname(name, sizeof name) != 0)
		return zerr_failed;
	// gethostname may cut a long name without ending it, so the last byte is forced to NUL.
	name[sizeof name - 1] = '\0';
	return lookup(name, address);
}
