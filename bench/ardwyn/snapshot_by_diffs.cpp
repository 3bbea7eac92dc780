// Bytes and round-trip time of "SnapshotByDiffs" polls against full
// "Snapshot" frames, over loopback HTTP, on an Xvfb desktop with three
// workloads: a window being typed into, a moving window and a video region.
// Each iteration changes the screen by one step of the workload and makes
// one poll; at 30 polls a second the bytes per second are 30 times the
// bytes per poll (counter "bytes_per_s_at_30").
#include "bench_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "vnTestPresenter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The values are the benchmark arguments and also index kWorkloadNames, so both lists must keep
// the same order.
enum Workload { kTyping = 0, kMovingWindow = 1, kVideo = 2 };
const char* const kWorkloadNames[] = { "typing", "moving window", "video region" };

// A keep-alive HTTP connection to the presenter on loopback.
class Client {
public:
	explicit Client(int port)
	{
		fFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(uint16_t(port));
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// A failed connection leaves fFd at -1, which is what IsConnected tests.
		if (connect(fFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
			close(fFd);
			fFd = -1;
		}
		// Sends small requests at once, so that Nagle's algorithm does not add delay to the round
		// trips being measured.
		int on = 1;
		setsockopt(fFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
	}
	~Client()
	{
		if (fFd >= 0)
			close(fFd);
	}
	bool IsConnected() const { return fFd >= 0; }

	// The reply body, empty on failure.
	std::string Call(const std::string& method, const std::string& members)
	{
		// The members text goes into the struct as it stands, so callers pass finished XML member
		// elements or an empty string.
		const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method
			+ "</methodName><params><param><value><struct>" + members + "</struct></value></param></params></methodCall>";
		const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: "
			+ std::to_string(body.size()) + "\r\n\r\n" + body;
		// A closed peer gives an error here instead of a SIGPIPE that would end the program. A
		// partial send counts as a failure too.
		if (send(fFd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
			return std::string();
		size_t headerEnd;
		// One receive may end inside the header or already hold part of the body; fPending keeps
		// everything until it is used.
		while ((headerEnd = fPending.find("\r\n\r\n")) == std::string::npos) {
			if (!receive())
				return std::string();
		}
		const size_t lengthAt = fPending.find("Content-Length: ");
		// A match beyond the header's end would be text of the body, not the header field.
		if (lengthAt == std::string::npos || lengthAt > headerEnd)
			return std::string();
		// Skips the 16 characters of the field name, colon and space.
		const size_t length = std::strtoul(fPending.c_str() + lengthAt + 16, nullptr, 10);
		// The 4 is the blank line that ends the header. With headerEnd at 80 and a length of 500,
		// the loop reads until 584 bytes are there.
		while (fPending.size() < headerEnd + 4 + length) {
			if (!receive())
				return std::string();
		}
		std::string reply = fPending.substr(headerEnd + 4, length);
		// Removes just this reply, so the next call starts its search at the header of its own.
		fPending.erase(0, headerEnd + 4 + length);
		return reply;
	}

private:
	// Blocks until bytes arrive; false means the peer closed the connection or the read failed.
	bool receive()
	{
		char chunk[65536];
		ssize_t got = recv(fFd, chunk, sizeof chunk, 0);
		if (got <= 0)
			return false;
		fPending.append(chunk, size_t(got));
		return true;
	}

	int fFd = -1;
	std::string fPending;
};

void fill(Display* display, GC gc, uint32_t rgb, int x, int y, int width, int height)
{
	XSetForeground(display, gc, rgb);
	XFillRectangle(display, DefaultRootWindow(display), gc, x, y, unsigned(width), unsigned(height));
}

// One step of a workload; step counts from 0.
class Painter {
public:
	explicit Painter(Display* display) : fDisplay(display), fGC(XCreateGC(display, DefaultRootWindow(display), 0, nullptr))
	{
		int screen = DefaultScreen(display);
		fVideo = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
			nullptr, 480, 270, 32, 0);
		// The buffer can only be sized once XCreateImage has worked out bytes_per_line. It comes
		// from malloc because XDestroyImage releases it with free.
		fVideo->data = static_cast<char*>(std::malloc(size_t(fVideo->bytes_per_line) * 270));
	}
	~Painter()
	{
		XDestroyImage(fVideo);
		XFreeGC(fDisplay, fGC);
	}

	void Desktop()
	{
		fill(fDisplay, fGC, 0x204060, 0, 0, kWidth, kHeight);
		fill(fDisplay, fGC, 0xFFFFFF, 100, 100, 900, 700);
		// Waits until the server has carried out the drawing, so that a following poll cannot grab
		// a half-painted screen.
		XSync(fDisplay, False);
	}

	void Step(Workload workload, int64_t step)
	{
		switch (workload) {
		case kTyping: {
			// One glyph per step, 90 to a line, 40 lines, then the page clears.
			const int64_t at = step % 3600;
			if (at == 0)
				fill(fDisplay, fGC, 0xFFFFFF, 100, 100, 900, 700);
			fill(fDisplay, fGC, 0x202020, 110 + int(at % 90) * 9, 110 + int(at / 90) * 17, 7, 12);
			break;
		}
		case kMovingWindow: {
			const int x = 100 + int(step % 120) * 8;
			// Clears from the previous position on, wiping the 8 pixels that the window has just
			// left. Step 3 puts the window at x 124 and clears from 116.
			fill(fDisplay, fGC, 0x204060, x - 8, 300, 408, 300);
			fill(fDisplay, fGC, 0xE0E0E0, x, 300, 400, 24);
			fill(fDisplay, fGC, 0xFAFAF0, x, 324, 400, 276);
			break;
		}
		case kVideo:
			for (int y = 0; y < 270; ++y) {
				for (int x = 0; x < 480; ++x) {
					// Red moves by 5 and green by 1 with every step, so each pixel of the region
					// changes; the random low bits of blue add noise.
					uint32_t v = uint32_t((x + y + step * 5) & 0xFF);
					XPutPixel(fVideo, x, y, v << 16 | uint32_t((x * 2 + step) & 0xFF) << 8 | (fRandom() & 0x1F));
				}
			}
			XPutImage(fDisplay, DefaultRootWindow(fDisplay), fGC, fVideo, 0, 0, 1200, 600, 480, 270);
			break;
		}
		XSync(fDisplay, False);
	}

private:
	Display* fDisplay;
	GC fGC;
	XImage* fVideo;
	// The fixed seed repeats the same noise sequence in every run of the program.
	std::mt19937 fRandom{3};
};

// The members stand in order of dependence. Destruction runs backwards, so the presenter and the
// painter, which frees its GC on this display, go before the display and the server. Any early
// return in the constructor leaves presenter null, and IsReady reports that.
struct Desktop {
	Desktop()
	{
		if (!server.Start(kWidth, kHeight))
			return;
		display = x11OpenTestDisplay(server.Get());
		if (!display)
			return;
		painter = std::make_unique<Painter>(display.get());
		painter->Desktop();
		presenter = std::make_unique<vnTestPresenter>(server.Name());
	}
	bool IsReady() const { return presenter != nullptr && presenter->InitCheck() == 0; }
	vnBench::Server server;  // stopped at exit (see bench_desktop.h)
	x11TestDisplay display;
	std::unique_ptr<Painter> painter;
	std::unique_ptr<vnTestPresenter> presenter;
};

Desktop& desktop()
{
	// Built on the first call and shared by all benchmarks; a failed start is kept and not tried
	// again.
	static Desktop sDesktop;
	return sDesktop;
}

// Reads the number after the 18 characters of the attribute's name, equals sign and quote. A reply
// without it, an empty one included, gives 0, the same id the opening poll sends.
uint32_t next_sequence(const std::string& reply)
{
	const size_t at = reply.find("next_sequence_id=\"");
	return at == std::string::npos ? 0 : uint32_t(std::strtoul(reply.c_str() + at + 18, nullptr, 10));
}

void run_polls(benchmark::State& state, bool byDiffs)
{
	if (!desktop().IsReady()) {
		state.SkipWithError("no Xvfb or presenter");
		return;
	}
	const Workload workload = Workload(state.range(0));
	Client client(desktop().presenter->Port());
	if (!client.IsConnected()) {
		state.SkipWithError("cannot connect");
		return;
	}
	// Every run starts from the same picture, whatever the workload before it left on the screen.
	desktop().painter->Desktop();
	uint32_t sequence = 0;
	// The opening poll only fetches a sequence id to continue from; its reply counts neither in
	// the time nor in the bytes.
	if (byDiffs)
		sequence = next_sequence(client.Call("SnapshotByDiffs", "<member><name>sequence_id</name><value><int>0</int></value></member>"));
	int64_t bytes = 0;
	int64_t step = 0;
	for (auto _ : state) {
		// Painting and its sync stay outside the measured time, which leaves only the call and the
		// parsing of its id.
		state.PauseTiming();
		desktop().painter->Step(workload, step++);
		state.ResumeTiming();
		std::string reply;
		if (byDiffs) {
			reply = client.Call("SnapshotByDiffs", "<member><name>sequence_id</name><value><int>"
				+ std::to_string(sequence) + "</int></value></member>");
			// Each reply names the id for the next request, so a poll asks for what follows the
			// one before it.
			sequence = next_sequence(reply);
		} else {
			reply = client.Call("Snapshot", "");
		}
		if (reply.empty()) {
			state.SkipWithError("call failed");
			break;
		}
		// Counts the reply body alone, without HTTP headers.
		bytes += int64_t(reply.size());
	}
	// Guards the division when no iteration ran. An average of 2000 bytes per poll gives 60000 for
	// the second counter.
	const double perPoll = state.iterations() > 0 ? double(bytes) / double(state.iterations()) : 0;
	state.counters["bytes_per_poll"] = perPoll;
	state.counters["bytes_per_s_at_30"] = perPoll * 30;
	state.SetLabel(kWorkloadNames[workload]);
}

void BM_SnapshotByDiffs(benchmark::State& state)
{
	run_polls(state, true);
}
// The fixed count makes every run paint the same steps, 0 to 149, so typing gets past its first
// line of 90 glyphs.
BENCHMARK(BM_SnapshotByDiffs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(150);

void BM_SnapshotFullFrames(benchmark::State& state)
{
	run_polls(state, false);
}
// Here the steps end at 59, so these averages cover a shorter stretch of each workload than those
// of the diffs.
BENCHMARK(BM_SnapshotFullFrames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
