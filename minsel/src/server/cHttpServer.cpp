#include "cHttpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cHttpHandler.h"
#include "cHttpRequest.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zHeap.h"
#include "zSocket.h"
#include "zTime.h"

// One client connection: its socket and the bytes received but not yet
// served.
class cHttpServerData {
public:
	explicit cHttpServerData(zSocket* socket, int64_t now) : fSocket(socket), fLastActivity(now) {}
	~cHttpServerData() { delete fSocket; }
	cHttpServerData(const cHttpServerData&) = delete;
	cHttpServerData& operator=(const cHttpServerData&) = delete;

	zSocket* fSocket;        // owned
	std::string fRequest;    // bytes, NULs included
	int64_t fLastActivity;   // monotonic microseconds of the last bytes received
};

namespace {

constexpr int32_t kWaitMillis = 1000;
constexpr int32_t kAcceptsPerPass = 16;

const char* status_text(int32_t status)
{
	switch (status) {
	case 400: return "Bad Request";
	case 404: return "Not Found";
	case 405: return "Method Not Allowed";
	case 411: return "Length Required";
	case 413: return "Content Too Large";
	case 431: return "Request Header Fields Too Large";
	case 501: return "Not Implemented";
	case 503: return "Service Unavailable";
	default: return "Error";
	}
}

// An error reply after which the server closes the connection.
void send_error(zSocket* socket, int32_t status)
{
	char page[128];
	int pageLength = std::snprintf(page, sizeof page, "<HTML><TITLE>%d %s</TITLE></HTML>\r\n",
		int(status), status_text(status));
	char head[512];
	int headLength = std::snprintf(head, sizeof head,
		"HTTP/1.1 %d %s\r\nConnection: close\r\n%s%sContent-Type: text/html\r\nContent-Length: %d\r\n\r\n",
		int(status), status_text(status), cHttpHandler::ServerString(),
		status == 405 ? "Allow: GET, POST\r\n" : "", pageLength);
	std::string reply(head, size_t(headLength));
	reply.append(page, size_t(pageLength));
	cHttpHandler::SendBytes(socket, reply.data(), int32_t(reply.size()));
	::shutdown(socket->Descriptor(), SHUT_WR);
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
		|| fSettings.idleTimeoutMillis <= 0 || fSettings.maxConnections <= 0
		|| fSettings.port < 0 || fSettings.port > 65535) {
		fInitResult = zerr_bad_argument;
		return;
	}
	fReadBuffer.resize(size_t(fSettings.readSize) + 1);
	fInitResult = open_listener();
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
		// A connection of our own wakes the thread from its wait at once.
		zSocket* waker = zSocket::Factory();
		if (waker != nullptr && waker->Create(0) == 0)
			waker->Connect("127.0.0.1", uint16_t(fPort), 0);
		fThread->WaitForExit();
		delete fThread;
		delete waker;
	}
	for (cHttpServerData* connection : fConnections)
		delete connection;
	for (cHttpHandler* handler : fHandlers)
		handler->Release();
	delete fListener;
	delete fHandlerLock;
}

int32_t cHttpServer::open_listener()
{
	fListener = zSocket::Factory();
	if (fListener == nullptr)
		return zerr_no_memory;
	if (int32_t err = fListener->Create(0); err < 0)
		return err;
	fListener->SetReuseAddress();
	if (int32_t err = fListener->Bind(uint16_t(fSettings.port)); err < 0)
		return err;
	// Room for as many waiting connections as may be served: a shorter
	// queue drops the handshakes of a burst of clients, who then wait
	// for their retransmissions.
	if (int32_t err = fListener->Listen(fSettings.maxConnections); err < 0)
		return err;
	sockaddr_in bound{};
	socklen_t size = sizeof bound;
	if (::getsockname(fListener->Descriptor(), reinterpret_cast<sockaddr*>(&bound), &size) != 0)
		return zerr_socket_system;
	fPort = ntohs(bound.sin_port);
	return 0;
}

int32_t cHttpServer::InstallHandler(cHttpHandler& handler)
{
	zCriticalLocker lock(fHandlerLock);
	handler.AddRef();
	fHandlers.push_back(&handler);
	return 0;
}

void cHttpServer::Stop()
{
	fRunning = false;
}

