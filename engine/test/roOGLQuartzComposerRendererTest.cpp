/*
 * Exercises a renderer that draws compositions through a pluggable player, and the mold that
 * creates it, with neither a real player nor OpenGL drawing. A fake loader and its players write
 * into a log on the test's stack, and a fake frame counts how often it is begun and ended as a
 * render target. The first test follows a prototype from creation through the hand-over of a
 * buffer group to an acquired renderer that draws. The second asks the mold directly, then through
 * a registry with the system's own loader, whose refusal is read from the captured trace.
 */
#include "roOGLQuartzComposerRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roMoldRegistry.h"
#include "roOGLInterfaces.h"
#include "roTestMolds.h"
#include "xRef.h"
#include "zList.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

// What the fake players of one test drew and loaded.
struct PlayerLog {
	std::vector<double> drawn;  // seconds
	std::vector<std::string> loaded;
	// Read at each load, so a test can switch it on after earlier loads have succeeded. The path
	// is logged before the refusal.
	bool refuse = false;
};

// Keeps a plain pointer to the log, so the log has to outlive the renderer that owns the player.
// The tests declare the log first, which makes it the last to be destroyed.
class FakePlayer : public roCompositionPlayer {
public:
	explicit FakePlayer(PlayerLog* log) : fLog(log) {}
	int32_t RenderAtTime(double seconds) override
	{
		fLog->drawn.push_back(seconds);
		return 0;
	}

private:
	PlayerLog* fLog;
};

// The loader is called long after this function has returned, so it captures the log pointer by
// value. A refusal fills in the reason and leaves the player pointer untouched.
roCompositionLoader fake_loader(PlayerLog* log)
{
	return [log](const std::string& path, std::unique_ptr<roCompositionPlayer>* out, std::string* reason) {
		log->loaded.push_back(path);
		if (log->refuse) {
			*reason = "refused";
			return -1;
		}
		*out = std::make_unique<FakePlayer>(log);
		return 0;
	};
}

// A frame that is an OpenGL render target, counting what is done to it.
class TargetFrame : public roMediaFrame {
public:
	// The two interface objects are members that point back to the frame, so they live exactly as
	// long as it does.
	TargetFrame() : fTexture(this), fTarget(this) {}

	// Answers for the two interface objects and passes other names to the base class. With
	// isTarget off, a request for the render target goes to the base as well, which is how a test
	// gets a frame that cannot be drawn on.
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIOGLTexture))
			return GetInterface(&fTexture, out);
		if (isTarget && CompareInterfaceName(name, ksoXIRenderTarget))
			return GetInterface(&fTarget, out);
		return roMediaFrame::QueryInterface(name, out);
	}

	bool flipped = false;
	bool isTarget = true;
	int32_t begun = 0;
	int32_t ended = 0;
	// Starts at -1, a value the test does not expect as a mode, so a pass that never began cannot
	// look like one begun with mode 1.
	int32_t beginMode = -1;

private:
	// Reference counting and interface queries go to the frame: a reference taken through this
	// object keeps the whole frame alive, and the other interface can be reached from here.
	struct Texture : public roXIOGLTexture {
		explicit Texture(TargetFrame* frame) : fFrame(frame) {}
		int32_t QueryInterface(const char* name, void** out) override { return fFrame->QueryInterface(name, out); }
		int32_t AddRef() override { return fFrame->AddRef(); }
		int32_t Release() override { return fFrame->Release(); }
		GLuint GetTexture() override { return 0; }
		bool HasTexture() override { return false; }
		GLuint FinishAndGetTexture() override { return 0; }
		EGLConfig GetEGLConfig() override { return nullptr; }
		void SetFlipped() override { fFrame->flipped = true; }
		bool IsFlipped() override { return fFrame->flipped; }
		TargetFrame* fFrame;
	};
	struct Target : public soXIRenderTarget {
		explicit Target(TargetFrame* frame) : fFrame(frame) {}
		int32_t QueryInterface(const char* name, void** out) override { return fFrame->QueryInterface(name, out); }
		int32_t AddRef() override { return fFrame->AddRef(); }
		int32_t Release() override { return fFrame->Release(); }
		// Records the mode and succeeds without touching a context, so the test needs no OpenGL
		// set-up.
		int32_t BeginRendering(int32_t mode) override
		{
			fFrame->begun++;
			fFrame->beginMode = mode;
			return 0;
		}
		void EndRendering() override { fFrame->ended++; }
		bool IsRenderTarget() override { return true; }
		TargetFrame* fFrame;
	};
	Texture fTexture;
	Target fTarget;
};

