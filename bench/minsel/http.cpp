/*
 * Times an HTTP server over real loopback sockets, and the parsing of a multipart body in memory.
 * Both server benchmarks boot the framework, start a cHttpServer on port 0, install a PageHandler
 * that answers with a fixed page, and talk to it through plain POSIX sockets. The burst benchmark
 * works through open_client, wait_for and served_once, whose non-blocking sockets and poll
 * timeouts keep a refused or stalled connection from hanging the run. The multipart benchmark
 * needs no server: it composes one body up front and parses it anew in each iteration.
 */
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "cHttpHandler.h"
#include "cHttpServer.h"
#include "cMinsel.h"
#include "cMultipartRecord.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Constructed during static initialisation, so it is in place before a benchmark calls
// zBoot::Startup.
zBootIncludeModule gModule(cMinsel::boot_Module);

// Answers whatever is asked with the same page, so the request's path and method play no part in
// the timings.
class PageHandler : public cHttpHandler {
public:
	int32_t Handle(zSocket* socket, uint32_t, const zString&, const zString&, const zString&,
		const char*, int32_t) override
	{
		// BM_KeepAliveRoundTrip waits for exactly 1024 body bytes; change the size in both places,
		// or its read loop blocks or stops early.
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
	// Port 0 leaves the choice of a free port to the system; the client asks server->Port() for
	// the real one.
	settings.port = 0;
	auto* server = new cHttpServer(settings);
	auto* handler = new PageHandler;
	server->InstallHandler(*handler);
	// Gives up this function's own reference, so the handler must not be touched here afterwards.
	handler->Release();

	int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(server->Port()));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Without Nagle's algorithm the small request leaves at once instead of waiting for earlier
	// data to be acknowledged.
	int on = 1;
	::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
	if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
		state.SkipWithError("no connection");
		::close(client);
		delete server;
		return;
	}
	// HTTP/1.1 keeps a connection open unless told otherwise, so the same request can be sent
	// again and again. The sends use sizeof - 1 to leave out the terminating zero.
	const char request[] = "GET /page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	std::string reply;
	char chunk[8192];
	for (auto _ : state) {
		::send(client, request, sizeof request - 1, MSG_NOSIGNAL);
		reply.clear();
		size_t end = std::string::npos;
		// A reply is whole once the blank line is found and 1024 bytes follow it: with the blank
		// line at offset 100, that is 1128 bytes. Testing for npos first keeps end + 4 from
		// wrapping around.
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
// The client sleeps in recv while another thread serves it, so CPU time of this thread would miss
// most of the round trip.
BENCHMARK(BM_KeepAliveRoundTrip)->UseRealTime();

// Finding the parts of a reply with a 64 KB picture and a cursor.
void BM_MultipartParse(benchmark::State& state)
{
	zRecord written;
	cMultipartWriter writer(&written);
	const std::string xml(400, 'x');
	const std::string picture(64 * 1024, '\xd8');
	const std::string cursor(4096, '\0');
	// The sizes given here must match the payloads appended below. Sections are numbered from 0 in
	// the order they are added, so header 1 belongs to the picture and 2 to the cursor.
	writer.AddSection(int32_t(xml.size()), "text/xml; charset=UTF-8");
	writer.AddSection(int32_t(picture.size()), "image/jpg");
	writer.AddSectionHeader(1, "Content-ID", "<id_snapshot_image>");
	writer.AddSection(int32_t(cursor.size()), "application/cursor-binary");
	writer.AddSectionHeader(2, "Content-ID", "<id_mouse_shape>");
	zString text;
	std::string body;
	const std::string* parts[] = {&xml, &picture, &cursor};
	for (int32_t i = 0; i < 3; i++) {
		// The line break belongs between a payload and the next section header, so the first
		// section goes without.
		body += i > 0 ? "\r\n" : "";
		body += writer.GetSectionHeader(text, i);
		body += *parts[i];
	}
	body += "\r\n";
	body += writer.GetMessageFooter(text);
	// The pointer comes from the writer, which therefore has to outlive the loop.
	const char* boundary = writer.GetBoundary();

	for (auto _ : state) {
		// A fresh record and reader keep parts from piling up across iterations; making them is
		// part of the measured time.
		zRecord read;
		cMultipartReader reader(&read);
		int32_t result = reader.Parse_BodyOnly(body.data(), int32_t(body.size()), boundary,
			int32_t(std::strlen(boundary)), 0);
		benchmark::DoNotOptimize(result);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_MultipartParse);

// A loopback connection to port, non-blocking; -1 when none could be made.
int open_client(int32_t port)
{
	int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// A non-blocking connect usually reports EINPROGRESS and finishes later, so the descriptor may
	// not be connected yet: callers wait for POLLOUT. A failed socket call skips the connect and
	// falls through as -1.
	if (client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
		&& errno != EINPROGRESS) {
		::close(client);
		return -1;
	}
	return client;
}

// Waits up to millis for one of events on the descriptor.
bool wait_for(int descriptor, short events, int millis)
{
	// poll also reports errors and hang-ups nobody asked for; the mask turns those alone into
	// false, like a timeout.
	pollfd one{descriptor, events, 0};
	return ::poll(&one, 1, millis) == 1 && (one.revents & events) != 0;
}

// One GET on a new connection; true when it got 200 within a second.
bool served_once(int32_t port)
{
	int client = open_client(port);
	if (client < 0)
		return false;
	const char request[] = "GET /page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
	// Writable only means that the connect has ended. If it ended in failure, the send fails and
	// ok becomes false.
	bool ok = wait_for(client, POLLOUT, 1000)
		&& ::send(client, request, sizeof request - 1, MSG_NOSIGNAL) == ssize_t(sizeof request - 1);
	std::string reply;
	char chunk[4096];
	// The status line decides the result, so reading stops at the first line break.
	while (ok && reply.find("\r\n") == std::string::npos && wait_for(client, POLLIN, 1000)) {
		ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
		if (n <= 0)
			break;
		reply.append(chunk, size_t(n));
	}
	::close(client);
	// rfind from position 0 can match only at the start; an empty reply or a 503 gives false.
	return reply.rfind("HTTP/1.1 200", 0) == 0;
}

// How long the server takes to serve a new client again after a burst:
// 200 connections opened and closed one after another, then 200 opened at
// once (beyond the connection limits: most get 503) and held until each
// is connected or a second has passed, then all closed. The time runs
// from that close to the first 200 reply, a new connection a try.
void BM_ServedAgainAfterBurst(benchmark::State& state)
{
	static const bool booted = (zBoot::Startup(), true);  // once per process
	(void)booted;
	constexpr int kBurst = 200;
	cHttpServerSettings settings;
	settings.port = 0;
	settings.loopbackOnly = true;
	auto* server = new cHttpServer(settings);
	auto* handler = new PageHandler;
	server->InstallHandler(*handler);
	handler->Release();
	int64_t tries = 0;
	for (auto _ : state) {
		for (int i = 0; i < kBurst; i++) {
			int client = open_client(server->Port());
			if (client >= 0) {
				wait_for(client, POLLOUT, 1000);
				::close(client);
			}
		}
		std::vector<int> held;
		for (int i = 0; i < kBurst; i++) {
			// No waiting here, so the connects overlap instead of following one another.
			if (int client = open_client(server->Port()); client >= 0)
				held.push_back(client);
		}
		// One deadline is shared by all held clients, so 200 stalled ones cost about a second
		// together, not 200.
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
		for (int client : held) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				until - std::chrono::steady_clock::now());
			// A negative timeout would make poll wait forever: at 1200 ms the remainder of -200 is
			// passed as 0, which only checks and returns.
			wait_for(client, POLLOUT, int(std::max<int64_t>(left.count(), 0)));
		}
		for (int client : held)
			::close(client);
		const auto closed = std::chrono::steady_clock::now();
		const auto giveUp = closed + std::chrono::seconds(60);
		bool served = false;
		while (!served && std::chrono::steady_clock::now() < giveUp) {
			tries++;
			served = served_once(server->Port());
		}
		if (!served) {
			state.SkipWithError("not served again within 60 s");
			break;
		}
		// Only the recovery is reported, failed tries included; the burst before it is left out.
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
	}
	// Averaged over iterations: 15 tries in 5 iterations show as 3.
	state.counters["tries"] = benchmark::Counter(double(tries), benchmark::Counter::kAvgIterations);
	delete server;
}
// The count is fixed because the library would otherwise choose it from the manual time, which
// does not show what the burst costs.
BENCHMARK(BM_ServedAgainAfterBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
