/*
 * Tests the audio meter by grabbing its widget as an image and checking the colours of single
 * pixels. The fixture registers the view, builds a row of two meters and gives the left one a
 * fixed size, so that rows map directly to levels. The cases cover levels and clamping, the
 * horizontal direction, and ten seconds of updates from two threads.
 */
#include "ewAudioMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <thread>

#include "ewTestWindow.h"

namespace {

const char* kMeters =
	"<eFlow name=\"row\" direction=\"h\">"
	"<eAudioMeter name=\"left\" min_width=\"20\" min_height=\"100\" weight=\"0\"/>"
	"<eAudioMeter name=\"right\" direction=\"h\" weight=\"1\"/>"
	"</eFlow>";

class ewMeters : public ewWindow {
protected:
	void SetUp() override
	{
		fPhoenix.RegisterView("eAudioMeter", &ewAudioMeter::Make);
		Build(kMeters);
		fLeft = Find<ewAudioMeter>("left");
		ASSERT_NE(fLeft, nullptr);
		fLeft->SetFrame(zRect(10, 10, 29, 109));  // 20 x 100, upright
	}
	QImage Pixels()
	{
		// One fixed format without alpha, so pixels compare equal to the opaque colours below.
		return fLeft->Control().GetMacControl()->grab().toImage().convertToFormat(QImage::Format_RGB32);
	}
	ewAudioMeter* fLeft = nullptr;
};

const QColor kEmpty(0x20, 0x20, 0x20);

TEST_F(ewMeters, LevelsPaintFullHalfAndEmptyBarsAndOutOfRangeLevelsAreClamped)
{
	ewAudioMeter_XI* meter = nullptr;
	ASSERT_EQ(fLeft->QueryInterface("ewAudioMeter_XI", reinterpret_cast<void**>(&meter)), 0);
	// The scale runs backwards: 0.0 lights all 100 rows and 1.0 none, so 0.25 lights 75. NaN
	// counts as empty, 2.0 as 1.0 and -1.0 as 0.0.
	const struct {
		double level;
		int32_t litRows;  // from the bottom
	} kCases[] = {
		{0.0, 100}, {0.5, 50}, {1.0, 0}, {NAN, 0}, {2.0, 0}, {-1.0, 100}, {0.25, 75},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.level);
		meter->SetLevel(c.level);
		const QImage image = Pixels();
		ASSERT_EQ(image.size(), QSize(20, 100));
		// Rows on both sides of each boundary: at 0.5 the lit part starts at row 50, so 49 is dark
		// and 51 lit.
		for (int32_t y : {0, 24, 26, 49, 51, 74, 76, 99}) {
			const bool lit = y >= 100 - c.litRows;
			EXPECT_EQ(QColor(image.pixel(10, y)) != kEmpty, lit) << "row " << y;
		}
	}
	// Full: red at the top, yellow below it, green in the rest.
	meter->SetLevel(0.0);
	const QImage full = Pixels();
	EXPECT_EQ(QColor(full.pixel(10, 5)), QColor(0xe0, 0x30, 0x20));
	EXPECT_EQ(QColor(full.pixel(10, 15)), QColor(0xe0, 0xc0, 0x20));
	EXPECT_EQ(QColor(full.pixel(10, 50)), QColor(0x30, 0xc0, 0x40));
	meter->Reset();
	// Reset returns to 1.0, the empty end, so even the bottom row is dark.
	EXPECT_EQ(fLeft->Level(), 1.0);
	EXPECT_EQ(QColor(Pixels().pixel(10, 99)), kEmpty);
	meter->Release();
}

TEST_F(ewMeters, AHorizontalMeterGrowsFromTheLeft)
{
	auto* right = Find<ewAudioMeter>("right");
	// 100 wide and 20 high: half a level lights the left half, so column 10 is lit and 90 dark.
	right->SetFrame(zRect(40, 10, 139, 29));
	right->SetLevel(0.5);
	const QImage image = right->Control().GetMacControl()->grab().toImage();
	EXPECT_NE(QColor(image.pixel(10, 10)), kEmpty);
	EXPECT_EQ(QColor(image.pixel(90, 10)), kEmpty);
}

// A 15 Hz ticker on the main thread, as a window's, while a worker sets
// levels every millisecond: the main thread keeps answering calls posted
// to it, and the last level shows.
TEST_F(ewMeters, ATickerFeedingLevelsForTenSecondsKeepsTheMainThreadResponsive)
{
	std::atomic<bool> stop{false};
	std::atomic<int32_t> levelsSet{0};
	std::thread worker([&] {
		while (!stop.load()) {
			// Cycles through 0.0 to 0.9 in steps of a tenth.
			fLeft->SetLevel(double(levelsSet.load() % 10) / 10.0);
			levelsSet++;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	QTimer ticker;
	int32_t ticks = 0;
	QObject::connect(&ticker, &QTimer::timeout, [&] {
		ticks++;
		fLeft->SetLevel(0.3);
	});
	// Integer division gives 66 ms, about 150 ticks in the ten seconds.
	ticker.start(1000 / 15);
	QElapsedTimer elapsed;
	elapsed.start();
	int64_t answered = 0;
	// Each pass posts a call and waits for it: every one is answered.
	while (elapsed.elapsed() < 10000) {
		bool done = false;
		// A zero timer fires only when the main thread processes events, so done turning true
		// proves that it still does.
		QTimer::singleShot(0, [&done] { done = true; });
		ASSERT_TRUE(eProcessEventsUntil([&] { return done; }));
		answered++;
	}
	stop = true;
	// Joined before the last SetLevel, or the worker could overwrite the 0.5 checked below.
	worker.join();
	ticker.stop();
	EXPECT_GT(ticks, 0);
	// More answers than ticks means that the loop did not merely advance once per tick.
	EXPECT_GT(answered, ticks);
	fLeft->SetLevel(0.5);
	const QImage image = Pixels();
	EXPECT_NE(QColor(image.pixel(10, 75)), kEmpty);
	EXPECT_EQ(QColor(image.pixel(10, 25)), kEmpty);
}

}  // namespace
