#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cHttpHandler.h"
#include "cHttpServer.h"
#include "cMinsel.h"
#include "cMultipartRecord.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

namespace {

zBootIncludeModule gModule(cMinsel::boot_Module);

class PageHandler : public cHttpHandler {
public:
	int32_t Handle(zSocket* socket, uint32_t, const zString&, const zString&, const zString&,
		const char*, int32_t) override
	{
		static const std::string kPage(1024, 'x');
		SendHeaders(socket, int64_t(kPage.size()), "text/html");
		return SendBytes(socket, kPage.data(), int32_t(kPage.size()));
	}
	bool CanHandle(uint32_t, const zString&, const zString&, const zString&, const char*,
		int32_t) override
	{
		return true;
	}
};

// One GET and its 1 KB reply per iteration, on one kept-alive loopback
// connection.
void BM_KeepAliveRoundTrip(benchmark::State& state)
{
	static const bool booted = (zBoot::Startup(), true);  // once per process
	(void)booted;
	cHttpServerSettings settings;
	settings.port = 0;
	auto* server = new cHttpServer(settings);
	auto* handler = new PageHandler;
	server->InstallHandler(*handler);
	handler->Release();

	int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(server->Port()));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	int on = 1;
	::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
	if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
		state.SkipWithError("no connection");
		::close(client);
		delete server;
		return;
	}
	const char request[] = "GET /page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	std::string reply;
	char chunk[8192];
	for (auto _ : state) {
		::send(client, request, sizeof request - 1, MSG_NOSIGNAL);
		reply.clear();
		size_t end = std::string::npos;
		while (end == std::string::npos || reply.size() < end + 4 + 1024) {
			ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
			if (n <= 0) {
				state.SkipWithError("connection lost");
				break;
			}
			reply.append(chunk, size_t(n));
			end = reply.find("\r\n\r\n");
		}
	}
	state.SetItemsProcessed(state.iterations());
	::close(client);
	delete server;
}
BENCHMARK(BM_KeepAliveRoundTrip)->UseRealTime();

// Finding the parts of a reply with a 64 KB picture and a cursor.
void BM_MultipartParse(benchmark::State& state)
{
	zRecord written;
	cMultipartWriter writer(&written);
	const std::string xml(400, 'x');
	const std::string picture(64 * 1024, '\xd8');
	const std::string cursor(4096, '\0');
	writer.AddSection(int32_t(xml.size()), "text/xml; charset=UTF-8");
	writer.AddSection(int32_t(picture.size()), "image/jpg");
	writer.AddSectionHeader(1, "Content-ID", "<id_snapshot_image>");
	writer.AddSection(int32_t(cursor.size()), "application/cursor-binary");
	writer.AddSectionHeader(2, "Content-ID", "<id_mouse_shape>");
	zString text;
	std::string body;
	const std::string* parts[] = {&xml, &picture, &cursor};
	for (int32_t i = 0; i < 3; i++) {
		body += i > 0 ? "\r\n" : "";
		body += writer.GetSectionHeader(text, i);
		body += *parts[i];
	}
	body += "\r\n";
	body += writer.GetMessageFooter(text);
	const char* boundary = writer.GetBoundary();

	for (auto _ : state) {
		zRecord read;
		cMultipartReader reader(&read);
		int32_t result = reader.Parse_BodyOnly(body.data(), int32_t(body.size()), boundary,
			int32_t(std::strlen(boundary)), 0);
		benchmark::DoNotOptimize(result);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_MultipartParse);

}  // namespace
