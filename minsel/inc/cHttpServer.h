#pragma once
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "xRef.h"
#include "zThread.h"

class cHttpHandler;
class cHttpListener;
class cHttpServerData;
struct cHttpRequest;
class zCritical;

// Limits of a server that anyone on the network can reach.
struct cHttpServerSettings {
	int32_t port = 7272;                      // 0: any free port (see Port)
	bool loopbackOnly = false;                // listen on 127.0.0.1 alone, else on every address
	// For XML-RPC calls of this computer's programs alone: a request is
	// answered only when its one Host header names 127.0.0.1 or localhost
	// (with the server's port, or none) and its one Content-Type is
	// text/xml (parameters allowed). Anything else gets 403, and no
	// handler sees it: web pages in the user's browser reach loopback too.
	bool localXMLCallsOnly = false;
	int32_t readSize = 4095;                  // bytes read from a connection at a time
	int32_t maxHeaderBytes = 16 * 1024;       // request line and headers: more gets 431
	int32_t maxBodyBytes = 8 * 1024 * 1024;   // Content-Length above this gets 413
	int32_t idleTimeoutMillis = 60 * 1000;    // a connection silent this long between requests is closed
	// A request's line and headers must be whole this long after its
	// first byte, and its body must come at least this fast after them;
	// else it gets 408 and its connection closes.
	int32_t headerTimeoutMillis = 5 * 1000;
	int32_t minBodyBytesPerSecond = 16 * 1024;
	// Replies wait in a queue per connection until the socket takes them.
	// A connection whose queue grows beyond the cap (one reply larger than
	// it), or whose queued bytes do not move for the stall time, is closed.
	int32_t maxQueuedBytes = 16 * 1024 * 1024;
	int32_t sendStallMillis = 5 * 1000;
	// Further connections get 503. One peer address holds at most its
	// share, and the last free connection is kept for a peer holding none.
	int32_t maxConnections = 64;
	int32_t maxConnectionsPerPeer = 16;
};

// A small HTTP/1.1 server on a thread of its own ("http server thread"):
// it listens on one TCP port, keeps connections open between requests,
// gathers each request until it is complete and hands it to the first
// installed handler that accepts it. Requests pipelined on a connection
// are served in order; a line of the request head may end in CR LF or in
// a bare LF. Broken requests get an error reply (400, 405, 411, 413, 431,
// 501; 400 as soon as the first bytes cannot begin a request), late ones
// 408, and their connection is closed; a request no handler accepts gets
// the not-found reply. A connection beyond the limits gets 503, and a
// request that a server for local calls alone does not take 403.
//
// One thread does all the socket work and never waits for one peer:
// handlers run on it one request at a time and their replies are queued
// per connection. Once more than a little of a connection's replies waits
// to be sent, its further requests wait, and the server stops reading it.
//
// The listen socket is made in the constructor, so a port in use shows
// in InitCheck and no thread starts. The thread starts at once, but
// accepts connections only once the first handler is installed: a client
// that comes earlier waits in the listen queue and is then answered.
// InstallHandler is safe from any thread; Stop and destruction belong to
// the owner.
class cHttpServer : public zThreadMain {
public:
	explicit cHttpServer(const cHttpServerSettings& settings);
	cHttpServer(int32_t port, int32_t readSize);
	~cHttpServer() override;
	cHttpServer(const cHttpServer&) = delete;
	cHttpServer& operator=(const cHttpServer&) = delete;

	// 0 while the server listens; else why it does not (the socket's code,
	// zerr_socket_address_in_use for a port in use).
	int32_t InitCheck() const { return fInitResult; }
	int32_t Port() const { return fPort; }  // the port bound
	// Adds a reference and appends the handler; the first one opens the
	// server to clients.
	int32_t InstallHandler(cHttpHandler& handler);
	// The thread ends promptly; the connections close with the server.
	void Stop();
	int32_t ConnectionCount() const { return fConnectionCount.load(); }

	int32_t Main(int32_t argc, const char** argv) override;

private:
	int32_t open_listener();
	int32_t open_wait_set();
	void wake();
	void refresh_handlers();
	bool serve_ready(int32_t waitMillis);
	void accept_connections(int64_t now);
	bool admits(uint32_t peer) const;
	void serve(cHttpServerData& connection, uint32_t events, int64_t now);
	// False when the connection must close.
	bool read_from(cHttpServerData& connection, int64_t now);
	bool pump(cHttpServerData& connection, int64_t now);
	bool serve_requests(cHttpServerData& connection, int64_t now);
	void drop_line_ends(cHttpServerData& connection);
	void refuse(cHttpServerData& connection, int32_t status);
	void dispatch(cHttpServerData& connection, const cHttpRequest& request);
	void watch(cHttpServerData& connection, uint32_t interest);
	void close_connection(cHttpServerData* connection);
	void close_expired(int64_t now);

	const cHttpServerSettings fSettings;
	int32_t fInitResult = 0;
	int32_t fPort = 0;
	int32_t fSweepMillis = 1000;
	std::atomic<bool> fRunning{false};
	std::atomic<int32_t> fConnectionCount{0};
	cHttpListener* fListener = nullptr;            // owned
	int fWaitSet = -1;                             // epoll descriptor; owned
	int fWakeEvent = -1;                           // eventfd that wakes the thread; owned
	bool fAccepting = false;                       // server thread only
	std::vector<cHttpServerData*> fConnections;    // owned; server thread only
	std::unordered_map<uint32_t, int32_t> fPeerConnections;  // per peer address; server thread only
	std::vector<char> fReadBuffer;                 // server thread only
	zCritical* fHandlerLock = nullptr;             // owned
	std::vector<xRef<cHttpHandler>> fHandlers;     // guarded by fHandlerLock
	std::atomic<int32_t> fHandlerCount{0};         // fHandlers' size, read without the lock
	// The server thread's copy of the handler list, refreshed when a
	// handler comes: a request then needs no lock and no copy. Handlers
	// stay installed while the thread runs, so fHandlers keeps them alive.
	std::vector<cHttpHandler*> fServing;
	zThread* fThread = nullptr;                    // owned
};
