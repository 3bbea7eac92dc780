/*
 * Runs a memory display from its creation by the group, through composing and pushing pictures to
 * a host, to reading them back. A render program paints a source into the display, and Flush then
 * offers the result to the fake host, which keeps a copy of each committed picture for the checks.
 * Time comes from gTestNowMicros, so the tests set the gap between pushes exactly and never wait.
 * The later tests paint the display directly and check the conversions done by Flush, ReadOutput
 * and CopyFrame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "moColourSpace.h"
#include "roErrors.h"
#include "roMemoryDisplay.h"
#include "roMemoryDisplayGroup.h"
#include "roProgramFixture.h"
#include "roTestClock.h"
#include "roTestFormats.h"
#include "xCUnknown.h"
#include "zErrors.h"

namespace {

constexpr int32_t kMemoryDisplayWidth = 180, kMemoryDisplayHeight = 120;
// The division drops a fraction, giving 33,333 us. Six ticks are therefore 199,998 us, just under
// the 200 ms push limit, and a push needs a seventh.
constexpr int64_t kTickMicros = kSecond / 30;

// '2vuy' words of pure red and pure blue (BT.601, video range), and the
// A, R, G, B bytes the host must get for them.
constexpr uint8_t kRed2vuy[4] = { 90, 81, 240, 81 };
// A '2vuy' word is Cb, Y, Cr, Y and covers two pixels, so painting loops run over half the width.
// The ARGB arrays below describe one pixel each.
constexpr uint8_t kBlue2vuy[4] = { 240, 41, 110, 41 };
constexpr uint8_t kRedARGB[4] = { 255, 255, 0, 0 };
constexpr uint8_t kBlueARGB[4] = { 255, 0, 0, 255 };

// The host view's display: keeps a copy of every committed picture and
// frees the buffer, as the view does when it replaces its image.
class roFakeHostDisplay : public xCObject<roXIDisplay> {
public:
	// Answers for the display interface by name and leaves other names to the base class. This is
	// how a display made with this host can find its headless side.
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIDisplay))
			return GetInterface(static_cast<roXIDisplay*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t ResizeInternalBacking(int32_t, int32_t) override { return 0; }
	void Display() override {}
	void ChangeDisplayFlags(uint32_t, uint32_t) override {}
	// Counted so that a test can check that making a display starts the host once.
	void InitalizeHeadlessDisplay() override { started++; }
	int32_t GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes,
		void** outBuffer) override
	{
		*outBuffer = nullptr;
		// The out pointer is already null here, so a refusal never leaves the caller with an old
		// buffer. Rows shorter than four bytes per pixel are refused too.
		if (refuse || width < 1 || height < 1 || rowBytes < 4 * width)
			return -1;
		// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
		// up to whole 4096-byte pages: 720 x 120 = 86400 bytes become 22 pages, or 90112.
		fBytes = (size_t(rowBytes) * size_t(height) + 4095) / 4096 * 4096;
		fRowBytes = rowBytes;
		*outBuffer = std::aligned_alloc(4096, fBytes);
		// The filler makes pixels that the display fails to write show up as 0xEE in the committed
		// picture.
		std::memset(*outBuffer, 0xEE, fBytes);
		return 0;
	}
	// Takes over the buffer and frees it, so the caller must not touch it afterwards. The copy
	// uses fBytes from the latest request, so each buffer has to be committed before the next one
	// is asked for.
	void CommitHeadlessRGBADisplayBuffer(void* buffer) override
	{
		const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
		pictures.emplace_back(bytes, bytes + fBytes);
		std::free(buffer);
	}

	// The four bytes of pixel x, y of a committed picture.
	std::vector<uint8_t> Pixel(size_t picture, int32_t x, int32_t y) const
	{
		// Rows are found with the row bytes of the latest request, so the pictures of one host
		// must share a layout. A picture that was never pushed makes at() throw.
		const uint8_t* p = pictures.at(picture).data() + size_t(y) * fRowBytes + 4 * size_t(x);
		return { p, p + 4 };
	}

	int32_t started = 0;
	// When set, buffer requests fail, as with a host that has no buffer to give.
	bool refuse = false;
	std::vector<std::vector<uint8_t>> pictures;

protected:
	~roFakeHostDisplay() override = default;

private:
	size_t fBytes = 0;
	int32_t fRowBytes = 0;
};

// A host view without the headless display.
class roPlainHost : public xCObject<xIUnknown> {
protected:
	~roPlainHost() override = default;
};

// Turns a four-byte constant into a vector, so that it compares by content with what Pixel
// returns.
std::vector<uint8_t> Bytes(const uint8_t (&four)[4])
{
	return { four, four + 4 };
}

// Paints '2vuy' of its own size: red on the left half, blue on the right.
class ro2vuySource : public roRenderer {
public:
	uint32_t Type() override { return 'Ryuv'; }
	bool DrawsSource() override { return true; }
	int64_t Timescale() override { return 600; }
	// Counted in units of the timescale: 600 units a second for 3600 seconds, which is one hour
	// and far longer than these runs.
	int64_t Duration() override { return 600 * 3600; }
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		format->SetUInt32(kMoType, kMoTypeVideo);
		format->SetInt32(kMoWidth, kMemoryDisplayWidth);
		format->SetInt32(kMoHeight, kMemoryDisplayHeight);
		format->SetUInt32(kMoColourSpace, '2vuy');
		format->SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(kMemoryDisplayWidth, '2vuy', false));
		return 0;
	}
	bool SupportsFormat(zRecord* format) override
	{
		return format->AsUInt32(kMoColourSpace, 0) == '2vuy';
	}
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext*) override
	{
		// Having nothing to paint into counts as success, not as an error.
		if (count < 1 || outputs[0].frame == nullptr)
			return 0;
		roMediaFrame* frame = outputs[0].frame;
		const int32_t width = frame->AsInt32(kMoWidth, 0), height = frame->AsInt32(kMoHeight, 0);
		const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
		uint8_t* pixels = static_cast<uint8_t*>(frame->LockPixels());
		// Each step writes one word of two pixels. At a width of 180 there are 90 words: the first
		// 45 paint pixels 0 to 89 red, the rest paint 90 to 179 blue.
		for (int32_t y = 0; y < height; ++y)
			for (int32_t j = 0; j < width / 2; ++j)
				std::memcpy(pixels + size_t(y) * rowBytes + 4 * j, j < width / 4 ? kRed2vuy : kBlue2vuy, 4);
		frame->UnlockPixels();
		return 0;
	}

protected:
	~ro2vuySource() override = default;
};

// A memory-display group on the test clock, a host view, and a theater
// whose main scene shows one source.
class roMemoryDisplayTest : public ::testing::Test {
protected:
	// The test clock is a global, so it is set back to one second for each test before the group
	// starts to read it.
	roMemoryDisplayTest() : fTheater(0, kSecond)
	{
		gTestNowMicros = kSecond;
		fGroup->SetClock(test_now);
	}
	~roMemoryDisplayTest() override
	{
		fCache.Clear();
		fHost->Release();
		fGroup->Release();
	}

	// Makes a display with row bytes of 0, leaving the row length to the group. The caller gets a
	// reference and must release it. host may be null for a display that is only read.
	roMemoryDisplay* display(uint32_t colourSpace, xIUnknown* host)
	{
		moMediaRecord format = video_format(kMemoryDisplayWidth, kMemoryDisplayHeight, 0, colourSpace);
		roMediaBuffer* made = nullptr;
		EXPECT_EQ(fGroup->CreateOutputDevice(host, &format, 0, &made), 0);
		return static_cast<roMemoryDisplay*>(made);
	}
	// The number 101 ties the two halves together: the cache holds the source under it, and the
	// theater event names it. The event is added under the theater's write lock.
	void show(roRenderer* source)
	{
		fCache.Add(source, 101, 0, false);
		fTheater.LockWrite();
		fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 101, 0, 0);
		fTheater.UnlockWrite();
	}
	// One ticker period: a pass into the display, then its flush.
	void tick(roRenderProgram& program, roMediaBuffer* output, int64_t time)
	{
		// The order matters: the time is set before Build, Execute runs what was built, and Flush
		// comes last so that it sees the finished picture. A failed ASSERT leaves only this
		// helper, without flushing. The media time passed here is separate from gTestNowMicros,
		// which the caller advances itself.
		mo_time_rec record;
		record.media_time = time;
		record.system_time = time;
		program.SetRenderParams(record);
		ASSERT_EQ(program.Build(0, 0), 0);
		ASSERT_EQ(program.Execute(), 0);
		output->Flush();
	}

	roMemoryDisplayGroup* fGroup = new roMemoryDisplayGroup;
	roFakeHostDisplay* fHost = new roFakeHostDisplay;
	// Paint sources keep a pointer to this log. It is declared before the theater and the cache,
	// so it is destroyed after them.
	roOpLog fLog;
	roTheater fTheater;
	roLookupCache fCache;
};

struct DeviceCase {
	const char* what;
	int32_t width;
	int32_t height;
	uint32_t colourSpace;  // 0: none given
	int32_t result;
	uint32_t madeColourSpace;
};

const DeviceCase kDeviceCases[] = {
	{ "no colour space is '2vuy'", 180, 120, 0, 0, '2vuy' },
	{ "32-bit", 181, 3, 'rgb ', 0, 'rgb ' },
	{ "no width", 0, 120, '2vuy', zerr_bad_argument, 0 },
	{ "no height", 180, 0, 0, zerr_bad_argument, 0 },
	{ "unknown colour space", 180, 120, 'what', zerr_failed, 0 },
};

TEST_F(roMemoryDisplayTest, OutputDevicesTakeTheirRowBytesFromTheColourSpace)
{
	for (const DeviceCase& c : kDeviceCases) {
		SCOPED_TRACE(c.what);
		// The row bytes of 4 are far too small for these widths on purpose: the device must
		// replace them with the length its colour space gives.
		moMediaRecord format = video_format(c.width, c.height, 4, c.colourSpace);
		if (c.colourSpace == 0)
			format.RemoveID(kMoColourSpace);
		// Starts as a pointer that is not null, so a null after a failed call proves that the call
		// cleared it.
		roMediaBuffer* made = reinterpret_cast<roMediaBuffer*>(&format);
		ASSERT_EQ(fGroup->CreateOutputDevice(nullptr, &format, 0, &made), c.result);
		if (c.result != 0) {
			EXPECT_EQ(made, nullptr);
			continue;
		}
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->AsUInt32(kMoColourSpace, 0), c.madeColourSpace);
		EXPECT_EQ(made->AsInt32(kMoBytesPerRow, 0),
			moColourSpace::BytesPerRow(c.width, c.madeColourSpace, false));
		// The data may be larger than the rows need, but never smaller.
		EXPECT_GE(made->DataSize(), int64_t(made->AsInt32(kMoBytesPerRow, 0)) * c.height);
		ASSERT_NE(made->GetProgramRenderer(), nullptr);
		EXPECT_EQ(made->GetProgramRenderer()->Type(), roMemoryDisplay::kRendererType);
		EXPECT_EQ(made->GetVideoTargetRenderer(), nullptr);
		made->Release();
	}
	moMediaRecord format = video_format(kMemoryDisplayWidth, kMemoryDisplayHeight, 0);
	EXPECT_EQ(fGroup->CreateOutputDevice(nullptr, &format, 0, nullptr), zerr_bad_argument);
}

// A '2vuy' display made for the host view pushes the composed picture at
// most every 200 ms, in the host's A, R, G, B order.
TEST_F(roMemoryDisplayTest, EngineRunPushesAtMostFivePicturesASecond)
{
	show(new ro2vuySource);
	roMemoryDisplay* output = display('2vuy', fHost);
	EXPECT_EQ(fHost->started, 1);
	roRenderProgram program(fGroup, output, &fTheater, &fCache, 7, 0);
	std::vector<int64_t> pushTimes;
	// 90 ticks are three seconds. The first tick pushes and then each seventh one does, at ticks
	// 0, 7, 14 up to 84, which makes 13 pushes.
	for (int32_t frame = 0; frame < 90; ++frame) {
		const size_t before = fHost->pictures.size();
		tick(program, output, frame * kTickMicros);
		if (fHost->pictures.size() > before)
			pushTimes.push_back(gTestNowMicros);
		gTestNowMicros += kTickMicros;
	}
	// Seven ticks of 33,333 us are the first gap beyond 200 ms.
	ASSERT_EQ(pushTimes.size(), 13u);
	// Compares each push with the one five before it. Five gaps of 7 x 33,333 us are 1,166,655 us,
	// so a sixth push never falls within the same second.
	for (size_t i = 5; i < pushTimes.size(); ++i)
		EXPECT_GE(pushTimes[i] - pushTimes[i - 5], kSecond) << "six pushes within a second";
	// The first and last pictures are checked on their top and bottom rows, at both edges and on
	// both sides of the colour change: pixel 89 is still red, pixel 91 is blue.
	for (size_t picture : { size_t(0), pushTimes.size() - 1 }) {
		for (int32_t y : { 0, kMemoryDisplayHeight - 1 }) {
			EXPECT_EQ(fHost->Pixel(picture, 0, y), Bytes(kRedARGB));
			EXPECT_EQ(fHost->Pixel(picture, kMemoryDisplayWidth / 2 - 1, y), Bytes(kRedARGB));
			EXPECT_EQ(fHost->Pixel(picture, kMemoryDisplayWidth / 2 + 1, y), Bytes(kBlueARGB));
			EXPECT_EQ(fHost->Pixel(picture, kMemoryDisplayWidth - 1, y), Bytes(kBlueARGB));
		}
	}
	output->Release();
}

TEST_F(roMemoryDisplayTest, EngineRunNeverPushesFromA32BitDisplay)
{
	show(new roPaintSource("A", kRed, &fLog, kMemoryDisplayWidth, kMemoryDisplayHeight));
	roMemoryDisplay* output = display('rgb ', fHost);
	roRenderProgram program(fGroup, output, &fTheater, &fCache, 7, 0);
	// At the pace of a '2vuy' display, 30 ticks would bring five pushes, so an empty list shows
	// that the colour space, not the limit, holds them back.
	for (int32_t frame = 0; frame < 30; ++frame) {
		tick(program, output, frame * kTickMicros);
		gTestNowMicros += kTickMicros;
	}
	EXPECT_TRUE(fHost->pictures.empty());

	// What was composed is there to read.
	std::vector<uint8_t> picture(size_t(output->DataSize()));
	int32_t written = -1;
	ASSERT_EQ(output->ReadOutput(picture.data(), int32_t(picture.size()), &written), 0);
	EXPECT_EQ(written, int32_t(picture.size()));
	const uint8_t red[4] = { 0xFF, 0xFF, 0, 0 };  // as the paint source lays it out
	EXPECT_EQ(std::memcmp(picture.data(), red, 4), 0);
	output->Release();
}

struct PushCase {
	const char* what;
	int64_t gapMicros;
	bool hostRefuses;
	size_t pictures;
};

// The first Flush of a display pushes at once, so one picture means that the second was held back.
// The gap must be longer than 200 ms; exactly 200 ms is still too soon.
const PushCase kPushCases[] = {
	{ "150 ms apart push once", 150000, false, 1 },
	{ "exactly 200 ms apart push once", 200000, false, 1 },
	{ "250 ms apart push twice", 250000, false, 2 },
	{ "a host without buffers gets nothing", 250000, true, 0 },
};

TEST_F(roMemoryDisplayTest, PushesKeepTheirDistance)
{
	for (const PushCase& c : kPushCases) {
		SCOPED_TRACE(c.what);
		auto* host = new roFakeHostDisplay;
		host->refuse = c.hostRefuses;
		// Each case gets a new display and host, so the last push of one case cannot hold back the
		// first of the next, although the clock runs on.
		roMemoryDisplay* output = display('2vuy', host);
		output->Flush();
		gTestNowMicros += c.gapMicros;
		output->Flush();
		EXPECT_EQ(host->pictures.size(), c.pictures);
		output->Release();
		host->Release();
	}

	// A host that has no headless display: the display works, nothing goes.
	auto* plain = new roPlainHost;
	// Making and flushing the display must work even though this host does not offer the display
	// interface.
	roMemoryDisplay* output = display('2vuy', plain);
	output->Flush();
	std::vector<uint8_t> picture(16);
	int32_t written = 0;
	EXPECT_EQ(output->ReadOutput(picture.data(), 16, &written), 0);
	EXPECT_EQ(written, 16);
	output->Release();
	plain->Release();
}

// Paints a display's '2vuy' pixels: red on the left half, blue on the right.
void PaintRedBlue(roMediaFrame* frame)
{
	const int32_t width = frame->AsInt32(kMoWidth, 0), height = frame->AsInt32(kMoHeight, 0);
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	uint8_t* pixels = static_cast<uint8_t*>(frame->LockPixels());
	// Works for frames of any even width: one of 360 pixels has 180 words, 90 of each colour.
	for (int32_t y = 0; y < height; ++y)
		for (int32_t j = 0; j < width / 2; ++j)
			std::memcpy(pixels + size_t(y) * rowBytes + 4 * j, j < width / 4 ? kRed2vuy : kBlue2vuy, 4);
	frame->UnlockPixels();
}

// Video-range white and black become full white and black; a last pixel
// without a pair, which '2vuy' gives no colour, becomes opaque black.
TEST_F(roMemoryDisplayTest, HeadlessPicturesSpanTheVideoRange)
{
	// Five pixels are two whole words, for pixels 0 to 3, and one pixel left over, which the loop
	// below does not paint.
	moMediaRecord format = video_format(5, 2, 0, '2vuy');
	roMediaBuffer* output = nullptr;
	ASSERT_EQ(fGroup->CreateOutputDevice(static_cast<xIUnknown*>(fHost), &format, 0, &output), 0);
	const int32_t rowBytes = output->AsInt32(kMoBytesPerRow, 0);
	uint8_t* pixels = static_cast<uint8_t*>(output->LockPixels());
	// With the neutral 128 for both colour values, a luma of 235 must become 255 and a luma of 16
	// must become 0.
	const uint8_t kWhite2vuy[4] = { 128, 235, 128, 235 }, kBlack2vuy[4] = { 128, 16, 128, 16 };
	for (int32_t y = 0; y < 2; ++y) {
		std::memcpy(pixels + y * rowBytes, kWhite2vuy, 4);
		std::memcpy(pixels + y * rowBytes + 4, kBlack2vuy, 4);
	}
	output->UnlockPixels();
	output->Flush();
	ASSERT_EQ(fHost->pictures.size(), 1u);
	const std::vector<uint8_t> white = { 255, 255, 255, 255 }, black = { 255, 0, 0, 0 };
	for (int32_t y = 0; y < 2; ++y) {
		EXPECT_EQ(fHost->Pixel(0, 0, y), white);
		EXPECT_EQ(fHost->Pixel(0, 1, y), white);
		EXPECT_EQ(fHost->Pixel(0, 2, y), black);
		EXPECT_EQ(fHost->Pixel(0, 3, y), black);
		EXPECT_EQ(fHost->Pixel(0, 4, y), black) << "the unpaired pixel";
	}
	output->Release();
}

struct ReadCase {
	const char* what;
	bool prepared;
	int32_t width;
	int32_t height;
	uint32_t colourSpace;
	int32_t rowBytes;
	int32_t extraBytes;  // length beyond (or short of) row bytes x height
	int32_t result;
	bool checkPicture;   // red at the top left, blue at the end of row 0
};

const int32_t kOwnRowBytes = moColourSpace::BytesPerRow(kMemoryDisplayWidth, '2vuy', false);

// At half size the picture is 90 x 60: 180 bytes of '2vuy' in rows of 192, or 360 bytes of 32-bit
// pixels in rows of 384. The rows of 400 bytes hold the same 360 bytes of pixels as the full-size
// display.
const ReadCase kReadCases[] = {
	{ "unprepared: a plain copy", false, kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', kOwnRowBytes, 0, 0, true },
	{ "longer than the display: its bytes only", false, kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', kOwnRowBytes, 64, 0, true },
	{ "shorter than the display: the length only", false, kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', kOwnRowBytes, -100, 0, false },
	{ "same format prepared", true, kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', kOwnRowBytes, 0, 0, true },
	{ "same picture in other rows", true, kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', 400, 0, 0, true },
	{ "half size, scaled", true, kMemoryDisplayWidth / 2, kMemoryDisplayHeight / 2, '2vuy', 192, 0, 0, true },
	{ "32-bit: no converter has the conversion", true, kMemoryDisplayWidth / 2, kMemoryDisplayHeight / 2, 'rgb ', 384, 0,
		zerr_not_implemented, false },
	{ "a length short of the prepared rows", true, kMemoryDisplayWidth / 2, kMemoryDisplayHeight / 2, '2vuy', 192, -1,
		zerr_bad_argument, false },
};

// Readouts copy or convert as the prepared format asks; what is reported
// written is what was written, nothing for a failure.
TEST_F(roMemoryDisplayTest, ReadOutputCopiesOrConvertsIntoThePreparedFormat)
{
	for (const ReadCase& c : kReadCases) {
		SCOPED_TRACE(c.what);
		roMemoryDisplay* output = display('2vuy', nullptr);
		PaintRedBlue(output);
		if (c.prepared) {
			moMediaRecord format = video_format(c.width, c.height, c.rowBytes, c.colourSpace);
			ASSERT_EQ(output->SetOutputFormat(&format), 0);
		}
		// For the short case this is 192 x 60 - 1 = 11519 bytes, one less than the prepared rows
		// need, and the readout is refused as a whole.
		const int32_t length = c.rowBytes * c.height + c.extraBytes;
		// The filler shows afterwards whether a failed readout touched the caller's memory.
		std::vector<uint8_t> picture(size_t(length), 0xEE);
		int32_t written = -1;
		ASSERT_EQ(output->ReadOutput(picture.data(), length, &written), c.result);
		// Without a prepared format the readout stops at the shorter of the buffer and the
		// display. With one, the full length counts as written, padding of the rows included.
		const int32_t expected = c.result != 0 ? 0
			: !c.prepared ? std::min(length, int32_t(output->DataSize())) : length;
		EXPECT_EQ(written, expected);
		if (c.result != 0) {
			EXPECT_EQ(picture, std::vector<uint8_t>(size_t(length), 0xEE)) << "nothing written";
		}
		if (c.checkPicture) {
			EXPECT_EQ(std::memcmp(picture.data(), kRed2vuy, 4), 0);
			// The last word of row 0 starts at 4 x (width / 2 - 1), which is byte 356 for 180
			// pixels. The check after it finds row 1 at the prepared row bytes, not at the
			// display's own.
			EXPECT_EQ(std::memcmp(picture.data() + 4 * (c.width / 2 - 1), kBlue2vuy, 4), 0);
			EXPECT_EQ(std::memcmp(picture.data() + c.rowBytes, kRed2vuy, 4), 0) << "row 1";
		}
		output->Release();
	}

	// A 32-bit display reads into 32-bit pictures of any size.
	roMemoryDisplay* output = display('rgb ', nullptr);
	// One value throughout means that scaling cannot change it, so the checks below only ask how
	// far the picture reaches.
	std::memset(output->LockPixels(), 0x7F, size_t(output->DataSize()));
	output->UnlockPixels();
	moMediaRecord format = video_format(kMemoryDisplayWidth / 3, kMemoryDisplayHeight / 3, kMemoryDisplayWidth / 3 * 4, 'rgb ');
	ASSERT_EQ(output->SetOutputFormat(&format), 0);
	// The 60 x 40 picture takes 240 x 40 = 9600 bytes and the buffer has 8 more. All 9608 are
	// reported as written, and the picture's last byte is at size - 9, or 9599.
	std::vector<uint8_t> picture(size_t(kMemoryDisplayWidth / 3 * 4 * kMemoryDisplayHeight / 3) + 8, 0);
	int32_t written = 0;
	ASSERT_EQ(output->ReadOutput(picture.data(), int32_t(picture.size()), &written), 0);
	EXPECT_EQ(written, int32_t(picture.size()));
	EXPECT_EQ(picture[0], 0x7F);
	EXPECT_EQ(picture[picture.size() - 9], 0x7F);
	output->Release();
}

// Makes a frame with rows of the usual length, or longer by extraRowBytes. The caller releases it.
roMediaFrame* Frame(int32_t width, int32_t height, uint32_t colourSpace, int32_t extraRowBytes = 0)
{
	auto* frame = new roMediaFrame;
	EXPECT_TRUE(frame->Allocate(video_format(width, height,
		moColourSpace::BytesPerRow(width, colourSpace, false) + extraRowBytes, colourSpace), 1));
	return frame;
}

// The copy renderer copies a frame of the display's picture, converts any
// other, and says when it cannot.
TEST_F(roMemoryDisplayTest, CopyFrameCopiesOrConverts)
{
	roMemoryDisplay* output = display('2vuy', nullptr);
	roRenderer* copier = output->GetProgramRenderer();
	roFrameRef target;
	target.frame = output;

	roFrameRef input;
	// Twice the display's size both ways, so the copier has to scale it down and cannot copy the
	// bytes.
	input.frame = Frame(2 * kMemoryDisplayWidth, 2 * kMemoryDisplayHeight, '2vuy');
	PaintRedBlue(input.frame);
	ASSERT_EQ(copier->Render(&input, 1, &target, 1, nullptr), 0);
	const uint8_t* pixels = static_cast<const uint8_t*>(output->LockPixelsForRead());
	EXPECT_EQ(std::memcmp(pixels, kRed2vuy, 4), 0);
	EXPECT_EQ(std::memcmp(pixels + 4 * (kMemoryDisplayWidth / 2 - 1), kBlue2vuy, 4), 0);
	output->UnlockPixelsForRead();
	input.frame->Release();

	// The display's picture in longer rows: each row lands on its own row.
	input.frame = Frame(kMemoryDisplayWidth, kMemoryDisplayHeight, '2vuy', 64);
	PaintRedBlue(input.frame);
	ASSERT_EQ(output->CopyFrame(&input, 1, &target), 0);
	pixels = static_cast<const uint8_t*>(output->LockPixelsForRead());
	const int32_t rowBytes = output->AsInt32(kMoBytesPerRow, 0);
	// Copied as one block, the longer rows would slip by 64 bytes each, 3840 bytes by row 60. Row
	// 0 would still look right, so later rows are checked.
	for (int32_t y : { 1, kMemoryDisplayHeight / 2, kMemoryDisplayHeight - 1 }) {
		SCOPED_TRACE(y);
		const uint8_t* row = pixels + size_t(y) * size_t(rowBytes);
		EXPECT_EQ(std::memcmp(row, kRed2vuy, 4), 0);
		EXPECT_EQ(std::memcmp(row + 4 * (kMemoryDisplayWidth / 2 - 1), kBlue2vuy, 4), 0);
	}
	output->UnlockPixelsForRead();
	input.frame->Release();

	// A 32-bit frame cannot become '2vuy': the display keeps its picture.
	input.frame = Frame(kMemoryDisplayWidth, kMemoryDisplayHeight, 'rgb ');
	// This frame has the display's size, so the colour space alone causes the refusal.
	EXPECT_EQ(output->CopyFrame(&input, 1, &target), roerr_pixels_no_conversion);
	pixels = static_cast<const uint8_t*>(output->LockPixelsForRead());
	EXPECT_EQ(std::memcmp(pixels, kRed2vuy, 4), 0);
	output->UnlockPixelsForRead();

	// The display as its own input (composed in place): nothing moves.
	EXPECT_EQ(output->CopyFrame(&target, 1, &target), 0);
	pixels = static_cast<const uint8_t*>(output->LockPixelsForRead());
	EXPECT_EQ(std::memcmp(pixels, kRed2vuy, 4), 0);
	output->UnlockPixelsForRead();

	// A reference without a frame. It is refused as input and as target, like a call with no
	// inputs or no outputs. The 32-bit input is released after these calls because they still pass
	// it.
	roFrameRef none;
	EXPECT_EQ(output->CopyFrame(&input, 0, &target), zerr_failed);
	EXPECT_EQ(output->CopyFrame(&none, 1, &target), zerr_failed);
	EXPECT_EQ(output->CopyFrame(&input, 1, &none), zerr_failed);
	EXPECT_EQ(copier->Render(&input, 1, &target, 0, nullptr), zerr_failed);
	input.frame->Release();
	output->Release();
}

}  // namespace
