#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "zThread.h"

class cHttpHandler;
class cHttpServerData;
struct cHttpRequest;
class zCritical;
class zSocket;

// Limits of a server that anyone on the network can reach.
struct cHttpServerSettings {
	int32_t port = 7272;                      // 0: any free port (see Port)
	int32_t readSize = 4095;                  // bytes read from a connection at a time
	int32_t maxHeaderBytes = 16 * 1024;       // request line and headers: more gets 431
	int32_t maxBodyBytes = 8 * 1024 * 1024;   // Content-Length above this gets 413
	int32_t idleTimeoutMillis = 60 * 1000;    // a connection silent this long is closed
	int32_t maxConnections = 64;              // further connections get 503
};

// A small HTTP/1.1 server on a thread of its own ("http server thread"):
// it listens on one TCP port, keeps connections open between requests,
// gathers each request until it is complete and hands it to the first
// installed handler that accepts it. Requests pipelined on a connection
// are served in order. Broken requests get an error reply (400, 405, 411,
// 413, 431, 501) and their connection is closed; a request no handler
// accepts gets the not-found reply.
//
// The listen socket is made in the constructor, so a port in use shows
// in InitCheck and no thread starts. InstallHandler is safe from any
// thread; Stop and destruction belong to the owner.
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
	// Adds a reference and appends the handler.
	int32_t InstallHandler(cHttpHandler& handler);
	// The thread ends within one wait of its loop (at most a second).
	void Stop();
	int32_t ConnectionCount() const { return fConnectionCount.load(); }

	int32_t Main(int32_t argc, const char** argv) override;

private:
	int32_t open_listener();
	void accept_connections();
	// False when the connection must close.
	bool read_from(cHttpServerData& connection);
	bool serve_requests(cHttpServerData& connection);
	void dispatch(cHttpServerData& connection, const cHttpRequest& request);
	void close_connection(size_t index);
	void close_idle_connections(int64_t now);

	const cHttpServerSettings fSettings;
	int32_t fInitResult = 0;
	int32_t fPort = 0;
	std::atomic<bool> fRunning{false};
	std::atomic<int32_t> fConnectionCount{0};
	zSocket* fListener = nullptr;                  // owned
	std::vector<cHttpServerData*> fConnections;    // owned; server thread only
	std::vector<char> fReadBuffer;                 // server thread only
	zCritical* fHandlerLock = nullptr;             // owned
	std::vector<cHttpHandler*> fHandlers;          // one reference each; guarded by fHandlerLock
	zThread* fThread = nullptr;                    // owned
};
