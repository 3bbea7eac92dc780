#include "cHttpServer.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "cHttpHandler.h"
#include "cHttpRequest.h"
#include "cHttpServerData.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zTime.h"

namespace {

constexpr int32_t kLongestWaitMillis = 1000;
constexpr int32_t kShortestWaitMillis = 5;
constexpr int32_t kAcceptsPerPass = 16;
constexpr int kEventsPerWait = 64;
// Pipelined requests are served while less than this waits to be sent;
// beyond it the connection's further requests wait for the peer to read.
constexpr size_t kPipelineWatermark = 64 * 1024;
// What is read and thrown away before a close, so that unread bytes do
// not turn the close into a reset that could destroy the last reply.
constexpr int32_t kDrainReadsBeforeClose = 16;

const char* status_text(int32_t status)
{
	switch (status) {
	case 400: return "Bad Request";
	case 403: return "Forbidden";
	case 404: return "Not Found";
	case 405: return "Method Not Allowed";
	case 408: return "Request Timeout";
	case 411: return "Length Required";
	case 413: return "Content Too Large";
	case 431: return "Request Header Fields Too Large";
	case 501: return "Not Implemented";
	case 503: return "Service Unavailable";
	default: return "Error";
	}
}

// Queues an error reply after which the server closes the connection.
void queue_error(zSocket* socket, int32_t status)
{
	char page[128];
	int pageLength = std::snprintf(page, sizeof page, "<HTML><TITLE>%d %s</TITLE></HTML>\r\n",
		int(status), status_text(status));
	char reply[640];
	int headLength = std::snprintf(reply, sizeof reply - sizeof page,
		"HTTP/1.1 %d %s\r\nConnection: close\r\n%s%sContent-Type: text/html\r\nContent-Length: %d\r\n\r\n",
		int(status), status_text(status), cHttpHandler::ServerString(),
		status == 405 ? "Allow: GET, POST\r\n" : "", pageLength);
	std::copy(page, page + pageLength, reply + headLength);
	int32_t sent = 0;
	socket->Send(reply, headLength + pageLength, &sent, 0);
}

int64_t micros(int32_t millis)
{
	return int64_t(millis) * 1000;
}

cHttpServerSettings settings_for(int32_t port, int32_t readSize)
{
	cHttpServerSettings settings;
	settings.port = port;
	settings.readSize = readSize;
	return settings;
}

}  // namespace

cHttpServer::cHttpServer(int32_t port, int32_t readSize) : cHttpServer(settings_for(port, readSize))
{
}

cHttpServer::cHttpServer(const cHttpServerSettings& settings)
	: fSettings(settings), fHandlerLock(zCritical::Factory(1))
{
	if (fSettings.readSize <= 0 || fSettings.maxHeaderBytes <= 0 || fSettings.maxBodyBytes < 0
		|| fSettings.idleTimeoutMillis <= 0 || fSettings.headerTimeoutMillis <= 0
		|| fSettings.minBodyBytesPerSecond <= 0 || fSettings.maxQueuedBytes <= 0
		|| fSettings.sendStallMillis <= 0 || fSettings.maxConnections <= 0
		|| fSettings.maxConnectionsPerPeer <= 0 || fSettings.port < 0 || fSettings.port > 65535) {
		fInitResult = zerr_bad_argument;
		return;
	}
	// Time-outs are checked a few times within the shortest of them.
	fSweepMillis = std::min({fSettings.idleTimeoutMillis, fSettings.headerTimeoutMillis,
		fSettings.sendStallMillis}) / 4;
	fSweepMillis = std::clamp(fSweepMillis, kShortestWaitMillis, kLongestWaitMillis);
	fReadBuffer.resize(size_t(fSettings.readSize));
	fInitResult = open_listener();
	if (fInitResult == 0)
		fInitResult = open_wait_set();
	if (fInitResult < 0)
		return;
	fRunning = true;
	fThread = zThread::Factory("http server thread", this, 0, 4);
	if (fThread == nullptr) {
		fRunning = false;
		fInitResult = zerr_failed;
	}
}

cHttpServer::~cHttpServer()
{
	Stop();
	if (fThread != nullptr) {
		fThread->WaitForExit();
		delete fThread;
	}
	for (cHttpServerData* connection : fConnections)
		delete connection;
	delete fListener;
	if (fWaitSet >= 0)
		::close(fWaitSet);
	if (fWakeEvent >= 0)
		::close(fWakeEvent);
	delete fHandlerLock;
}

