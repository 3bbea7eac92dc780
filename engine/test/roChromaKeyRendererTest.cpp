#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "xRef.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;
constexpr uint32_t kKeyGreen = 0xFF64C864;
constexpr uint32_t kGrey = 0xFF808080;

// Counts keying passes. It also leaves a mark in the tables it is given:
// the next pass finds it gone when the tables were rebuilt in between.
class roCountingKeyer : public roKeyer {
public:
	int32_t KeyFrame(const roChromaKeyParams& params, const roChromaKeyTables& tables, long width,
		long height, const uint32_t* source, long sourceRow, uint32_t* destination,
		long destinationRow) override
	{
		passes++;
		if (tables.keyTable[kMarkEntry] != kMark)
			builds++;
		const int32_t result = fKeyer.KeyFrame(params, tables, width, height, source, sourceRow,
			destination, destinationRow);
		tables.keyTable[kMarkEntry] = kMark;
		return result;
	}

	int32_t passes = 0;
	int32_t builds = 0;  // tables seen fresh

private:
	static constexpr int32_t kMarkEntry = 3;  // a chroma no test frame holds
	static constexpr uint32_t kMark = 0x01020304;
	roChromaKeyer fKeyer;
};

class roCountingChromaKeyRenderer : public roSoftChromaKeyRenderer {
public:
	roCountingChromaKeyRenderer()
	{
		auto counting = std::make_unique<roCountingKeyer>();
		fCounting = counting.get();
		fKeyer = std::move(counting);
	}
	roCountingKeyer* Keyer() const { return fCounting; }

protected:
	~roCountingChromaKeyRenderer() override = default;

private:
	roCountingKeyer* fCounting;
};

// Keeps the notifications it is handed; the test pumps its handler.
class roNoteKeeper : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*) override
	{
		notes.push_back(*message);
	}
	std::vector<zRecord> notes;
};

roMediaFrame* new_frame(int32_t width, int32_t height, uint32_t colourSpace, bool rowBytes = true)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetUInt32(kMoColourSpace, colourSpace);
	if (rowBytes)
		format.SetInt32(kMoBytesPerRow, colourSpace == '2vuy' ? width * 2 : width * 4);
	auto* frame = new roMediaFrame;
	EXPECT_TRUE(frame->Allocate(format, 1));
	return frame;
}

// A green field with a grey block in columns 16..27, clear of where the
// automatic sampling measures the key colour.
void fill_green_screen(roMediaFrame* frame)
{
	auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
	for (int32_t row = 0; row < kHeight; row++)
		for (int32_t x = 0; x < kWidth; x++)
			pixels[row * kWidth + x] = x >= 16 && x < 28 ? kGrey : kKeyGreen;
	frame->UnlockPixels();
}

uint32_t pixel(roMediaFrame* frame, int32_t x, int32_t y)
{
	const auto* pixels = static_cast<const uint32_t*>(frame->LockPixelsForRead());
	const int32_t row = frame->AsInt32(kMoBytesPerRow, frame->AsInt32(kMoWidth, 0) * 4) / 4;
	const uint32_t value = pixels[y * row + x];
	frame->UnlockPixelsForRead();
	return value;
}

class roChromaKeyRendererTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fConfigID = fTheater.InsertRecord(new zRecord);
		Configure(true, 1);
		fEvent.SetInt32(kRoFieldChromaConfigID, fConfigID);
		fContext.theater = &fTheater;
		fInput.Reset(new_frame(kWidth, kHeight, 'RGBA'));
		fill_green_screen(fInput.Get());
		fInput->SetTime(100);
		fOutput.Reset(new_frame(kWidth, kHeight, 'RGBA'));
		fOutput->SetOwnerKey(fRenderer->GetID());
		ASSERT_EQ(fHandler.AddObserver(&fKeeper), 0);
	}
	void TearDown() override { fHandler.RemoveObserver(fKeeper.ObserverID()); }

	void Configure(bool on, int32_t time)
	{
		roChromaKeyParams params;
		roChromaKeyParams_Init(&params);
		params.keyingOn = on ? 1 : 0;
		params.modificationCounter = time;
		roChromaKeyAccessor(fTheater.GetRecord(fConfigID)).SetSettings(params);
	}

	// One pass of the render operation: the filter renders, then the
	// input's content time is carried to the output.
	int32_t Render(roRenderer* renderer, roMediaFrame* input, roMediaFrame* output, int32_t flags = 0)
	{
		roFrameRef in;
		in.frame = input;
		in.format = input;
		in.eventRecord = &fEvent;
		roFrameRef out;
		out.frame = output;
		out.format = output;
		fContext.buildFlags = flags;
		const int32_t result = renderer->Render(&in, 1, &out, 1, &fContext);
		output->SetTime(input->GetTime());
		return result;
	}
	int32_t Render() { return Render(fRenderer.Get(), fInput.Get(), fOutput.Get()); }

	int32_t Request(roChromaKeyFrameHolder* holder, int32_t configID)
	{
		holder->configurationID = configID;
		zRecord request;
		request.SetUInt32(kVarWhat, 'fram');
		request.SetInt32(kRoFieldValue, 0x200);
		void* iface = nullptr;
		EXPECT_EQ(fRenderer->QueryInterface(kroXIChromaKey, &iface), 0);
		xRef<roXIChromaKey> key(static_cast<roXIChromaKey*>(iface));
		return key->RequestFrame(holder, fKeeper.ObserverID(), &request);
	}

	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	zTable fTheater{ "theater", 0 };
	int32_t fConfigID = 0;
	zRecord fEvent;
	roRenderContext fContext;
	xRef<roCountingChromaKeyRenderer> fRenderer{ new roCountingChromaKeyRenderer };
	xRef<roMediaFrame> fInput;
	xRef<roMediaFrame> fOutput;
	zObserverHandler fHandler{ "key panel" };
	roNoteKeeper fKeeper;
};

