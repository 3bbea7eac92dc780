// Frames per second of drawing one 1280x720 lower-third title into a
// frame buffer, as the application's title renderer does once per program
// frame: the buffer is cleared, then the panel, accent bar, logo, name and
// role (with shadows) are drawn; the second case adds a scrolling crawl.
// Items per second are frames per second on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "clFontManager.h"
#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeil.h"
#include "clVeilRecord.h"
#include "zBoot.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

void boot()
{
	// The static's initialiser runs once per process, so both benchmarks, and every rerun the
	// library makes to settle its iteration count, share one start-up.
	static const bool booted = [] {
		// Set before start-up because fontconfig reads this variable when it loads its
		// configuration; the final 1 replaces a value already in the environment, so the fonts
		// don't depend on the machine's setup.
		setenv("FONTCONFIG_FILE", zTestPath("TOVAR_TEST_DATA_DIR", "fonts.conf").c_str(), 1);
		zBoot::Depends(clTovar::kModuleKey, clTovar::boot_Module);
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

// Makes a heap record that the callers fill in and hand to the root with AddChild; nothing here
// deletes it.
zRecord* element(const char* tag, const zRect& rect)
{
	zRecord* e = new zRecord(tag);
	e->SetRect(kTovarRect, rect);
	return e;
}

zRecord* text(const zRect& rect, const char* string, int32_t size, const char* style)
{
	zRecord* e = element("text", rect);
	e->SetCString(kTovarText, string);
	e->SetCString(kTovarFontFamily, "DejaVu Sans");
	e->SetCString(kTovarFontStyle, style);
	e->SetInt32(kTovarFontSize, size);
	e->SetColor(kVarColor, zColor(255, 255, 255, 255));
	e->SetInt32(kTovarShadow, 1);
	return e;
}

zRecord lower_third(bool crawl)
{
	zRecord root("veil");
	root.SetInt32(kTovarWidth, kWidth);
	root.SetInt32(kTovarHeight, kHeight);
	// Edges are inclusive: 540 to 679 is 140 rows, and the right edge is kWidth - 1.
	zRecord* panel = element("color", zRect(0, 540, kWidth - 1, 679));
	panel->SetColor(kVarColor, zColor(30, 40, 80, 230));
	panel->SetBool(kTovarShadow, true);
	root.AddChild(panel);
	zRecord* accent = element("color", zRect(0, 540, 15, 679));
	accent->SetColor(kVarColor, zColor(224, 160, 0, 255));
	root.AddChild(accent);
	// Counted from the bottom of 720 rows, 50 to 169 is 550 to 669 from the top, which leaves 10
	// rows of the panel above and below the logo.
	zRecord* logo = element("image", zRect(1120, 50, 1239, 169));  // from the bottom
	logo->SetCString(kTovarURL, "logo.png");
	root.AddChild(logo);
	root.AddChild(text(zRect(48, 548, 1080, 618), "Ada Lovelace", 48, "b"));
	root.AddChild(text(zRect(48, 620, 1080, 672), "Analyst, Engine Project", 30, ""));
	if (crawl) {
		// The box starts at x = 1280, one pixel past the frame's right edge.
		zRecord* ticker = text(zRect(kWidth, 684, kWidth * 4, 715),
			"Markets close higher, rain expected tonight, the bridge reopens on Monday", 24, "");
		ticker->SetCString("layer", "dynamic");
		// 1280 * 3 = 3840; draw_frames adds 4 to the time per frame, so the duration is reached
		// after 960 frames.
		ticker->SetInt64(kTovarDuration, kWidth * 3);
		root.AddChild(ticker);
	}
	return root;
}

void draw_frames(benchmark::State& state, bool crawl)
{
	boot();
	clFontManager fonts;
	clPathPictureProvider provider(zTestPath("TOVAR_TEST_DATA_DIR", "titles").c_str());
	// Built once outside the timed loop, so making the record and the veil is not part of a
	// frame's cost.
	clVeil veil(fonts, lower_third(crawl));
	std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
	const zColor clear(0, 0, 0, 0);
	int64_t time = 0;
	for (auto _ : state) {
		if (veil.BuildToBuffer(frame.data(), zRect(0, 0, kWidth - 1, kHeight - 1), kWidth * 4,
				provider, kVeilLayerStatic | kVeilLayerDynamic, time, &clear) != 0) {
			state.SkipWithError("the title did not draw");
			// SkipWithError doesn't leave a range-for loop by itself, hence the break.
			break;
		}
		benchmark::DoNotOptimize(frame.data());
		time += 4;
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_LowerThird(benchmark::State& state)
{
	draw_frames(state, false);
}

void BM_LowerThirdWithCrawl(benchmark::State& state)
{
	draw_frames(state, true);
}

BENCHMARK(BM_LowerThird)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowerThirdWithCrawl)->Unit(benchmark::kMillisecond);

}  // namespace
