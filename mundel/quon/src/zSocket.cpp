/*
 * Puts zSocket's interface on top of the static calls of zSocket_bsd_impl: the methods here check
 * arguments, resolve hosts and loop where one system call may do part of the work, while the layer
 * below talks to the system and turns errno into result codes. Create or Accept gives an object
 * its descriptor, Connect, Bind or the options then work on it, and the destructor closes it. A
 * negative fDescriptor stands for no socket. Waiting comes in two forms, Select for a set of
 * sockets and wait_one for this socket, and both end in impl::Wait.
 */
#include "zSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <vector>

#include "zErrors.h"
#include "zSocket_bsd_impl.h"

namespace {

// Set once at start-up by the application; kept for it, read by nobody.
std::atomic<uint32_t> gOSOptions{0};

using impl = zSocket_bsd_impl;

int32_t set_int_option(int descriptor, int level, int name, int value)
{
	return impl::SetOption(descriptor, level, name, &value, sizeof value);
}

}  // namespace

// Returns null when memory runs out instead of throwing, so callers have to test the pointer.
zSocket* zSocket::Factory()
{
	return new (std::nothrow) zSocket;
}

int32_t zSocket::Startup()
{
	return 0;
}

int32_t zSocket::Shutdown()
{
	return 0;
}

// Hands back the value just stored, not the previous one. Relaxed order is enough because no other
// data is published through it.
uint32_t zSocket::OSOptions(uint32_t options)
{
	gOSOptions.store(options, std::memory_order_relaxed);
	return options;
}

uint32_t zSocket::ntoh_l(uint32_t value)
{
	return ntohl(value);
}

uint32_t zSocket::hton_l(uint32_t value)
{
	return htonl(value);
}

uint16_t zSocket::ntoh_s(uint16_t value)
{
	return ntohs(value);
}

uint16_t zSocket::hton_s(uint16_t value)
{
	return htons(value);
}

int32_t zSocket::MapError(int error)
{
	return impl::MapError(error);
}

// Writes out on success and leaves it alone on failure. A numeric host comes back in full dotted
// form: "10.1" is read as 10.0.0.1.
int32_t zSocket::DNSLookup(const char* name, zString& out)
{
	if (name == nullptr)
		return zerr_bad_argument;
	uint32_t address = 0;
	if (int32_t err = impl::Resolve(name, &address); err < 0)
		return err;
	impl::FormatDotted(address, out);
	return 0;
}

int32_t zSocket::GetLocalIPAddress(const char*, zString& out)
{
	uint32_t address = 0;
	// The host name is looked up when no interface gives an address, as && stops at the first
	// success. Failure therefore means that both ways failed, and out is then emptied.
	if (impl::FirstInterfaceAddress(&address) < 0 && impl::HostNameAddress(&address) < 0) {
		out = "";
		return zerr_failed;
	}
	impl::FormatDotted(address, out);
	return 0;
}

// Runs select-style waiting over poll. A negative time-out is refused by impl::Wait and comes back
// as zerr_failed. When nothing is ready the entries keep their old result fields, so look at
// readyCount before reading them.
int32_t zSocket::Select(zHeap<_zSocket_select*>* set, int32_t timeoutMillis, int32_t* readyCount)
{
	if (readyCount != nullptr)
		*readyCount = 0;
	if (set == nullptr)
		return zerr_bad_argument;

	// entries[i] belongs to item i, and the loop after the wait pairs them by index again, so the
	// set must keep its count and order during the call.
	std::vector<pollfd> entries(set->Count());
	for (uint32_t i = 0; i < set->Count(); i++) {
		const _zSocket_select* entry = set->ItemAt(i);
		pollfd& wait = entries[i];
		// poll passes over negative descriptors: an entry without a
		// socket is never ready.
		wait.fd = entry != nullptr && entry->socket != nullptr ? entry->socket->fDescriptor : -1;
		wait.events = 0;
		if (entry != nullptr && (entry->interest & kReadable) != 0)
			wait.events |= POLLIN;
		if (entry != nullptr && (entry->interest & kWritable) != 0)
			wait.events |= POLLOUT;
	}
	int ready = 0;
	if (impl::Wait(entries.data(), entries.size(), timeoutMillis, &ready) < 0)
		return zerr_failed;
	if (ready == 0)
		return 0;
	// This pass runs before a result is written, so a set with a closed descriptor fails without
	// changing its entries.
	for (const pollfd& wait : entries)
		if (wait.revents & POLLNVAL)
			return zerr_failed;  // a closed descriptor in the set, as select reports it

	for (uint32_t i = 0; i < set->Count(); i++) {
		_zSocket_select* entry = set->ItemAt(i);
		if (entry == nullptr)
			continue;
		short found = entries[i].revents;
		// As with select, an error or hang-up counts as ready: the next
		// call on the socket tells what happened.
		bool problem = (found & (POLLERR | POLLHUP)) != 0;
		entry->result = 0;
		// result holds one state and reading comes first: with both interests set and the socket
		// both readable and writable, the entry gets kReadable. An error counts just for an
		// interest that was asked for.
		if ((entries[i].events & POLLIN) && ((found & POLLIN) || problem))
			entry->result = kReadable;
		else if ((entries[i].events & POLLOUT) && ((found & POLLOUT) || problem))
			entry->result = kWritable;
	}
	if (readyCount != nullptr)
		*readyCount = ready;
	return 0;
}