int32_t cHttpServer::open_listener()
{
	fListener = new (std::nothrow) cHttpListener;
	if (fListener == nullptr)
		return zerr_no_memory;
	if (int32_t err = fListener->Create(0); err < 0)
		return err;
	fListener->SetReuseAddress();
	const uint16_t port = uint16_t(fSettings.port);
	if (int32_t err = fSettings.loopbackOnly ? fListener->BindLoopback(port) : fListener->Bind(port); err < 0)
		return err;
	// The longest queue the system allows: the thread takes waiting
	// clients on every pass and answers those beyond the limits 503 at once.
	// A queue only as long as the limits drops the handshakes of a burst
	// of clients, and whoever comes next, when the burst has gone, waits
	// for retransmissions that back off for seconds. It also holds the
	// clients that come before the first handler.
	if (int32_t err = fListener->Listen(SOMAXCONN); err < 0)
		return err;
	sockaddr_in bound{};
	socklen_t size = sizeof bound;
	if (::getsockname(fListener->Descriptor(), reinterpret_cast<sockaddr*>(&bound), &size) != 0)
		return zerr_socket_system;
	fPort = ntohs(bound.sin_port);
	return 0;
}

int32_t cHttpServer::open_wait_set()
{
	fWaitSet = ::epoll_create1(EPOLL_CLOEXEC);
	fWakeEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fWaitSet < 0 || fWakeEvent < 0)
		return zSocket::MapError(errno);
	epoll_event event{};
	event.events = EPOLLIN;
	event.data.ptr = &fWakeEvent;
	if (::epoll_ctl(fWaitSet, EPOLL_CTL_ADD, fWakeEvent, &event) != 0)
		return zSocket::MapError(errno);
	return 0;
}

void cHttpServer::wake()
{
	if (fWakeEvent < 0)
		return;
	uint64_t one = 1;
	ssize_t written = ::write(fWakeEvent, &one, sizeof one);
	(void)written;  // a full counter wakes the thread just as well
}

int32_t cHttpServer::InstallHandler(cHttpHandler& handler)
{
	{
		zCriticalLocker lock(fHandlerLock);
		fHandlers.push_back(xRef<cHttpHandler>::Retain(&handler));
		fHandlerCount = int32_t(fHandlers.size());
	}
	wake();
	return 0;
}

void cHttpServer::Stop()
{
	fRunning = false;
	wake();
}

// Picks up handlers installed since the last pass; the first one opens
// the door to clients.
void cHttpServer::refresh_handlers()
{
	if (int32_t(fServing.size()) == fHandlerCount.load(std::memory_order_acquire))
		return;
	{
		zCriticalLocker lock(fHandlerLock);
		fServing.clear();
		for (const xRef<cHttpHandler>& handler : fHandlers)
			fServing.push_back(handler.Get());
	}
	if (fAccepting || fServing.empty())
		return;
	epoll_event event{};
	event.events = EPOLLIN;
	event.data.ptr = fListener;
	fAccepting = ::epoll_ctl(fWaitSet, EPOLL_CTL_ADD, fListener->Descriptor(), &event) == 0;
}

int32_t cHttpServer::Main(int32_t, const char**)
{
	int64_t nextSweep = 0;
	while (fRunning) {
		const bool clientsWaiting = serve_ready(fSweepMillis);
		int64_t now = zTime::MicroNow();
		// New clients come after the connections that closed in this pass:
		// a client is not refused a place its peer has just given up.
		if (clientsWaiting)
			accept_connections(now);
		if (now >= nextSweep) {
			close_expired(now);
			nextSweep = now + micros(fSweepMillis);
		}
	}
	return 0;
}

// Waits up to waitMillis for events and serves the connections that have
// some. True when clients wait to be accepted.
bool cHttpServer::serve_ready(int32_t waitMillis)
{
	epoll_event events[kEventsPerWait];
	int count = ::epoll_wait(fWaitSet, events, kEventsPerWait, waitMillis);
	refresh_handlers();
	int64_t now = zTime::MicroNow();
	bool clientsWaiting = false;
	for (int i = 0; i < count; i++) {
		void* tag = events[i].data.ptr;
		if (tag == &fWakeEvent) {
			uint64_t wakes = 0;
			ssize_t got = ::read(fWakeEvent, &wakes, sizeof wakes);
			(void)got;
		} else if (tag == fListener) {
			clientsWaiting = true;
		} else {
			serve(*static_cast<cHttpServerData*>(tag), events[i].events, now);
		}
	}
	return clientsWaiting;
}

bool cHttpServer::admits(uint32_t peer) const
{
	int32_t total = int32_t(fConnections.size());
	auto found = fPeerConnections.find(peer);
	int32_t held = found != fPeerConnections.end() ? found->second : 0;
	if (total >= fSettings.maxConnections || held >= fSettings.maxConnectionsPerPeer)
		return false;
	// The last free connection goes only to a peer that holds none, so
	// that a few addresses cannot take every one between them.
	return held == 0 || total < fSettings.maxConnections - 1;
}