int32_t cHttpServer::Main(int32_t, const char**)
{
	std::vector<_zSocket_select> entries;
	while (fRunning) {
		entries.clear();
		entries.push_back({fListener, zSocket::kReadable, 0});
		for (cHttpServerData* connection : fConnections)
			entries.push_back({connection->fSocket, zSocket::kReadable, 0});
		zHeap<_zSocket_select*> watch(16);
		for (_zSocket_select& entry : entries)
			watch.Add(&entry);

		int32_t ready = 0;
		int32_t wait = std::min(kWaitMillis, fSettings.idleTimeoutMillis);
		if (zSocket::Select(&watch, wait, &ready) == 0 && ready > 0) {
			// From the last connection down, so that a closed one's place,
			// taken by the last, has been served already.
			for (size_t i = fConnections.size(); i-- > 0;)
				if (entries[i + 1].result == zSocket::kReadable && !read_from(*fConnections[i]))
					close_connection(i);
			if (entries[0].result == zSocket::kReadable)
				accept_connections();
		}
		close_idle_connections(zTime::MicroNow());
	}
	return 0;
}

void cHttpServer::accept_connections()
{
	for (int32_t i = 0; i < kAcceptsPerPass; i++) {
		zSocket* socket = nullptr;
		if (fListener->Accept(&socket, 0) < 0)
			return;
		if (int32_t(fConnections.size()) >= fSettings.maxConnections) {
			send_error(socket, 503);
			delete socket;
			continue;
		}
		socket->SetTCPNoDelay();
		fConnections.push_back(new cHttpServerData(socket, zTime::MicroNow()));
		fConnectionCount = int32_t(fConnections.size());
	}
}

void cHttpServer::close_connection(size_t index)
{
	delete fConnections[index];
	fConnections[index] = fConnections.back();
	fConnections.pop_back();
	fConnectionCount = int32_t(fConnections.size());
}

void cHttpServer::close_idle_connections(int64_t now)
{
	int64_t limit = int64_t(fSettings.idleTimeoutMillis) * 1000;
	for (size_t i = fConnections.size(); i-- > 0;)
		if (now - fConnections[i]->fLastActivity >= limit)
			close_connection(i);
}

bool cHttpServer::read_from(cHttpServerData& connection)
{
	int32_t received = 0;
	int32_t err = connection.fSocket->Receive(fReadBuffer.data(), fSettings.readSize, &received);
	if (received > 0) {
		connection.fRequest.append(fReadBuffer.data(), size_t(received));
		connection.fLastActivity = zTime::MicroNow();
	}
	if (err < 0 && err != zerr_socket_would_block && err != zerr_socket_in_progress)
		return false;
	// Receive stops short without an error only when the peer has closed
	// its side; what it sent before is still answered.
	bool peerClosed = err == 0 && received < fSettings.readSize;
	return serve_requests(connection) && !peerClosed;
}

bool cHttpServer::serve_requests(cHttpServerData& connection)
{
	while (!connection.fRequest.empty()) {
		cHttpRequest request;
		int32_t status = 0;
		int32_t parsed = cHttpRequestParser::Parse(connection.fRequest.data(),
			connection.fRequest.size(), fSettings, &request, &status);
		if (parsed == cHttpRequestParser::kIncomplete)
			return true;
		if (parsed == cHttpRequestParser::kRefused) {
			send_error(connection.fSocket, status);
			return false;
		}
		dispatch(connection, request);
		connection.fRequest.erase(0, size_t(request.TotalBytes()));
	}
	return true;
}

void cHttpServer::dispatch(cHttpServerData& connection, const cHttpRequest& request)
{
	// Handlers see the request alone, followed by a NUL: a pipelined
	// request behind it is copied off first.
	size_t total = size_t(request.TotalBytes());
	std::string copy;
	const std::string* bytes = &connection.fRequest;
	if (total < connection.fRequest.size()) {
		copy.assign(connection.fRequest, 0, total);
		bytes = &copy;
	}
	const char* start = bytes->c_str() + request.skipped;
	int32_t length = int32_t(total) - request.skipped;
	const char* body = start + request.headerBytes;

	std::vector<cHttpHandler*> handlers;
	{
		zCriticalLocker lock(fHandlerLock);
		handlers = fHandlers;
	}
	// Handlers are never removed while the server runs, so the copies stay
	// valid without references of their own.
	for (cHttpHandler* handler : handlers) {
		if (handler->CanHandle(request.method, request.path, request.extension, request.query, start,
				length)) {
			handler->Handle(connection.fSocket, request.method, request.path, request.extension,
				request.query, body, request.bodyLength);
			return;
		}
	}
	cHttpHandler::Send404(connection.fSocket);
}
