#include "roVeilRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "clFontManager.h"
#include "clTovar.h"
#include "moMediaKeys.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roMold.h"
#include "roSourceTestSupport.h"
#include "roTestFormats.h"
#include "roTheater.h"
#include "xRef.h"
#include "zList.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr int32_t kVeilRendererWidth = 200;
constexpr int32_t kVeilRendererHeight = 40;

// A title: a half-transparent band with a line of text over it; the text
// scrolls when dynamic, 100 time units a second, starting over every
// 1,000 units.
zRecord* title(const zColor& band, bool dynamic = false)
{
	auto* graphic = new zRecord("veil_graphic");
	graphic->SetInt32(kTovarWidth, kVeilRendererWidth);
	graphic->SetInt32(kTovarHeight, kVeilRendererHeight);
	auto* box = new zRecord("color");
	box->SetColor(kVarColor, band);
	box->SetRect(kTovarRect, zRect(0, 10, kVeilRendererWidth - 1, 29));
	graphic->AddChild(box);
	auto* text = new zRecord("text");
	text->SetRect(kTovarRect, zRect(0, 0, kVeilRendererWidth - 1, kVeilRendererHeight - 1));
	text->SetCString(kTovarText, "Evening news");
	text->SetCString(kTovarFontFamily, "DejaVu Sans");
	text->SetInt32(kTovarFontSize, 22);
	if (dynamic) {
		text->SetCString("layer", "dynamic");
		text->SetInt64(kTovarTimescale, 100);
		text->SetInt64(kTovarDuration, 1000);
	}
	graphic->AddChild(text);
	return graphic;
}

class roVeilRendererTest : public testing::Test {
protected:
	// A title source as the theater holds it, and the event the title
	// renderer follows.
	xRef<roVeilRenderer> Make(zRecord* graphic)
	{
		zRecord source;
		source.SetCString(kMoType, "veil");
		source.AddChild(graphic);
		return xRef<roVeilRenderer>(new roVeilRenderer(&source, nullptr, &fFonts));
	}

	// One pass; whether the frame was drawn (its first pixel was marked).
	bool Pass(roVeilRenderer* renderer, roTestSourceFrame& frame, int64_t time, zRecord* event = nullptr)
	{
		frame.ref.eventRecord = event;
		uint8_t* pixels = frame.Pixels();
		const size_t bytes = size_t(frame.RowBytes()) * size_t(frame.ref.frame->AsInt32(kMoHeight, 0));
		memset(pixels, 0x5A, bytes);
		roRenderContext pass = roTestPass(time);
		EXPECT_EQ(renderer->render_locked(&frame.ref, 1, &pass), 0);
		return std::count(pixels, pixels + bytes, 0x5A) != std::ptrdiff_t(bytes);
	}

	clFontManager fFonts;
};

TEST_F(roVeilRendererTest, RedrawsOnlyWhatChanged)
{
	xRef<roVeilRenderer> renderer = Make(title(zColor(200, 40, 40, 128)));
	moMediaRecord format;
	renderer->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), kVeilRendererWidth);
	EXPECT_EQ(format.AsInt32(kMoHeight, 0), kVeilRendererHeight);
	EXPECT_EQ(format.AsUInt32(kMoColourSpace, 0), uint32_t('rgba'));

	zRecord event;
	event.SetInt32('time', 1);
	event.AddChild(title(zColor(200, 40, 40, 128)));
	roTestSourceFrame frame(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'rgba'));
	EXPECT_TRUE(Pass(renderer.Get(), frame, 0, &event));
	EXPECT_FALSE(Pass(renderer.Get(), frame, 0, &event));
	EXPECT_TRUE(Pass(renderer.Get(), frame, 1, &event));  // a new time may scroll a layer

	// An edit that leaves the description as it was draws nothing again.
	event.SetInt32('time', 2);
	EXPECT_FALSE(Pass(renderer.Get(), frame, 1, &event));

	// A new description is drawn at the next pass.
	delete event.RemoveChild(0);
	event.AddChild(title(zColor(40, 40, 200, 255)));
	event.SetInt32('time', 3);
	EXPECT_TRUE(Pass(renderer.Get(), frame, 1, &event));
	EXPECT_EQ(frame.At(0, 15)[0], 200);  // blue, in the band's first row
	EXPECT_EQ(frame.At(0, 15)[3], 255);

	// So is one given through the settings; the same one is not.
	std::unique_ptr<zRecord> same(title(zColor(40, 40, 200, 255)));
	EXPECT_EQ(renderer->SetDescription(same.get()), 1);
	EXPECT_FALSE(renderer->IsDirty());
	std::unique_ptr<zRecord> green(title(zColor(40, 200, 40, 255)));
	EXPECT_EQ(renderer->SetDescription(green.get()), 1);
	EXPECT_TRUE(renderer->IsDirty());
	EXPECT_TRUE(Pass(renderer.Get(), frame, 1, &event));
	EXPECT_EQ(frame.At(0, 15)[1], 200);
}

