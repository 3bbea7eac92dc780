#include "clVeil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "clFontManager.h"
#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeilRecord.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// A lower third: background, a logo from the provider, a box and a text.
zRecord lower_third(const char* text)
{
	zRecord root("veil");
	root.SetInt32(kTovarWidth, 320);
	root.SetInt32(kTovarHeight, 60);
	root.SetColor(kVarColor, zColor(20, 20, 60, 255));
	zRecord* logo = new zRecord("image");
	logo->SetCString(kTovarURL, "red16.png");
	logo->SetRect(kTovarRect, zRect(4, 4, 51, 51));
	root.AddChild(logo);
	zRecord* bar = new zRecord("color");
	bar->SetRect(kTovarRect, zRect(60, 40, 315, 55));
	bar->SetColor(kVarColor, zColor(200, 160, 0, 255));
	bar->SetBool(kTovarShadow, true);
	root.AddChild(bar);
	zRecord* line = new zRecord("text");
	line->SetRect(kTovarRect, zRect(60, 4, 315, 36));
	line->SetInt32(kTovarTextID, 1);
	line->SetCString(kTovarText, text);
	line->SetCString(kTovarFontFamily, "DejaVu Sans");
	line->SetInt32(kTovarFontSize, 18);
	line->SetColor(kVarColor, zColor(255, 255, 255, 255));
	line->SetInt32(kTovarShadow, 1);
	root.AddChild(line);
	return root;
}

// Four threads draw two titles through one provider while another thread
// keeps rewriting the first title's text. Every drawing succeeds and
// shows the title whole (its background where nothing else draws).
TEST(clVeil, ThreadsShareProviderWhileTextChanges)
{
	clFontManager fonts;
	clPathPictureProvider provider(zTestPath("Z_TEST_DATA_DIR"));
	clVeil first(fonts, lower_third("First title"));
	clVeil second(fonts, lower_third("Second title"));
	constexpr int kDrawers = 4;
	constexpr int kFrames = 40;
	const uint32_t kBackground = 0xFF14143C;

	std::atomic<int> drawersLeft{kDrawers};
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kDrawers; t++) {
		threads.emplace_back([&, t] {
			std::vector<uint32_t> frame(320 * 60);
			clVeil& veil = t % 2 == 0 ? first : second;
			for (int i = 0; i < kFrames; i++) {
				if (veil.BuildToBuffer(frame.data(), zRect(0, 0, 319, 59), 320 * 4, provider, 3,
						i, nullptr) != 0
					|| frame[319] != kBackground || frame[59 * 320] != kBackground)
					failures++;
			}
			drawersLeft--;
		});
	}
	int edits = 0;
	threads.emplace_back([&] {
		// Runs until every drawer is done: the drawers' frame counts bound it.
		zRecord description;
		while (drawersLeft.load() > 0 || edits == 0) {
			first.GetDescription(description);
			clVeilRecord title(description);
			clVeilRecord::Text text;
			if (title.GetText(text, 1) < 0) {
				failures++;
				break;
			}
			text.SetString(edits % 2 == 0 ? "Changed" : "Changed again, and longer");
			first.SetDescription(description);
			edits++;
		}
	});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_GT(edits, 0);
	EXPECT_EQ(provider.UseCount("red16.png"), 0);
}

}  // namespace
