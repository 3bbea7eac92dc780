/*
 * Runs the RPC renderer against a real X server and presenter process and checks that changes on
 * the screen reach its frames. The fixture starts the server, paints it grey and then starts the
 * presenter, whose port the test puts into the renderer's URL. The test paints or moves the
 * pointer, then samples frames until the change shows, and finally replaces the presenter to see
 * the renderer recover.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roRPCRenderer.h"
#include "roRPCTestSupport.h"
#include "zTestPaths.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kRPCPresenterWidth = 320;
constexpr int32_t kRPCPresenterHeight = 240;

class RGBGroup : public roBufferGroup {
public:
	roMediaFrame* NewFrame(const zRecord& format, int32_t count, int32_t requestKey) override
	{
		// Refusing this format makes the renderer do without it; Shown() reads four bytes per
		// pixel, which '2vuy' does not have.
		if (format.AsUInt32(kMoColourSpace, 0) == '2vuy')
			return nullptr;
		return roBufferGroup::NewFrame(format, count, requestKey);
	}
};

bool RunCommand(const std::string& command)
{
	// A command that hangs is ended after ten seconds and counts as failed. It runs under timeout,
	// so variables have to be set through env, as the xdotool call does.
	return std::system(("timeout 10 " + command + " >/dev/null 2>&1").c_str()) == 0;
}

bool Close(uint32_t a, uint32_t b, int tolerance)
{
	for (int shift = 0; shift < 24; shift += 8) {
		if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance)
			return false;
	}
	return true;
}

// An X server of its own with the headless presenter serving it, and a
// presenter source polling that presenter on loopback.
class roRPCPresenterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// With -displayfd 1 the server writes its display number to standard output, so Port() is
		// a display number here and 0 is valid. -noreset keeps the painted screen when the last
		// client leaves, as happens after each Paint().
		fX = std::make_unique<roTestPeerProcess>("exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 " +
			std::to_string(kRPCPresenterWidth) + "x" + std::to_string(kRPCPresenterHeight) + "x24");
		ASSERT_GE(fX->Port(), 0) << "no X server";
		fDisplay = ":" + std::to_string(fX->Port());
		ASSERT_TRUE(Paint(0, 0, kRPCPresenterWidth, kRPCPresenterHeight, 0x808080));
		StartPresenter(0, 11);
		ASSERT_GT(fPort, 0);
	}
	void TearDown() override
	{
		// Runs even when SetUp() failed, so the renderer may be null. It goes before the group and
		// the presenter it uses, and the presenter before its X server.
		if (fRenderer != nullptr)
			fRenderer->Release();
		fGroup->Release();
		fPresenter.reset();
		fX.reset();
	}
	void StartPresenter(int port, int instance)
	{
		fPresenter = std::make_unique<roTestPeerProcess>(std::string("exec \"") + zTestPath("Z_ARDWYN_HEADLESS") + "\" " +
			fDisplay + " " + std::to_string(port) + " " + std::to_string(instance));
		fPort = fPresenter->Port();
	}
	bool Paint(int x, int y, int w, int h, uint32_t colour)
	{
		char args[96];
		snprintf(args, sizeof args, " %d %d %d %d 0x%06x", x, y, w, h, colour);
		return RunCommand("python3 \"" + zTestPath("Z_TEST_DATA_DIR", "rpc/xpaint.py") + "\" " + fDisplay + args);
	}
	// The colour (0xRRGGBB) of the frame the engine would draw now; ~0u
	// while no screen frame is there.
	uint32_t Shown(int32_t x, int32_t y)
	{
		moMediaRecord format;
		fRenderer->GetFormat(&format, 0);
		roFrameRef ref;
		if (format.AsInt32(kMoWidth, 0) != kRPCPresenterWidth ||
			fRenderer->GetFrame(fGroup, &format, 1, 0, 0, &ref) != 0 || ref.frame == nullptr)
			return ~0u;
		const auto* pixels = static_cast<const uint8_t*>(ref.frame->LockPixelsForRead());
		const int32_t rowBytes = ref.frame->AsInt32(kMoBytesPerRow, 0);
		uint32_t value;
		memcpy(&value, pixels + y * rowBytes + x * 4, 4);
		ref.frame->UnlockPixelsForRead();
		fRenderer->RenderSource(&ref, 1, nullptr);
		return value & 0xFFFFFF;
	}
	// While no frame is there, Shown() gives ~0u, which Close() reads as white. The brightest
	// colour awaited, 0xF0F0F0, is 15 away per channel, beyond the tolerance of 12, so a missing
	// frame never matches.
	bool WaitForColour(int32_t x, int32_t y, uint32_t colour)
	{
		return roTestFlowWatch::WaitUntil([&] { return Close(Shown(x, y), colour, 12); }, 10s);
	}

	std::unique_ptr<roTestPeerProcess> fX;
	std::unique_ptr<roTestPeerProcess> fPresenter;
	std::string fDisplay;
	int fPort = 0;
	RGBGroup* fGroup = new RGBGroup;
	roRPCRenderer* fRenderer = nullptr;
	roTestFlowWatch fWatch;
};

TEST_F(roRPCPresenterTest, FollowsTheScreenAndTheCursorAcrossARestart)
{
	roRPCRenderer::Options options;
	options.url = "http://127.0.0.1:" + std::to_string(fPort) + "/RPC2";
	options.timeoutSeconds = 2;
	roRPCPlaceholder placeholder;
	placeholder.width = placeholder.height = 2;
	placeholder.bytesPerRow = 8;
	placeholder.pixels.ResizeTo(16, 0);
	memset(placeholder.pixels.Data(), 0x40, 16);
	fRenderer = new roRPCRenderer(options, fGroup, &placeholder, nullptr);
	fRenderer->AddListener(new roTestFlowWatch::Listener(&fWatch));
	// The states awaited in this test are 1 before Wake(), 0 once screen frames arrive and 2 after
	// the presenter has stopped.
	EXPECT_TRUE(fWatch.WaitFor(1, 10s));
	fRenderer->Wake();
	moMediaRecord format;
	fRenderer->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 2);  // the placeholder first
	ASSERT_TRUE(fWatch.WaitFor(0, 10s));
	ASSERT_TRUE(WaitForColour(300, 10, 0x808080));

	// Regions that change one after another, each followed in turn.
	const struct {
		int x, y, w, h;
		uint32_t colour;
	} steps[] = {
		{ 16, 16, 64, 48, 0xD02020 },
		{ 16, 16, 64, 48, 0x20C040 },
		{ 200, 120, 80, 80, 0x2040E0 },
		{ 0, 200, 320, 40, 0xF0F0F0 },
	};
	for (const auto& step : steps) {
		ASSERT_TRUE(Paint(step.x, step.y, step.w, step.h, step.colour));
		EXPECT_TRUE(WaitForColour(step.x + step.w / 2, step.y + step.h / 2, step.colour)) << std::hex << step.colour;
	}

	// The pointer where xdotool puts it: the cursor covers grey near it.
	ASSERT_TRUE(RunCommand("env DISPLAY=" + fDisplay + " xdotool mousemove 120 100"));
	// None of the painted blocks reaches this 24 x 24 area around (120, 100), so a pixel far from
	// grey must be the cursor. Missing frames are skipped, as ~0u would differ from grey too.
	auto cursorShown = [&] {
		for (int32_t y = 92; y < 116; y++) {
			for (int32_t x = 112; x < 136; x++) {
				const uint32_t c = Shown(x, y);
				if (c != ~0u && !Close(c, 0x808080, 40))
					return true;
			}
		}
		return false;
	};
	EXPECT_TRUE(roTestFlowWatch::WaitUntil(cursorShown, 10s));
	const int64_t fetches = fRenderer->CursorFetches();
	EXPECT_GE(fetches, 1);

	// The presenter stops: calls fail, and are tried again once a second.
	fPresenter.reset();
	ASSERT_TRUE(fWatch.WaitFor(2, 10s));
	const int64_t polls = fRenderer->PollCount();
	// It comes back on the same port as another instance: the cursor is
	// fetched again.
	StartPresenter(fPort, 12);
	ASSERT_GT(fPort, 0);
	ASSERT_TRUE(fWatch.WaitFor(0, 10s));
	// At one try a second, a wait of up to ten seconds makes about ten polls; a renderer retrying
	// without pause would exceed 12.
	EXPECT_LE(fRenderer->PollCount() - polls, 12);
	ASSERT_TRUE(Paint(16, 16, 64, 48, 0x102030));
	EXPECT_TRUE(WaitForColour(48, 40, 0x102030));
	EXPECT_TRUE(roTestFlowWatch::WaitUntil([&] { return fRenderer->CursorFetches() > fetches; }, 10s));
}

}  // namespace
