#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roJPEGDecoder.h"
#include "roMediaFrame.h"
#include "roMold.h"
#include "roRPCRenderer.h"
#include "roRPCTestSupport.h"
#include "zList.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

using namespace std::chrono_literals;

// A group that cannot make '2vuy' frames, so that the source picks 32-bit
// pixels a test can compare byte for byte.
class RPCRendererRGBGroup : public roBufferGroup {
public:
	roMediaFrame* NewFrame(const zRecord& format, int32_t count, int32_t requestKey) override
	{
		if (format.AsUInt32(kMoColourSpace, 0) == '2vuy')
			return nullptr;
		return roBufferGroup::NewFrame(format, count, requestKey);
	}
};

std::string PeerCommand(const std::string& scenario, const std::string& jpegPath = "")
{
	return "exec python3 \"" + zTestPath("Z_TEST_DATA_DIR", "rpc/presenter_peer.py") + "\" " + scenario + " " + jpegPath;
}

std::string URLFor(int port)
{
	return "http://127.0.0.1:" + std::to_string(port) + "/RPC2";
}

// A presenter on loopback that takes one request and holds it, unanswered,
// until the test lets it go: then it answers "CheckConnection" or hangs up
// and stops listening. It lets go of its own accord after kHoldDeadline, so
// that a source that waits for it fails the test rather than hangs it.
class HeldPresenter {
public:
	enum class Release { kAnswer, kHangUp };
	static constexpr auto kHoldDeadline = std::chrono::seconds(15);

	HeldPresenter()
	{
		fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof address;
		if (bind(fListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fListener, 4) != 0 ||
			getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
			return;
		fPort = ntohs(address.sin_port);
		fThread = std::thread([this] { serve(); });
	}
	~HeldPresenter()
	{
		Let(Release::kHangUp);
		shutdown(fListener, SHUT_RDWR);  // ends an accept still waiting
		if (fThread.joinable())
			fThread.join();
		close(fListener);
	}
	int Port() const { return fPort; }
	// True once a whole request has arrived.
	bool WaitForRequest()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fHeld; });
	}
	bool Answered()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fAnswered;
	}
	void Let(Release how)
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (!fRelease)
				fRelease = how;
		}
		fChanged.notify_all();
	}

private:
	void serve()
	{
		const int connection = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
		if (connection < 0)
			return;
		const timeval readLimit = { 20, 0 };  // a request cut short fails the read, not the test's end
		setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
		std::string request;
		char chunk[512];
		while (request.find("</methodCall>") == std::string::npos) {
			const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
			if (got <= 0)
				break;
			request.append(chunk, size_t(got));
		}
		std::unique_lock<std::mutex> lock(fLock);
		fHeld = true;
		fChanged.notify_all();
		if (!fChanged.wait_for(lock, kHoldDeadline, [&] { return fRelease.has_value(); }))
			fRelease = Release::kAnswer;
		if (*fRelease == Release::kAnswer) {
			const std::string body = "<?xml version=\"1.0\"?><methodResponse><params><param><value>"
									 "<string>1.0.5</string></value></param></params></methodResponse>";
			const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
				std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
			fAnswered = send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) == ssize_t(reply.size());
		} else {
			shutdown(fListener, SHUT_RDWR);
		}
		close(connection);
	}

	int fListener = -1;
	int fPort = -1;
	std::thread fThread;
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fHeld = false;                 // guarded by fLock
	bool fAnswered = false;             // guarded by fLock
	std::optional<Release> fRelease;    // guarded by fLock; empty until let go
};

// A presenter source on its own group, watched through a listener.
struct Source {
	Source(const std::string& url, const roRPCPlaceholder* placeholder, int32_t timeoutSeconds = 2)
	{
		roRPCRenderer::Options options;
		options.url = url;
		options.timeoutSeconds = timeoutSeconds;
		renderer = new roRPCRenderer(options, group, placeholder, nullptr);
		renderer->AddListener(new roTestFlowWatch::Listener(&watch));
	}
	~Source()
	{
		renderer->Release();
		group->Release();
	}
	// The frame the engine would draw now, and its format.
	roMediaFrame* Frame(moMediaRecord& format)
	{
		renderer->GetFormat(&format, 0);
		if (renderer->GetFrame(group, &format, 1, 0, 0, &current) != 0)
			return nullptr;
		return current.frame;
	}

