#pragma once
#include <cstdint>

#include "zRefCount.h"
#include "zString.h"

class zSocket;

// Request methods, as the server hands them to handlers.
constexpr uint32_t kHttpMethodGet = 'GET ';
constexpr uint32_t kHttpMethodPost = 'POST';

// What answers requests of an HTTP server (cHttpServer). The server asks
// its handlers in installation order; the first whose CanHandle is true
// gets Handle and writes its whole reply to the socket, with a
// Content-Length, so that the connection can carry the next request.
// Requests are bytes with a length: a body may hold NUL bytes (it is
// followed by one more NUL, not counted, for text parsers). Handlers run
// on the server's thread, one request at a time. Reference-counted: the
// server holds one reference per installation.
class cHttpHandler : public zRefCount {
public:
	static constexpr int32_t kSendTimeoutMillis = 5000;

	virtual int32_t Handle(zSocket* socket, uint32_t method, const zString& path,
		const zString& extension, const zString& query, const char* body, int32_t bodyLength);
	virtual bool CanHandle(uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* request, int32_t requestLength);

	static const char* ServerString();  // "Server: tolv_httpd/0.1.0\r\n"
	// Sends the bytes with the send time-out: 0 or the socket's code.
	static int32_t SendBytes(zSocket* socket, const void* data, int32_t length);
	static int32_t SendString(zSocket* socket, const char* text);
	// "HTTP/1.1 200 OK", "Connection: Keep-Alive", the server string, the
	// content type and length, and the empty line, in one piece.
	static int32_t SendHeaders(zSocket* socket, int64_t contentLength, const char* contentType);
	// The not-found reply: the same lines with status 404 and a 126-byte page.
	static int32_t Send404(zSocket* socket);
};