TEST_F(roChromaKeyRendererTest, KeysTheGreenAwayAndKeepsTheRest)
{
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(pixel(fOutput.Get(), 2, 5) >> 24, 0u);
	EXPECT_EQ(pixel(fOutput.Get(), 20, 5) >> 24, 255u);
	EXPECT_EQ(fRenderer->Type(), uint32_t('RchK'));
	zRecord format;
	fRenderer->GetFormat(&format, 0);
	EXPECT_TRUE(fRenderer->SupportsFormat(&format));

	// Frames whose format gives no row bytes have the plain rows.
	xRef<roMediaFrame> in(new_frame(kWidth, kHeight, 'rgb ', false));
	xRef<roMediaFrame> out(new_frame(kWidth, kHeight, 'RGBA', false));
	fill_green_screen(in.Get());
	ASSERT_EQ(Render(fRenderer.Get(), in.Get(), out.Get()), 0);
	EXPECT_EQ(pixel(out.Get(), 2, 5) >> 24, 0u);
	EXPECT_EQ(pixel(out.Get(), 20, 5) >> 24, 255u);
}

TEST_F(roChromaKeyRendererTest, SameInputAndStampIsKeyedOnceAndAChangeRebuildsOnce)
{
	roCountingKeyer* keyer = fRenderer->Keyer();
	ASSERT_EQ(Render(), 0);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(keyer->passes, 1);
	EXPECT_EQ(keyer->builds, 1);

	fInput->SetTime(101);  // new content: keyed again with the same tables
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(keyer->passes, 2);
	EXPECT_EQ(keyer->builds, 1);

	Configure(true, 2);  // same content, new configuration: one rebuild
	ASSERT_EQ(Render(), 0);
	ASSERT_EQ(Render(), 0);
	fInput->SetTime(102);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(keyer->passes, 4);
	EXPECT_EQ(keyer->builds, 2);

	// An output another renderer drew into is drawn again.
	fOutput->SetOwnerKey(fRenderer->GetID() + 1);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(keyer->passes, 5);
}

// A configuration never changed (time 0) still builds its tables once,
// so the key works instead of leaving every pixel transparent.
TEST_F(roChromaKeyRendererTest, ConfigurationOfTimeZeroStillKeys)
{
	Configure(true, 0);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(pixel(fOutput.Get(), 2, 5) >> 24, 0u);
	EXPECT_EQ(pixel(fOutput.Get(), 20, 5) >> 24, 255u);
	fInput->SetTime(101);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(fRenderer->Keyer()->builds, 1);
}

TEST_F(roChromaKeyRendererTest, KeyingOffCopiesRGBAndConvertsYUV)
{
	Configure(false, 1);
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(pixel(fOutput.Get(), 2, 5), kKeyGreen);
	EXPECT_EQ(pixel(fOutput.Get(), 20, 5), kGrey);
	EXPECT_EQ(fRenderer->Keyer()->passes, 0);

	// Y0 235 (white), Y1 16 (black), neutral chroma; an odd width's last
	// pixel repeats the one before it.
	xRef<roMediaFrame> yuv(new_frame(5, 2, '2vuy'));
	xRef<roMediaFrame> out(new_frame(5, 2, 'RGBA'));
	auto* words = static_cast<uint32_t*>(yuv->LockPixels());
	for (int32_t i = 0; i < 2 * 5 / 2 + 2; i++)
		words[i] = 128u | 235u << 8 | 128u << 16 | 16u << 24;
	yuv->UnlockPixels();
	yuv->SetTime(7);
	ASSERT_EQ(Render(fRenderer.Get(), yuv.Get(), out.Get()), 0);
	EXPECT_EQ(pixel(out.Get(), 0, 0), 0xFFFFFFFFu);
	EXPECT_EQ(pixel(out.Get(), 1, 0), 0xFF000000u);
	EXPECT_EQ(pixel(out.Get(), 4, 1), pixel(out.Get(), 3, 1));
	EXPECT_EQ(out->GetTime(), 7);
}