	RPCRendererRGBGroup* group = new RPCRendererRGBGroup;
	roRPCRenderer* renderer;
	roTestFlowWatch watch;
	roFrameRef current;
};

uint32_t PixelAt(roMediaFrame* frame, int32_t x, int32_t y)
{
	const auto* pixels = static_cast<const uint8_t*>(frame->LockPixelsForRead());
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	uint32_t value;
	memcpy(&value, pixels + y * rowBytes + x * 4, 4);
	frame->UnlockPixelsForRead();
	return value & 0xFFFFFF;
}

TEST(roRPCRendererTest, ShowsThePlaceholderThenTheScreenWithItsCursor)
{
	const std::string jpegPath = zTestPath("Z_TEST_BINARY_DIR", "rpc_peer_screen.jpg");
	roTestPeerProcess peer(PeerCommand("good", jpegPath));
	ASSERT_GT(peer.Port(), 0);

	roRPCPlaceholder placeholder;
	placeholder.width = 4;
	placeholder.height = 2;
	placeholder.bytesPerRow = 16;
	placeholder.pixels.ResizeTo(32, 0);
	for (uint32_t i = 0; i < 8; i++)
		memcpy(placeholder.pixels.Data() + i * 4, "\x10\x20\x30\xFF", 4);

	Source source(URLFor(peer.Port()), &placeholder);
	EXPECT_TRUE(source.watch.WaitFor(1, 10s));  // the connection check passed
	source.renderer->Wake();
	moMediaRecord format;
	roMediaFrame* frame = source.Frame(format);
	ASSERT_NE(frame, nullptr);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 4);
	EXPECT_EQ(PixelAt(frame, 3, 1), 0x302010u);
	EXPECT_EQ(source.renderer->RenderSource(&source.current, 1, nullptr), -2001);

	ASSERT_TRUE(source.watch.WaitFor(0, 10s));
	ASSERT_TRUE(roTestFlowWatch::WaitUntil([&] {
		moMediaRecord f;
		roMediaFrame* shown = source.Frame(f);
		return shown != nullptr && f.AsInt32(kMoWidth, 0) == 64;
	}, 10s));
	frame = source.Frame(format);
	EXPECT_EQ(format.AsUInt32(kMoColourSpace, 0), uint32_t('rgb '));
	EXPECT_EQ(source.renderer->RenderSource(&source.current, 1, nullptr), 0);

	// The presenter's parts hold the bottom row first; the frame the top.
	std::ifstream in(jpegPath, std::ios::binary);
	const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
	std::vector<uint8_t> expected(64 * 48 * 4);
	std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
	ASSERT_EQ(decoder->Decode(expected.data(), 64, 48, 256, 'rgb ', jpeg.data(), int32_t(jpeg.size())), 0);
	for (int32_t y : { 0, 20, 47 }) {
		for (int32_t x : { 0, 30, 63 }) {
			uint32_t want;
			memcpy(&want, expected.data() + (47 - y) * 256 + x * 4, 4);
			EXPECT_EQ(PixelAt(frame, x, y), want & 0xFFFFFF) << x << "," << y;
		}
	}
	// The 8 x 8 red cursor at (4, 4).
	EXPECT_EQ(PixelAt(frame, 5, 5), 0xFF0000u);
	EXPECT_EQ(PixelAt(frame, 11, 11), 0xFF0000u);
	EXPECT_NE(PixelAt(frame, 12, 12), 0xFF0000u);
	EXPECT_FLOAT_EQ(source.renderer->GetAspectRatio(), 64.0f / 48.0f);
}

// Replies a hostile or broken presenter may send: each is refused, no
// picture is shown and the source reports that calls fail.
TEST(roRPCRendererTest, HostileRepliesAreRefused)
{
	for (const char* scenario : { "nolength", "wide", "huge", "rowbytes", "hugecursor", "wrongsize", "outside" }) {
		SCOPED_TRACE(scenario);
		roTestPeerProcess peer(PeerCommand(scenario));
		ASSERT_GT(peer.Port(), 0);
		Source source(URLFor(peer.Port()), nullptr);
		ASSERT_TRUE(source.watch.WaitFor(1, 10s));  // the check passes; the polls do not
		source.renderer->Wake();
		EXPECT_TRUE(source.watch.WaitFor(2, 10s));
		moMediaRecord format;
		source.renderer->GetFormat(&format, 0);
		EXPECT_EQ(format.AsInt32(kMoWidth, 0), 1);
		EXPECT_GE(source.renderer->PollCount(), 1);
	}
}

