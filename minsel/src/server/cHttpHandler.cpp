/*
 * Gives request handlers their common base: defaults that accept no request, and helpers that
 * write a reply to the socket. Heads are formatted by send_head, and heads and bodies alike leave
 * through SendBytes, which shuts the connection down when a send fails. A caller of SendHeaders
 * must then send exactly the length it announced.
 */
#include "cHttpHandler.h"

#include <sys/socket.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "zSocket.h"

namespace {

constexpr char kNotFoundPage[] =
	"<HTML><TITLE>Not Found</TITLE>\r\n\t<BODY><P>The server could not fulfill your request "
	"(Resource not found)</P>\r\n</BODY></HTML>\r\n";
// Send404 announces this size without the terminating NUL, so a change to the page's text has to
// change the number too.
static_assert(sizeof kNotFoundPage - 1 == 126);

int32_t send_head(zSocket* socket, const char* statusLine, int64_t contentLength,
	const char* contentType)
{
	char head[512];
	// ServerString brings its own CR LF, hence no line end after its place in the format.
	int length = std::snprintf(head, sizeof head,
		"%s\r\nConnection: Keep-Alive\r\n%sContent-Type: %s\r\nContent-Length: %" PRId64 "\r\n\r\n",
		statusLine, cHttpHandler::ServerString(), contentType != nullptr ? contentType : "",
		contentLength);
	// A head that was cut to fit, say by a very long content type, is refused before any byte is
	// sent.
	if (length < 0 || size_t(length) >= sizeof head)
		return -1;
	return cHttpHandler::SendBytes(socket, head, length);
}

}  // namespace

int32_t cHttpHandler::Handle(zSocket*, uint32_t, const zString&, const zString&, const zString&,
	const char*, int32_t)
{
	return -1;
}

bool cHttpHandler::CanHandle(uint32_t, const zString&, const zString&, const zString&, const char*,
	int32_t)
{
	return false;
}

const char* cHttpHandler::ServerString()
{
	return "Server: tolv_httpd/0.1.0\r\n";
}

int32_t cHttpHandler::SendBytes(zSocket* socket, const void* data, int32_t length)
{
	if (socket == nullptr)
		return -1;
	int32_t sent = 0;
	int32_t err = socket->Send(data, length, &sent, kSendTimeoutMillis);
	// Part of a reply went out: the connection cannot carry another, so
	// the server's next read ends it.
	if (err < 0)
		::shutdown(socket->Descriptor(), SHUT_RDWR);
	return err;
}

int32_t cHttpHandler::SendString(zSocket* socket, const char* text)
{
	return text != nullptr ? SendBytes(socket, text, int32_t(std::strlen(text))) : -1;
}

int32_t cHttpHandler::SendHeaders(zSocket* socket, int64_t contentLength, const char* contentType)
{
	return send_head(socket, "HTTP/1.1 200 OK", contentLength, contentType);
}

int32_t cHttpHandler::Send404(zSocket* socket)
{
	if (int32_t err = send_head(socket, "HTTP/1.1 404 Not Found", sizeof kNotFoundPage - 1, "text/html");
		err < 0)
		return err;
	return SendBytes(socket, kNotFoundPage, int32_t(sizeof kNotFoundPage - 1));
}