void cHttpServer::accept_connections(int64_t now)
{
	bool settled = false;
	for (int32_t i = 0; i < kAcceptsPerPass; i++) {
		zSocket* socket = nullptr;
		if (fListener->Accept(&socket, zSocket::kKeepPeerNumber) < 0)
			return;
		auto* connection = static_cast<cHttpServerData*>(socket);
		connection->fMaxQueued = size_t(fSettings.maxQueuedBytes);
		connection->fPeer = connection->NumAddress();
		// Clients that hung up while they waited in the queue were
		// accepted before this one and hold places until their close is
		// read: it is read once, before anyone is refused.
		if (!settled && !admits(connection->fPeer)) {
			settled = true;
			serve_ready(0);
		}
		if (!admits(connection->fPeer)) {
			// A fresh socket takes the short reply at once; it is not waited for.
			queue_error(connection, 503);
			connection->Flush(now);
			delete connection;
			continue;
		}
		connection->SetTCPNoDelay();
		connection->fIdleSince = now;
		// A new connection owes its first request at once: one that sends
		// nothing holds its place no longer than a slow one.
		connection->fRequestDeadline = now + micros(fSettings.headerTimeoutMillis);
		connection->fIndex = fConnections.size();
		epoll_event event{};
		event.events = EPOLLIN;
		event.data.ptr = connection;
		if (::epoll_ctl(fWaitSet, EPOLL_CTL_ADD, connection->Descriptor(), &event) != 0) {
			delete connection;
			continue;
		}
		connection->fInterest = EPOLLIN;
		fConnections.push_back(connection);
		fPeerConnections[connection->fPeer]++;
		fConnectionCount = int32_t(fConnections.size());
	}
}

void cHttpServer::serve(cHttpServerData& connection, uint32_t events, int64_t now)
{
	bool keep = (events & EPOLLERR) == 0;
	if (keep && (events & EPOLLOUT) != 0 && connection.HasQueued()) {
		keep = connection.Flush(now);
		// Requests that waited behind the queue get a fresh allowance.
		if (keep && !connection.HasQueued() && connection.fRequestDeadline != 0)
			connection.fRequestDeadline = std::max(connection.fRequestDeadline,
				now + micros(fSettings.headerTimeoutMillis));
	}
	if (keep && (events & (EPOLLIN | EPOLLHUP)) != 0 && (connection.fInterest & EPOLLIN) != 0)
		keep = read_from(connection, now);
	if (keep)
		keep = pump(connection, now);
	if (!keep)
		close_connection(&connection);
}

bool cHttpServer::read_from(cHttpServerData& connection, int64_t now)
{
	ssize_t received = ::recv(connection.Descriptor(), fReadBuffer.data(), fReadBuffer.size(), 0);
	if (received < 0)
		return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
	if (received == 0) {
		// The peer closed its side: what it sent before is still answered.
		connection.fCloseWhenSent = true;
		return true;
	}
	if (connection.fRequestDeadline == 0)
		connection.fRequestDeadline = now + micros(fSettings.headerTimeoutMillis);
	connection.fRequest.append(fReadBuffer.data(), size_t(received));
	return true;
}

// Serves what has come, writes what the socket takes and waits for what
// the connection needs next. False when it must close.
bool cHttpServer::pump(cHttpServerData& connection, int64_t now)
{
	for (;;) {
		bool moreWaiting = serve_requests(connection, now);
		if (connection.IsBroken() || !connection.Flush(now))
			return false;
		if (connection.HasQueued() || !moreWaiting)
			break;
	}
	if (!connection.HasQueued() && connection.fCloseWhenSent)
		return false;
	watch(connection, connection.HasQueued() ? EPOLLOUT : EPOLLIN);
	return true;
}

// Line ends that some clients send after a body start no request, so
// they start no request deadline either.
void cHttpServer::drop_line_ends(cHttpServerData& connection)
{
	if (connection.fHaveHead || connection.fRequest.empty())
		return;
	size_t blank = connection.fRequest.find_first_not_of("\r\n");
	if (blank == std::string::npos && connection.fRequest.back() == '\r')
		blank = connection.fRequest.size() - 1;  // the start of one more
	connection.fRequest.erase(0, blank);
	if (connection.fRequest.empty())
		connection.fRequestDeadline = 0;
}