// Runs the body with the trace redirected into memory and returns what was written, or an empty
// string if the stream cannot be read.
std::string capture_trace(const std::function<void()>& body)
{
	zMemoryStream stream(4096);
	{
		// Lives in a block of its own so that the redirection has ended before the stream is read.
		zTraceToFile redirect(nullptr, &stream);
		body();
	}
	uint8_t* bytes = nullptr;
	int64_t size = 0;
	if (stream.ReadAll(&bytes, &size) < 0)
		return {};
	// Copies the bytes by their size, since nothing here promises a closing zero, and does so
	// before the buffer is given back.
	std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
	stream.FreeReadAll(bytes);
	return text;
}

TEST(roOGLQuartzComposerRenderer, DrawsOncePerMediaTimeInSeconds)
{
	PlayerLog log;
	xRef<roOGLQuartzComposerRenderer> prototype(new roOGLQuartzComposerRenderer("/c/a.qtz", fake_loader(&log)));
	EXPECT_EQ(prototype->Timescale(), 1000000);
	EXPECT_EQ(prototype->Duration(), 120000000);
	EXPECT_EQ(prototype->GetFlags(), 2u);
	zRecord format;
	prototype->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 720);
	EXPECT_EQ(format.AsInt32(kMoHeight, 0), 480);
	EXPECT_EQ(format.AsUInt32(kMoColourSpace, 0), uint32_t('rgba'));

	// No user's renderer before the engine handed over its group.
	EXPECT_EQ(prototype->Acquire(), nullptr);
	// Without a group, Acquire gives up before it asks the loader.
	EXPECT_TRUE(log.loaded.empty());
	xRef<roBufferGroup> group(new roBufferGroup);
	EXPECT_EQ(prototype->SetBufferGroup(group.Get()), 0);
	xRef<roRenderer> renderer(prototype->Acquire());
	ASSERT_TRUE(renderer);
	EXPECT_NE(renderer.Get(), prototype.Get());
	EXPECT_EQ(log.loaded, std::vector<std::string>{"/c/a.qtz"});

	xRef<TargetFrame> frame(new TargetFrame);
	frame->SetOwnerKey(renderer->GetID());
	roFrameRef output;
	output.frame = frame.Get();
	roRenderContext pass;
	// Media time counts in the timescale of 1000000 checked above: 2500000 / 1000000 gives the
	// player 2.5 seconds.
	pass.mediaTime = 2500000;
	EXPECT_EQ(renderer->Render(nullptr, 0, &output, 1, &pass), 0);
	// The same media time again succeeds without drawing: the log keeps its single entry and the
	// frame is begun and ended once.
	EXPECT_EQ(renderer->Render(nullptr, 0, &output, 1, &pass), 0);
	EXPECT_EQ(log.drawn, std::vector<double>{2.5});
	EXPECT_TRUE(frame->flipped);
	EXPECT_EQ(frame->begun, 1);
	EXPECT_EQ(frame->ended, 1);
	EXPECT_EQ(frame->beginMode, 1);
	pass.mediaTime = 40000;
	EXPECT_EQ(renderer->Render(nullptr, 0, &output, 1, &pass), 0);
	// An exact comparison works here, as 40000 / 1000000 rounds to the same double as the literal
	// 0.04.
	EXPECT_EQ(log.drawn.back(), 0.04);

	// Without a render target, a frame, or a player nothing is drawn.
	xRef<TargetFrame> plain(new TargetFrame);
	plain->isTarget = false;
	roFrameRef plainOutput;
	plainOutput.frame = plain.Get();
	EXPECT_EQ(renderer->Render(nullptr, 0, &plainOutput, 1, &pass), -1);
	roFrameRef none;
	EXPECT_EQ(renderer->Render(nullptr, 0, &none, 1, &pass), -1);
	EXPECT_EQ(prototype->Render(nullptr, 0, &output, 1, &pass), -1);
	// Still the entries for 2.5 and 0.04: the three refused passes added none.
	EXPECT_EQ(log.drawn.size(), 2u);

	// The group is set by now, so the null result comes from the loader's refusal alone.
	log.refuse = true;
	EXPECT_EQ(prototype->Acquire(), nullptr);
}