TEST_F(roVeilRendererTest, FrameOfAnotherSizeStaysUndrawnAndDirty)
{
	xRef<roVeilRenderer> renderer = Make(title(zColor(200, 40, 40, 128)));
	roTestSourceFrame small(renderer.Get(), video_format(kVeilRendererWidth / 2, kVeilRendererHeight, kVeilRendererWidth * 2, 'rgba'));
	EXPECT_FALSE(Pass(renderer.Get(), small, 0));
	EXPECT_TRUE(renderer->IsDirty());
	EXPECT_FALSE(Pass(renderer.Get(), small, 0));
	roTestSourceFrame right(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4 + 64, 'rgba'));
	EXPECT_TRUE(Pass(renderer.Get(), right, 0));
	EXPECT_FALSE(renderer->IsDirty());
}

// Straight alpha, composed over a colour layer as the scene does ('rgba'),
// against premultiplied alpha composed as such ('RGBA'): both give the
// same picture, the translucent edges included.
TEST_F(roVeilRendererTest, TranslucentEdgesComposeAlikeInBothAlphaForms)
{
	xRef<roVeilRenderer> renderer = Make(title(zColor(230, 120, 30, 128)));
	roTestSourceFrame straight(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'rgba'));
	roTestSourceFrame multiplied(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'RGBA'));
	ASSERT_TRUE(Pass(renderer.Get(), straight, 0));
	ASSERT_TRUE(Pass(renderer.Get(), multiplied, 0));
	const double layer[3] = {30, 200, 90};  // B, G, R
	int32_t translucent = 0;
	int32_t worst = 0;
	for (int32_t y = 0; y < kVeilRendererHeight; y++) {
		for (int32_t x = 0; x < kVeilRendererWidth; x++) {
			const uint8_t* s = straight.At(x, y);
			const uint8_t* p = multiplied.At(x, y);
			ASSERT_EQ(s[3], p[3]);
			const double alpha = s[3] / 255.0;
			translucent += s[3] > 0 && s[3] < 255;
			for (int32_t c = 0; c < 3; c++) {
				const double overStraight = s[c] * alpha + layer[c] * (1 - alpha);
				const double overMultiplied = p[c] + layer[c] * (1 - alpha);
				worst = std::max(worst, int32_t(std::lround(std::fabs(overStraight - overMultiplied))));
			}
		}
	}
	EXPECT_GT(translucent, 1000);
	EXPECT_LE(worst, 1);
}

// Dynamic layers get the whole 64-bit media time: past 2^32 units the text
// stands where the time modulo its period puts it.
TEST_F(roVeilRendererTest, DynamicLayersGetTheWholeMediaTime)
{
	xRef<roVeilRenderer> renderer = Make(title(zColor(0, 0, 0, 0), true));
	roTestSourceFrame frame(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'rgba'));
	auto picture_at = [&](int64_t time) {
		EXPECT_TRUE(Pass(renderer.Get(), frame, time));
		const uint8_t* pixels = frame.Pixels();
		return std::vector<uint8_t>(pixels, pixels + kVeilRendererWidth * 4 * kVeilRendererHeight);
	};
	const int64_t late = (int64_t(1) << 32) + 5;
	const std::vector<uint8_t> atLate = picture_at(late);
	EXPECT_EQ(atLate, picture_at(late % 1000));
	EXPECT_NE(atLate, picture_at(5));
}

// The engine hands a source media times in the source's timescale, none
// without one: a scrolling title runs on its own clock, a static one
// stands at 0.
TEST_F(roVeilRendererTest, AScrollingTitleRunsOnItsOwnClock)
{
	xRef<roVeilRenderer> still = Make(title(zColor(0, 0, 0, 0)));
	EXPECT_EQ(still->Timescale(), 0);
	EXPECT_EQ(still->Duration(), 0);
	xRef<roVeilRenderer> ticker = Make(title(zColor(0, 0, 0, 0), true));
	ASSERT_EQ(ticker->Timescale(), 100);
	ASSERT_EQ(ticker->Duration(), 1000);

	// Taken at 0 and looping over its period of 10 s.
	constexpr int64_t kSecond = 1000000;
	zRecord item;
	item.SetInt64(kRoFieldActionTime, 0);
	item.SetInt64(kRoFieldActionDuration, 10 * kSecond);
	const struct {
		int64_t programTime;
		int64_t mediaTime;
	} kTimes[] = { { kSecond / 2, 50 }, { 3 * kSecond, 300 }, { 12 * kSecond, 200 } };
	for (const auto& t : kTimes) {
		int64_t media = -1;
		roTheater::EventTimeAt(t.programTime, &item, roTheater::kActionLoop, kSecond, ticker->Timescale(),
			ticker->Duration(), &media, nullptr);
		EXPECT_EQ(media, t.mediaTime) << t.programTime;
	}
}