// True when it stopped with requests left because replies are waiting.
bool cHttpServer::serve_requests(cHttpServerData& connection, int64_t now)
{
	for (drop_line_ends(connection); !connection.fRequest.empty(); drop_line_ends(connection)) {
		if (connection.QueuedBytes() >= kPipelineWatermark)
			return true;
		if (!connection.fHaveHead) {
			int32_t status = 0;
			int32_t parsed = cHttpRequestParser::Parse(connection.fRequest.data(),
				connection.fRequest.size(), fSettings, fPort, &connection.fHead, &status);
			if (parsed == cHttpRequestParser::kRefused) {
				refuse(connection, status);
				return false;
			}
			if (connection.fHead.headerBytes > 0) {
				// The body must then come at the least rate.
				connection.fHaveHead = true;
				connection.fRequestDeadline += int64_t(connection.fHead.bodyLength) * 1000000
					/ fSettings.minBodyBytesPerSecond;
			}
			if (parsed == cHttpRequestParser::kIncomplete)
				return false;
		} else if (int64_t(connection.fRequest.size()) < connection.fHead.TotalBytes()) {
			return false;
		}
		dispatch(connection, connection.fHead);
		connection.fRequest.erase(0, size_t(connection.fHead.TotalBytes()));
		connection.fHaveHead = false;
		connection.fIdleSince = now;
		connection.fRequestDeadline = connection.fRequest.empty()
			? 0 : now + micros(fSettings.headerTimeoutMillis);
		if (connection.IsBroken())
			return false;
	}
	return false;
}

void cHttpServer::refuse(cHttpServerData& connection, int32_t status)
{
	if (!connection.HasQueued())
		connection.fLastProgress = zTime::MicroNow();
	queue_error(&connection, status);
	connection.fRequest.clear();
	connection.fHaveHead = false;
	connection.fRequestDeadline = 0;
	connection.fCloseWhenSent = true;
}

void cHttpServer::dispatch(cHttpServerData& connection, const cHttpRequest& request)
{
	// Handlers see the request alone, followed by a NUL: the first byte
	// of a pipelined request behind it stands aside meanwhile.
	size_t total = size_t(request.TotalBytes());
	char* bytes = connection.fRequest.data();
	char saved = bytes[total];
	bytes[total] = '\0';
	const char* start = bytes + request.skipped;
	int32_t length = int32_t(total) - request.skipped;
	const char* body = start + request.headerBytes;
	if (!connection.HasQueued())
		connection.fLastProgress = zTime::MicroNow();

	bool handled = false;
	for (cHttpHandler* handler : fServing) {
		if (handler->CanHandle(request.method, request.path, request.extension, request.query, start,
				length)) {
			handler->Handle(&connection, request.method, request.path, request.extension,
				request.query, body, request.bodyLength);
			handled = true;
			break;
		}
	}
	if (!handled)
		cHttpHandler::Send404(&connection);
	connection.fRequest.data()[total] = saved;
}

void cHttpServer::watch(cHttpServerData& connection, uint32_t interest)
{
	if (connection.fInterest == interest)
		return;
	epoll_event event{};
	event.events = interest;
	event.data.ptr = &connection;
	if (::epoll_ctl(fWaitSet, EPOLL_CTL_MOD, connection.Descriptor(), &event) == 0)
		connection.fInterest = interest;
}

void cHttpServer::close_connection(cHttpServerData* connection)
{
	for (int32_t i = 0; i < kDrainReadsBeforeClose; i++)
		if (::recv(connection->Descriptor(), fReadBuffer.data(), fReadBuffer.size(), MSG_DONTWAIT) <= 0)
			break;
	size_t index = connection->fIndex;
	fConnections[index] = fConnections.back();
	fConnections[index]->fIndex = index;
	fConnections.pop_back();
	auto peer = fPeerConnections.find(connection->fPeer);
	if (peer != fPeerConnections.end() && --peer->second <= 0)
		fPeerConnections.erase(peer);
	fConnectionCount = int32_t(fConnections.size());
	delete connection;
}

// From the last connection down, so that a closed one's place, taken by
// the last, has been examined already.
void cHttpServer::close_expired(int64_t now)
{
	for (size_t i = fConnections.size(); i-- > 0;) {
		cHttpServerData* connection = fConnections[i];
		if (connection->HasQueued()) {
			if (now - connection->fLastProgress >= micros(fSettings.sendStallMillis))
				close_connection(connection);
		} else if (connection->fRequestDeadline != 0) {
			if (now >= connection->fRequestDeadline) {
				refuse(*connection, 408);
				if (!pump(*connection, now))
					close_connection(connection);
			}
		} else if (now - connection->fIdleSince >= micros(fSettings.idleTimeoutMillis)) {
			close_connection(connection);
		}
	}
}