int32_t zSocket::Poll(zHeap<_zSocket_select*>* set, int32_t timeoutMillis, int32_t* readyCount)
{
	return Select(set, timeoutMillis, readyCount);
}

zSocket::~zSocket()
{
	if (fDescriptor >= 0)
		impl::Close(fDescriptor);
}

int32_t zSocket::Create(uint32_t flags)
{
	// A second Create would overwrite the open descriptor and leak it. After a failed Open the
	// descriptor is -1, so Create can be tried again.
	if (fDescriptor >= 0)
		return zerr_failed;
	return impl::Open((flags & kDatagram) != 0, (flags & kBlocking) != 0, &fDescriptor);
}

int32_t zSocket::Connect(const char* host, uint16_t port, int32_t)
{
	if (host == nullptr || *host == '\0')
		return zerr_bad_argument;
	uint32_t address = 0;
	if (int32_t err = impl::Resolve(host, &address); err < 0)
		return err;
	if (int32_t err = impl::Connect(fDescriptor, address, port); err < 0)
		return err;
	// Keeps the host as the caller wrote it, not the resolved number, and just after the checks
	// above have passed.
	fAddress = host;
	return 0;
}

int32_t zSocket::Bind(uint16_t port)
{
	// impl::Bind wants the address in network order but the port in host order, since make_address
	// swaps the port itself. Port 0 lets the system choose one.
	return impl::Bind(fDescriptor, htonl(INADDR_ANY), port);
}

int32_t zSocket::BindLoopback(uint16_t port)
{
	return impl::Bind(fDescriptor, htonl(INADDR_LOOPBACK), port);
}

int32_t zSocket::Listen(int32_t backlog)
{
	return impl::Listen(fDescriptor, backlog);
}

// On success the caller owns the new socket in out; on failure after the argument check, out is
// null.
int32_t zSocket::Accept(zSocket** out, uint32_t flags)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;

	int accepted = -1;
	uint32_t peer = 0;
	// The accepted descriptor takes the listener's blocking mode, which is asked of the system
	// here because accept4 does not pass it on.
	if (int32_t err = impl::Accept(fDescriptor, impl::IsBlocking(fDescriptor), &accepted, &peer);
		err < 0)
		return err;
	zSocket* socket = CreateSocket();
	if (socket == nullptr) {
		// No object owns the descriptor yet, so it must be closed by hand. Once fDescriptor is set
		// below, the destructor does it.
		impl::Close(accepted);
		return zerr_no_memory;
	}
	socket->fDescriptor = accepted;
	// Either flag keeps the peer as dotted text; the number, in network byte order, needs
	// kKeepPeerNumber.
	if ((flags & (kKeepPeerAddress | kKeepPeerNumber)) != 0)
		impl::FormatDotted(peer, socket->fAddress);
	if ((flags & kKeepPeerNumber) != 0)
		socket->fNumAddress = peer;
	*out = socket;
	return 0;
}

// Sends everything or returns an error, and sent gets the length when all of it is out. A length
// of 0 makes no system call.
int32_t zSocket::Send(const void* data, int32_t length, int32_t* sent, int32_t timeoutMillis)
{
	if (sent != nullptr)
		*sent = 0;
	if (length < 0 || (data == nullptr && length > 0))
		return zerr_bad_argument;

	const auto* bytes = static_cast<const uint8_t*>(data);
	size_t done = 0;
	// With 1000 bytes of which the first send takes 600, done becomes 600, the loop waits for room
	// and the next send offers the remaining 400.
	while (done < size_t(length)) {
		size_t part = 0;
		if (int32_t err = impl::Send(fDescriptor, bytes + done, size_t(length) - done, &part);
			err < 0)
			return err;
		done += part;
		// Whether the socket became writable in time shows in the next
		// send: a full non-blocking socket answers would-block.
		if (done < size_t(length))
			wait_one(POLLOUT, timeoutMillis, nullptr);
	}
	if (sent != nullptr)
		*sent = length;
	return 0;
}

// Keeps reading until the buffer is full, the peer closes or a call fails. Callers need received
// even when the result is an error: if 60 of 100 bytes arrive and the next call would block,
// received is 60 and the result is zerr_socket_would_block. A close by the peer gives 0 with a
// short count.
int32_t zSocket::Receive(void* buffer, int32_t size, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (size < 0 || (buffer == nullptr && size > 0))
		return zerr_bad_argument;

	auto* bytes = static_cast<uint8_t*>(buffer);
	size_t done = 0;
	int32_t result = 0;
	while (done < size_t(size)) {
		size_t part = 0;
		result = impl::Receive(fDescriptor, bytes + done, size_t(size) - done, &part);
		if (result < 0 || part == 0)
			break;
		done += part;
	}
	if (received != nullptr)
		*received = int32_t(done);
	return result;
}