TEST(roRPCRendererTest, BacksOffWhileThePresenterIsAway)
{
	Source source(URLFor(1), nullptr);  // nothing listens on port 1
	EXPECT_EQ(source.watch.Latest(), 2);
	source.renderer->Wake();
	ASSERT_TRUE(roTestFlowWatch::WaitUntil([&] { return source.renderer->PollCount() >= 1; }, 5s));
	// One poll a second while calls fail, not fifteen.
	const auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(roTestFlowWatch::WaitUntil([&] { return source.renderer->PollCount() >= 3; }, 10s));
	EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
}

// The constructor returns while the presenter still holds the connection
// check: the source reports not connected until the answer comes, and
// polls only once the check has ended, however early it is woken.
TEST(roRPCRendererTest, ChecksTheConnectionWithoutHoldingItsMaker)
{
	const struct {
		const char* name;
		HeldPresenter::Release release;
		bool wake;
		int32_t stateAfter;
	} kCases[] = {
		{ "answered", HeldPresenter::Release::kAnswer, false, 1 },
		{ "hung up", HeldPresenter::Release::kHangUp, true, 2 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		HeldPresenter presenter;
		ASSERT_GT(presenter.Port(), 0);
		// A time-out well past the hold: only the presenter ends the check.
		Source source(URLFor(presenter.Port()), nullptr, 60);
		ASSERT_TRUE(presenter.WaitForRequest());
		EXPECT_FALSE(presenter.Answered()) << "the constructor waited for the answer";
		EXPECT_EQ(source.renderer->GetDataFlowState(), 2);
		if (c.wake) {
			source.renderer->Wake();
			EXPECT_EQ(source.renderer->PollCount(), 0);
		}
		presenter.Let(c.release);
		if (c.wake)
			EXPECT_TRUE(roTestFlowWatch::WaitUntil([&] { return source.renderer->PollCount() >= 1; }, 10s));
		else
			EXPECT_TRUE(source.watch.WaitFor(c.stateAfter, 10s));
		EXPECT_EQ(source.renderer->GetDataFlowState(), c.stateAfter);
	}
}

TEST(roRPCMoldTest, OneRendererPerURLWithoutRegardToCase)
{
	roXIFactoryMold* mold = roRPCMold_Get();
	zList<roRenderer*> renderers;
	zRecord first;
	first.SetCString("type", "rpc");
	first.SetCString("url", "http://127.0.0.1:1/RPC2");
	zRecord second;
	second.SetCString("type", "rpc");
	second.SetCString("url", "HTTP://127.0.0.1:1/rpc2");
	zRecord other;
	other.SetCString("type", "file");
	other.SetCString("url", "http://127.0.0.1:1/RPC2");
	bool handled = false;
	EXPECT_EQ(mold->CreateRenderer(&other, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), -1);
	EXPECT_FALSE(handled);
	zRecord info;
	ASSERT_EQ(mold->CreateRenderer(&first, &renderers, nullptr, nullptr, nullptr, &handled, &info), 0);
	EXPECT_TRUE(handled);
	EXPECT_EQ(info.AsInt32('mvid', 0), 1);
	ASSERT_EQ(mold->CreateRenderer(&second, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), 0);
	ASSERT_EQ(renderers.Count(), 2u);
	EXPECT_EQ(renderers.ItemAt(0), renderers.ItemAt(1));
	EXPECT_EQ(renderers.ItemAt(0)->Type(), kroRPCRendererType);

	mold->BeginDescribe();
	zRecord description;
	ASSERT_EQ(mold->Describe(&description), 0);
	EXPECT_STREQ(description.AsCString("url", ""), "http://127.0.0.1:1/RPC2");
	EXPECT_EQ(mold->Describe(&description), -1);
	mold->EndDescribe();

	renderers.ItemAt(0)->Release();
	renderers.ItemAt(1)->Release();
	// Gone from the mold with its last release: the next record makes anew.
	mold->BeginDescribe();
	EXPECT_EQ(mold->Describe(&description), -1);
	mold->Release();
}

}  // namespace