TEST_F(roChromaKeyRendererTest, RefusesWhatItCannotKey)
{
	struct Case {
		const char* name;
		int32_t width;
		uint32_t outputSpace;
		uint32_t inputSpace;
		int32_t result;
	};
	const Case cases[] = {
		{ "sizes differ", kWidth / 2, 'RGBA', 'RGBA', -1 },
		{ "output not RGBA", kWidth, 'rgb ', 'RGBA', -1 },
		{ "input neither RGB nor 2vuy", kWidth, 'RGBA', 'yuvs', -1 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		xRef<roMediaFrame> in(new_frame(kWidth, kHeight, c.inputSpace));
		xRef<roMediaFrame> out(new_frame(c.width, kHeight, c.outputSpace));
		EXPECT_EQ(Render(fRenderer.Get(), in.Get(), out.Get()), c.result);
	}
	roFrameRef refs[2];
	EXPECT_EQ(fRenderer->Render(refs, 2, refs, 1, &fContext), -1);
	fEvent.RemoveID(kRoFieldChromaConfigID);
	EXPECT_EQ(Render(), roerr_key_no_configuration);
	EXPECT_EQ(fRenderer->Keyer()->passes, 0);
}

// A request is answered by the next render of its configuration, even when
// nothing else changed, with the unkeyed frame; a second one is refused
// while it is pending.
TEST_F(roChromaKeyRendererTest, FrameRequestIsAnsweredWithTheUnkeyedFrame)
{
	ASSERT_EQ(Render(), 0);
	xRef<roChromaKeyFrameHolder> holder(new roChromaKeyFrameHolder);
	xRef<roChromaKeyFrameHolder> other(new roChromaKeyFrameHolder);
	ASSERT_EQ(Request(holder.Get(), fConfigID + 1000), 0);
	EXPECT_EQ(Request(other.Get(), fConfigID), -1);
	ASSERT_EQ(Render(), 0);  // another configuration's request waits
	Pump();
	EXPECT_TRUE(fKeeper.notes.empty());
	EXPECT_EQ(holder->width, 0);

	holder->configurationID = fConfigID;
	ASSERT_EQ(Render(), 0);
	EXPECT_EQ(fRenderer->Keyer()->passes, 2);  // the request forced a pass
	Pump();
	ASSERT_EQ(fKeeper.notes.size(), 1u);
	EXPECT_EQ(fKeeper.notes[0].AsUInt32(kVarWhat, 0), uint32_t('fram'));
	EXPECT_EQ(fKeeper.notes[0].AsInt32(kRoFieldValue, 0), 0x200);
	EXPECT_EQ(holder->width, kWidth);
	EXPECT_EQ(holder->height, kHeight);
	EXPECT_EQ(holder->encoding, uint32_t('ARGB'));
	ASSERT_EQ(holder->pixels.Length(), uint32_t(kWidth * 4 * kHeight));
	const auto* copied = reinterpret_cast<const uint32_t*>(holder->pixels.Data());
	EXPECT_EQ(copied[5 * kWidth + 2], kKeyGreen);  // unkeyed

	EXPECT_EQ(Request(other.Get(), fConfigID), 0);  // free again

	// A request nobody could be told of is refused, and blocks nothing.
	void* iface = nullptr;
	ASSERT_EQ(fRenderer->QueryInterface(kroXIChromaKey, &iface), 0);
	xRef<roXIChromaKey> key(static_cast<roXIChromaKey*>(iface));
	zRecord request;
	EXPECT_EQ(key->RequestFrame(holder.Get(), 0, &request), -22);
}

// The key panel asks from the main thread while a ticker renders.
TEST_F(roChromaKeyRendererTest, RequestsAgainstRendersFromTwoThreads)
{
	constexpr int32_t kRenders = 200;
	std::atomic<bool> done{ false };
	std::atomic<int32_t> accepted{ 0 };
	std::thread panel([&] {
		while (!done.load()) {
			xRef<roChromaKeyFrameHolder> holder(new roChromaKeyFrameHolder);
			if (Request(holder.Get(), fConfigID) == 0)
				accepted++;
			std::this_thread::yield();
		}
	});
	for (int32_t i = 0; i < kRenders; i++) {
		fInput->SetTime(200 + i);
		EXPECT_EQ(Render(), 0);
	}
	done = true;
	panel.join();
	Pump();
	// Every accepted request but possibly the last one was answered.
	EXPECT_GE(int32_t(fKeeper.notes.size()), accepted.load() - 1);
	EXPECT_LE(int32_t(fKeeper.notes.size()), accepted.load());
}

}  // namespace