TEST(roOGLQuartzComposerRenderer, MoldClaimsCompositionsAndThisSystemRefusesThem)
{
	PlayerLog log;
	xRef<roXIFactoryMold> fake(roOGLQuartzComposerMold_New(fake_loader(&log)));
	xRef<roBufferGroup> group(new roBufferGroup);
	struct Case {
		const char* type;
		const char* url;
		bool withGroup;
		int32_t result;
		bool handled;
	};
	// Type and extension are matched with their case, so "File" and ".QTZ" are turned down, and
	// "/c/qtz" shows that the dot counts. A matching source without a group gets an error of its
	// own and stays unhandled.
	const Case kCases[] = {
		{"file", "/c/a.qtz", true, 0, true},
		{"file", "/c/a.qtz", false, roOGLQuartzComposerRenderer::kErrNoBufferGroup, false},
		{"file", "/c/a.QTZ", true, -1, false},
		{"file", "/c/qtz", true, -1, false},
		{"File", "/c/a.qtz", true, -1, false},
		{nullptr, "/c/a.qtz", true, -1, false},
		{"file", nullptr, true, -1, false},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string(c.type != nullptr ? c.type : "none") + " " + (c.url != nullptr ? c.url : "none"));
		zRecord source;
		if (c.type != nullptr)
			source.SetCString(kMoType, c.type);
		if (c.url != nullptr)
			source.SetCString("url", c.url);
		zList<roRenderer*> renderers;
		zRecord info;
		bool handled = false;
		EXPECT_EQ(fake->CreateRenderer(&source, &renderers, c.withGroup ? group.Get() : nullptr, nullptr, nullptr,
					  &handled, &info),
			c.result);
		EXPECT_EQ(handled, c.handled);
		// Stops the test on a wrong count, so that ItemAt(0) below is not used on an empty list.
		ASSERT_EQ(renderers.Count(), c.result == 0 ? 1u : 0u);
		if (c.result == 0) {
			EXPECT_EQ(info.AsInt32(kMoVideoTracks, 0), 1);
			// The listed renderer is a prototype: it has no player of its own.
			roFrameRef output;
			roRenderContext pass;
			EXPECT_EQ(renderers.ItemAt(0)->Render(nullptr, 0, &output, 1, &pass), -1);
			// Drops the reference that came with the listed renderer.
			renderers.ItemAt(0)->Release();
		}
	}

	// On this system the composition is claimed, refused and traced, and no
	// later mold is asked to read it as a movie.
	roMoldRegistry registry;
	registry.AddMold(roOGLQuartzComposerMold_New(roCompositionPlayer_Load));
	auto* movies = new roFakeMold("movie file", "file");
	// A second reference for the test itself, so that the mold can still be questioned after the
	// registry has been given the first. It is released further down.
	movies->AddRef();
	registry.AddMold(movies);
	zRecord source;
	source.SetCString(kMoType, "file");
	source.SetCString("url", "/c/b.qtz");
	zList<roRenderer*> renderers;
	int32_t result = 0;
	const std::string trace = capture_trace([&] {
		result = registry.CreateRenderer(&source, &renderers, group.Get(), nullptr, nullptr, nullptr);
	});
	EXPECT_EQ(result, -1);
	EXPECT_EQ(renderers.Count(), 0u);
	EXPECT_EQ(movies->Asked(), 0);
	EXPECT_NE(trace.find("roOGLQuartzComposerRenderer::InitResources(): Caught /c/b.qtz: "
						 "compositions cannot be played on this system"),
		std::string::npos)
		<< trace;
	movies->Release();

	fake->BeginDescribe();
	zRecord description;
	EXPECT_EQ(fake->Describe(&description), 0);
	EXPECT_STREQ(description.AsCString("name", ""), "quartz composer renderer");
	EXPECT_STREQ(description.AsCString(kMoType, ""), "file");
	// One BeginDescribe yields one description; the next call returns -1 to end the listing.
	EXPECT_EQ(fake->Describe(&description), -1);
	fake->EndDescribe();
}

}  // namespace