// Unlike Send, success returns the byte count itself, and every failure is folded into
// zerr_failed.
int32_t zSocket::SendTo(const char* host, int port, const void* data, int32_t length)
{
	if (host == nullptr || length < 0 || (data == nullptr && length > 0))
		return zerr_failed;
	uint32_t address = 0;
	size_t sent = 0;
	if (impl::Resolve(host, &address) < 0
		|| impl::SendTo(fDescriptor, address, uint16_t(port), data, size_t(length), &sent) < 0)
		return zerr_failed;
	return int32_t(sent);
}

// Adding and dropping share this so that both name the same group and interface. The group must be
// numeric, as names are not resolved here; INADDR_ANY leaves the choice of interface to the
// system.
int32_t zSocket::set_membership(int option, const char* group)
{
	ip_mreq membership{};
	if (group == nullptr || !impl::ParseDotted(group, &membership.imr_multiaddr.s_addr))
		return zerr_bad_argument;
	membership.imr_interface.s_addr = htonl(INADDR_ANY);
	return impl::SetOption(fDescriptor, IPPROTO_IP, option, &membership, sizeof membership);
}

int32_t zSocket::Multicast_AddMembership(const char* group)
{
	return set_membership(IP_ADD_MEMBERSHIP, group);
}

int32_t zSocket::Multicast_DropMembership(const char* group)
{
	return set_membership(IP_DROP_MEMBERSHIP, group);
}

int32_t zSocket::Multicast_SetTTL(uint32_t ttl)
{
	return set_int_option(fDescriptor, IPPROTO_IP, IP_MULTICAST_TTL, int(ttl));
}

// The system looks at this option in bind, so call it after Create and before Bind.
int32_t zSocket::SetReuseAddress()
{
	return set_int_option(fDescriptor, SOL_SOCKET, SO_REUSEADDR, 1) == 0 ? 0 : zerr_failed;
}

int32_t zSocket::SetTCPNoDelay()
{
	return set_int_option(fDescriptor, IPPROTO_TCP, TCP_NODELAY, 1) == 0 ? 0 : zerr_failed;
}

int32_t zSocket::SetRecvTimeout(int32_t millis)
{
	// Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. Zero means no
	// limit. When the limit passes, recv fails with EAGAIN, so Receive reports would-block and not
	// a time-out.
	timeval limit{millis / 1000, (millis % 1000) * 1000};
	return impl::SetOption(fDescriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0
		? 0 : zerr_failed;
}

int32_t zSocket::SetSendBufferSize(int32_t bytes)
{
	return set_int_option(fDescriptor, SOL_SOCKET, SO_SNDBUF, bytes) == 0 ? 0 : zerr_failed;
}

int32_t zSocket::wait_one(short events, int32_t timeoutMillis, bool* ready)
{
	if (ready != nullptr)
		*ready = false;
	// poll ignores negative descriptors and would sit out the whole time-out, so a missing socket
	// is reported at once.
	if (fDescriptor < 0)
		return MapError(EBADF);
	pollfd entry{fDescriptor, events, 0};
	int count = 0;
	if (int32_t err = impl::Wait(&entry, 1, timeoutMillis, &count); err < 0)
		return err;
	if (entry.revents & POLLNVAL)
		return MapError(EBADF);
	// An error or hang-up also makes count positive, so ready means that the next call will not
	// block, not that it will succeed. A time-out returns 0 with ready false.
	if (ready != nullptr)
		*ready = count > 0;
	return 0;
}

int32_t zSocket::SelectRead(int32_t timeoutMillis, bool* ready)
{
	bool readable = false;
	int32_t err = wait_one(POLLIN, timeoutMillis, &readable);
	if (ready != nullptr)
		*ready = readable;
	if (err < 0)
		return err;
	// A time-out is an error code here, while SelectWrite returns 0 for it and shows it through
	// ready alone.
	return readable ? 0 : zerr_socket_timed_out;
}

int32_t zSocket::SelectWrite(int32_t timeoutMillis, bool* ready)
{
	return wait_one(POLLOUT, timeoutMillis, ready);
}

const char* zSocket::Address() const
{
	// Null stands for no address kept. The pointer leads into fAddress and is good until that
	// string changes or the socket is deleted.
	return fAddress.Length() >= 2 ? fAddress.String() : nullptr;
}

uint32_t zSocket::NumAddress() const
{
	return fNumAddress;
}

int zSocket::Descriptor() const
{
	return fDescriptor;
}

zSocket* zSocket::CreateSocket()
{
	return new (std::nothrow) zSocket;
}