TEST_F(roVeilRendererTest, AcquireCopiesTheTitle)
{
	xRef<roVeilRenderer> empty = Make(new zRecord("not_a_title"));
	EXPECT_EQ(empty->Acquire(), nullptr);
	zRecord none;
	EXPECT_EQ(empty->Describe(&none, 0), 0);

	xRef<roVeilRenderer> renderer = Make(title(zColor(200, 40, 40, 255)));
	xRef<roRenderer> copy(renderer->Acquire());
	ASSERT_TRUE(copy);
	EXPECT_NE(copy.Get(), renderer.Get());
	zRecord children;
	EXPECT_EQ(copy->Describe(&children, 1), 1);
	EXPECT_EQ(children.ChildCount(), 2);
	roTestSourceFrame frame(copy.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'rgba'));
	EXPECT_TRUE(Pass(static_cast<roVeilRenderer*>(copy.Get()), frame, 0));
	EXPECT_EQ(frame.At(0, 15)[2], 200);
}

TEST_F(roVeilRendererTest, MoldClaimsTitlesOnly)
{
	zString folder(".");
	zList<const zString*> folders;
	folders.Append(&folder);
	xRef<roXIFactoryMold> mold(roVeilMold_New(folders, &fFonts));
	struct Case {
		const char* type;
		bool claimed;
	};
	const Case kCases[] = {
		{"veil", true}, {"veil_template", true}, {"veil_templateX", false}, {"Veil", false}, {nullptr, false},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.type != nullptr ? c.type : "none");
		zRecord source;
		if (c.type != nullptr)
			source.SetCString(kMoType, c.type);
		source.AddChild(title(zColor(1, 2, 3, 255)));
		zList<roRenderer*> renderers;
		bool handled = false;
		EXPECT_EQ(mold->CreateRenderer(&source, &renderers, nullptr, nullptr, nullptr, &handled, nullptr),
			c.claimed ? 0 : -1);
		EXPECT_EQ(handled, c.claimed);
		ASSERT_EQ(renderers.Count(), c.claimed ? 1u : 0u);
		if (c.claimed) {
			EXPECT_EQ(renderers.ItemAt(0)->Type(), roVeilRenderer::kType);
			renderers.ItemAt(0)->Release();
		}
	}
	mold->BeginDescribe();
	zRecord description;
	EXPECT_EQ(mold->Describe(&description), 0);
	EXPECT_STREQ(description.AsCString("name", ""), "veil renderer");
	EXPECT_STREQ(description.AsCString(kMoType, ""), "veil");
	EXPECT_EQ(mold->Describe(&description), -1);
	mold->EndDescribe();
}

}  // namespace

namespace {

// The editing thread gives new descriptions while the render thread
// draws: each pass sees one whole description and format.
TEST_F(roVeilRendererTest, SettingsWhileDrawing)
{
	xRef<roVeilRenderer> renderer = Make(title(zColor(200, 40, 40, 255)));
	std::unique_ptr<zRecord> red(title(zColor(200, 40, 40, 255)));
	std::unique_ptr<zRecord> blue(title(zColor(40, 40, 200, 255)));
	roTestSourceFrame frame(renderer.Get(), video_format(kVeilRendererWidth, kVeilRendererHeight, kVeilRendererWidth * 4, 'rgba'));
	std::atomic<bool> done{false};
	std::thread editor([&] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		for (int32_t i = 0; !done.load() && std::chrono::steady_clock::now() < deadline; i++)
			renderer->SetDescription(i % 2 == 0 ? blue.get() : red.get());
	});
	for (int32_t pass = 0; pass < 200; pass++) {
		roRenderContext context = roTestPass(pass % 3);
		ASSERT_EQ(renderer->render_locked(&frame.ref, 1, &context), 0);
		const uint8_t* band = frame.At(0, 15);
		EXPECT_TRUE((band[0] == 200 && band[2] == 40) || (band[0] == 40 && band[2] == 200));
	}
	done.store(true);
	editor.join();
}

}  // namespace
