/*
 * Drives a roVideoCaptureRenderer without a camera or a graphics device, using a fake session, a
 * fake buffer group and frames whose sub-buffers are plain memory. Numbered pictures go in through
 * Tick, or through PrepareToRecieveTick followed by TickReceivedToBuffer. Render passes take them
 * out, and CommitPixelsAt logs the number of each one presented, so a test mostly compares lists
 * of numbers. The tests that feed pictures first create the renderer with make and then give it
 * the buffer group.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roVideoCaptureRenderer.h"
#include "wiSession.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// A frame of four sub-buffers that records what was presented: the first
// word of the sub-buffer at CommitPixelsAt. Slots stay in upload while
// fUploadDone is false.
class FourBufferFrame : public roMediaFrame {
public:
	bool Allocate(const zRecord& format, int32_t count) override
	{
		// The base class has to accept the format first, because DataSize() below is read from it.
		// All four buffers get that size, whatever count is.
		if (!roMediaFrame::Allocate(format, count))
			return false;
		for (std::vector<uint8_t>& buffer : fBuffers)
			buffer.assign(size_t(roMediaFrame::DataSize()), 0);
		return true;
	}
	void* LockPixelsAt(int32_t index) override
	{
		// The flag goes up before the pointer is handed out and stays up until UnlockPixelsAt, so
		// a commit during the write is caught in CommitPixelsAt. It is atomic because the last
		// test ticks and renders on different threads.
		fLocked[index].store(true);
		return fBuffers[size_t(index)].data();
	}
	void UnlockPixelsAt(int32_t index) override { fLocked[index].store(false); }
	void CommitPixelsAt(int32_t index) override
	{
		// Presenting a sub-buffer the capture side is writing is the fault
		// the ring exists to prevent.
		EXPECT_FALSE(fLocked[index].load()) << "presented a filling slot";
		uint32_t picture = 0;
		// Copying the word out avoids reading a uint32_t through a byte pointer, which the
		// aliasing rules do not allow.
		std::memcpy(&picture, fBuffers[size_t(index)].data(), sizeof picture);
		std::lock_guard<std::mutex> lock(fPresentedLock);
		fPresented.push_back(picture);
	}
	// One flag answers for every slot, so clearing it holds back all presented slots at once.
	bool IsCommitDone(int32_t) override { return fUploadDone.load(); }
	std::vector<uint32_t> Presented()
	{
		// Returns a copy made under the lock, so the caller can go through it while passes go on
		// adding to the log.
		std::lock_guard<std::mutex> lock(fPresentedLock);
		return fPresented;
	}
	// Takes no lock and returns a reference, so it may be read only while no tick is writing to
	// the slot.
	const std::vector<uint8_t>& Buffer(int32_t index) const { return fBuffers[size_t(index)]; }

	std::atomic<bool> fUploadDone{true};

private:
	std::vector<uint8_t> fBuffers[4];
	std::atomic<bool> fLocked[4] = {};
	std::mutex fPresentedLock;
	std::vector<uint32_t> fPresented;
};

class FourBufferGroup : public roBufferGroup {
public:
	roMediaFrame* NewFrame(const zRecord& format, int32_t count, int32_t flags) override
	{
		EXPECT_EQ(flags, 4);
		auto* frame = new FourBufferFrame();
		if (!frame->Allocate(format, count)) {
			// A failed frame is given up through Release, not delete, and is not counted: fMade
			// holds only the frames that were allocated in full.
			frame->Release();
			return nullptr;
		}
		++fMade;
		return frame;
	}
	std::atomic<int32_t> fMade{0};
};

// A session whose one video stream has a fixed format.
class FakeSession : public wiSession {
public:
	moMediaRecord fFormat;
	bool fMpeg = false;
	std::atomic<bool> fRunning{false};
	// Logs each SetEnable call in order, which shows whether nested Wake and Sleep calls reach the
	// session.
	std::vector<bool> fEnables;
	wiTickAction* fSink = nullptr;
	int32_t fStarts = 0;

	FakeSession()
	{
		// Two bytes a pixel in '2vuy': 64 pixels make a row of 128 bytes, and 48 rows make 6144
		// bytes. The fixture's fFormat has the same values, so ticks with it bring no new format.
		fFormat.SetUInt32(kMoType, kMoTypeVideo);
		fFormat.SetInt32(kMoWidth, 64);
		fFormat.SetInt32(kMoHeight, 48);
		fFormat.SetInt32(kMoBytesPerRow, 128);
		fFormat.SetUInt32(kMoColourSpace, '2vuy');
	}
	int32_t InitializeSession(zRecord*, const char*, xCUnknown*, int32_t*) override { return 0; }
	int32_t UpdateDeviceSettings(zRecord*) override { return 0; }
	int32_t SetAction(wiTickAction* sink, int32_t, int32_t) override
	{
		fSink = sink;
		return 0;
	}
	int32_t Start() override
	{
		++fStarts;
		fRunning = true;
		return 0;
	}
	int32_t Stop() override
	{
		fRunning = false;
		return 0;
	}
	int32_t CloseStreams() override { return 0; }
	int32_t ReopenStreams() override { return 0; }
	int32_t ReconfigureDeviceOutput(int32_t, zRecord*, const moMediaRecord*) override { return 0; }
	int32_t SetEnable(int32_t, int32_t, bool enable) override
	{
		fEnables.push_back(enable);
		return 0;
	}
	bool IsEnabled(int32_t, int32_t) override { return true; }
	int32_t GetConnectionFormat(int32_t, moMediaRecord* out, int32_t) override
	{
		return out->Copy(fFormat, true, true);
	}
	int32_t GetDescription(zRecord* out) override
	{
		out->SetCString("url", "Fake Camera");
		return 0;
	}
	bool IsRunning() override { return fRunning; }
	int32_t StreamCount(int32_t) const override { return 1; }
	int32_t GetProperty(uint32_t id, int32_t*, void* value) override
	{
		// Only this property is answered here, as a single byte taken from fMpeg; every other id
		// goes to the base class.
		if (id != 'mpv ')
			return wiSession::GetProperty(id, nullptr, value);
		*static_cast<uint8_t*>(value) = fMpeg ? 1 : 0;
		return 0;
	}
};

class Listener : public roDataFlowListener {
public:
	Listener(int32_t id, std::vector<std::pair<int32_t, int32_t>>* log) : roDataFlowListener(id), fLog(log) {}
	void DataFlowChanged(int32_t mask, int32_t state) override { fLog->emplace_back(mask, state); }
	void AspectRatioChanged(float) override {}

private:
	// Borrowed from the test, so the vector must outlive the listener.
	std::vector<std::pair<int32_t, int32_t>>* fLog;
};

// The row length is passed in, not worked out from the width, so that a test can describe rows
// that are too short. A negative height means a bottom-up picture.
moMediaRecord video_capture_renderer_video_format(int32_t width, int32_t height, uint32_t colourSpace, int32_t rowBytes)
{
	moMediaRecord format;
	format.SetUInt32(kMoType, kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetInt32(kMoBytesPerRow, rowBytes);
	format.SetUInt32(kMoColourSpace, colourSpace);
	return format;
}

// A picture whose first word is its number (in its first two rows, so
// that deinterlacing keeps it) and whose rows carry their index in every
// other byte.
std::vector<uint8_t> picture(uint32_t number, int32_t rowBytes, int32_t rows)
{
	std::vector<uint8_t> bytes(size_t(rowBytes) * size_t(rows));
	// Even bytes hold row * 2 and odd bytes one more, so row 5 reads 10, 11, 10, 11. With 48 rows
	// the largest value is 95, which does not wrap in a byte.
	for (int32_t row = 0; row < rows; ++row) {
		for (int32_t i = 0; i < rowBytes; ++i)
			bytes[size_t(row * rowBytes + i)] = uint8_t(row * 2 + (i & 1));
	}
	// The number replaces the first four bytes of the row, so a check of the row pattern has to
	// look further along. rowBytes must be at least 4.
	std::memcpy(bytes.data(), &number, sizeof number);
	if (rows > 1)
		std::memcpy(bytes.data() + rowBytes, &number, sizeof number);
	return bytes;
}

class roVideoCaptureRendererTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fSession.Reset(new FakeSession());
		fGroup.Reset(new FourBufferGroup());
	}
	void make(bool mpeg = false)
	{
		// Set before the renderer is created, so that it is in place whenever the renderer asks
		// for it. Calling make again replaces the renderer but keeps the session and the group.
		fSession->fMpeg = mpeg;
		fRenderer.Reset(new roVideoCaptureRenderer(fSession.Get(), 0, 0));
		fSession->SetAction(fRenderer.Get(), 0, 0);
	}
	// Lets go of the renderer while the fixture still holds the session and the buffer group it
	// was given.
	void TearDown() override { fRenderer.Reset(); }
	int32_t tick(uint32_t number, const moMediaRecord& format, int32_t flags = 0)
	{
		const int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
		// The height is negative for bottom-up pictures, but the number of rows in memory is not.
		const int32_t rows = std::abs(format.AsInt32(kMoHeight, 0));
		// These bytes are gone when tick returns, so a picture can be shown later only if Tick has
		// copied it.
		const std::vector<uint8_t> bytes = picture(number, rowBytes, rows);
		return fRenderer->Tick(wiTickAction::kActionVideo, 0, bytes.data(), int32_t(bytes.size()), 1,
			1000, 0, flags, format);
	}
	// One render pass: the frame, then Render.
	int32_t render_pass(FourBufferFrame** outFrame = nullptr)
	{
		zRecord format;
		// The format is asked for anew in each pass, so the passes follow a format change without
		// help from the test.
		fRenderer->GetFormat(&format, 0);
		roFrameRef ref;
		fGroup->BeginPass();
		int32_t err = fRenderer->GetFrame(fGroup.Get(), &format, 1, 0, 7, &ref);
		if (err == 0) {
			roRenderContext context;
			err = fRenderer->Render(nullptr, 0, &ref, 1, &context);
		}
		// Ends the pass after a failure too, so that each BeginPass has its EndPass.
		fGroup->EndPass();
		// Filled in even when err is not 0: before the first picture the pass gives -2088, yet the
		// test still inspects the frame. The cast holds because FourBufferGroup makes no other
		// kind of frame. The pointer is borrowed.
		if (outFrame != nullptr)
			*outFrame = static_cast<FourBufferFrame*>(ref.frame);
		return err;
	}
	std::vector<uint32_t> presented()
	{
		FourBufferFrame* frame = nullptr;
		// Reading the log costs a render pass of its own, which may present one more picture. The
		// result is ignored, since a pass with nothing to show still has a log to return.
		render_pass(&frame);
		return frame != nullptr ? frame->Presented() : std::vector<uint32_t>();
	}
	xRef<FakeSession> fSession;
	xRef<FourBufferGroup> fGroup;
	xRef<roVideoCaptureRenderer> fRenderer;
	const moMediaRecord fFormat = video_capture_renderer_video_format(64, 48, '2vuy', 128);
};

TEST_F(roVideoCaptureRendererTest, BeforeTheFirstPictureNothingIsShownAndTheBuffersAreBlue)
{
	make();
	EXPECT_EQ(fRenderer->Type(), uint32_t('Rvid'));
	EXPECT_EQ(fRenderer->GetFlags(), 4u);
	roFrameRef none;
	// There is no buffer group yet, hence -2089. SetBufferGroup is also what starts the session.
	EXPECT_EQ(fRenderer->GetFrame(fGroup.Get(), &fSession->fFormat, 1, 0, 7, &none), -2089);
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	EXPECT_TRUE(fSession->IsRunning());
	EXPECT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	EXPECT_EQ(fSession->fStarts, 1);  // a running session is not started again
	roFrameRef out;
	EXPECT_EQ(fRenderer->RenderSource(&out, 1, nullptr), -2001);
	FourBufferFrame* frame = nullptr;
	EXPECT_EQ(render_pass(&frame), -2088);
	ASSERT_NE(frame, nullptr);
	EXPECT_TRUE(frame->Presented().empty());
	const uint8_t blue[4] = {224, 37, 112, 37};
	// Only the slots in use are checked, three here, not all four buffers. The offsets are the
	// start of the first row, its last four bytes (124 to 127) and a place in the last row. All
	// are multiples of 4, so the pattern lines up.
	for (int32_t slot = 0; slot < fRenderer->SlotCount(); ++slot) {
		for (size_t at : {size_t(0), size_t(124), size_t(128 * 47 + 60)})
			EXPECT_EQ(std::memcmp(frame->Buffer(slot).data() + at, blue, 4), 0) << slot << " at " << at;
	}
	EXPECT_EQ(fRenderer->Render(nullptr, 0, &none, 1, nullptr), -2087);
}

TEST_F(roVideoCaptureRendererTest, AFastCaptureSideKeepsTheNewestPicturesInOrder)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	// Five pictures for three slots and no pass in between: 4 and 5 take the places of 1 and 2,
	// which leaves 3, 4 and 5.
	for (uint32_t number = 1; number <= 5; ++number)
		ASSERT_EQ(tick(number, fFormat), 0);
	fRenderer->DataFlowChanged(wiTickAction::kFlowStarted);
	roFrameRef out;
	EXPECT_EQ(fRenderer->RenderSource(&out, 1, nullptr), 0);
	render_pass();
	render_pass();
	// This call is the third pass, enough for the three pictures that were kept.
	EXPECT_EQ(presented(), (std::vector<uint32_t>{3, 4, 5}));
	EXPECT_EQ(presented(), (std::vector<uint32_t>{3, 4, 5}));  // nothing new: nothing shown
	// Four passes in one format share a single frame.
	EXPECT_EQ(fGroup->fMade.load(), 1);
}

TEST_F(roVideoCaptureRendererTest, FillingSlotsAreNeverShownAndATickWithNoSlotIsDropped)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	ASSERT_EQ(tick(1, fFormat), 0);
	FourBufferFrame* frame = nullptr;
	ASSERT_EQ(render_pass(&frame), 0);
	frame->fUploadDone = false;  // presented slots stay on texture
	for (uint32_t number = 2; number <= 3; ++number) {
		ASSERT_EQ(tick(number, fFormat), 0);
		render_pass();
	}
	// Every slot on texture: the tick finds none and is dropped.
	const int32_t received = fRenderer->FramesReceived();
	// A dropped tick still returns 0, so only the unchanged FramesReceived count tells it from an
	// accepted one.
	ASSERT_EQ(tick(4, fFormat), 0);
	EXPECT_EQ(fRenderer->FramesReceived(), received);
	frame->fUploadDone = true;
	// Gives the renderer a pass in which uploads report done before a slot is asked for again.
	render_pass();
	// A decoder writes into a slot: not shown until it reports.
	void* buffer = nullptr;
	ASSERT_EQ(fRenderer->PrepareToRecieveTick(wiTickAction::kActionVideo, 0, 128 * 48, 1, 1000, 0, 0,
				  fFormat, &buffer),
		0);
	ASSERT_NE(buffer, nullptr);
	const uint32_t number = 5;
	std::memcpy(buffer, &number, sizeof number);
	render_pass();
	EXPECT_EQ(frame->Presented(), (std::vector<uint32_t>{1, 2, 3}));
	// This call makes the filled slot presentable. The second call finds no slot being filled and
	// gets -2085.
	ASSERT_EQ(fRenderer->TickReceivedToBuffer(wiTickAction::kActionVideo, 0, 0, 1, 1000, 0), 0);
	EXPECT_EQ(fRenderer->TickReceivedToBuffer(wiTickAction::kActionVideo, 0, 0, 1, 1000, 0), -2085);
	render_pass();
	EXPECT_EQ(frame->Presented(), (std::vector<uint32_t>{1, 2, 3, 5}));
}

TEST_F(roVideoCaptureRendererTest, TicksAreFlippedAndDeinterlacedAsTheirFormatSays)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	struct Case {
		int32_t height;
		uint32_t colourSpace;
		int32_t flags;
		int32_t wantRow5;  // the row byte that lands in row 5 (even bytes)
	};
	const Case cases[] = {
		{48, '2vuy', 0, 10},    // as it is
		{-48, '2vuy', 0, 84},   // bottom-up: row 5 comes from source row 42
		{48, '2vuy', 2, 11},    // average of rows 5 and 6: (10 + 12) / 2
		{48, 'rgb ', 2, 10},    // only '2vuy' is deinterlaced
	};
	for (const Case& c : cases) {
		const int32_t rowBytes = c.colourSpace == '2vuy' ? 128 : 256;
		const moMediaRecord format = video_capture_renderer_video_format(64, c.height, c.colourSpace, rowBytes);
		ASSERT_EQ(tick(9, format, c.flags), 0);
		FourBufferFrame* frame = nullptr;
		render_pass(&frame);
		render_pass(&frame);  // a format change is shown from the next pass
		ASSERT_NE(frame, nullptr);
		bool found = false;
		for (int32_t slot = 0; slot < fRenderer->SlotCount(); ++slot) {
			const std::vector<uint8_t>& buffer = frame->Buffer(slot);
			// The slot that took the picture is not known, so all are searched. Byte 8 is an even
			// byte past the number, and the size check makes sure row 5 exists. No earlier case
			// leaves the value wanted by the next one in a buffer of the same layout.
			if (buffer.size() >= size_t(rowBytes) * 6 && buffer[size_t(rowBytes) * 5 + 8] == uint8_t(c.wantRow5))
				found = true;
		}
		EXPECT_TRUE(found) << c.height << " '" << std::string(reinterpret_cast<const char*>(&c.colourSpace), 4)
						   << "' flags " << c.flags;
	}
}

TEST_F(roVideoCaptureRendererTest, AFormatChangeShowsTheOldFrameUntilThePictureOfTheNewOne)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	ASSERT_EQ(tick(1, fFormat), 0);
	FourBufferFrame* oldFrame = nullptr;
	render_pass(&oldFrame);
	const moMediaRecord smaller = video_capture_renderer_video_format(32, 24, '2vuy', 64);
	void* buffer = nullptr;
	ASSERT_EQ(fRenderer->PrepareToRecieveTick(wiTickAction::kActionVideo, 0, 64 * 24, 1, 1000, 0, 0,
				  smaller, &buffer),
		0);
	ASSERT_NE(buffer, nullptr);
	uint32_t number = 2;
	std::memcpy(buffer, &number, sizeof number);
	// While the new picture is written, the old frame and format stay.
	FourBufferFrame* during = nullptr;
	EXPECT_EQ(render_pass(&during), 0);
	EXPECT_EQ(during, oldFrame);
	EXPECT_EQ(oldFrame->Presented(), std::vector<uint32_t>{1});
	zRecord format;
	fRenderer->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 64);
	// The format switches here, not in a pass: GetFormat goes from width 64 to 32 with no render
	// in between.
	ASSERT_EQ(fRenderer->TickReceivedToBuffer(wiTickAction::kActionVideo, 0, 0, 1, 1000, 0), 0);
	fRenderer->GetFormat(&format, 0);
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 32);
	EXPECT_TRUE(format.AsBool(kMoLiveSequence, false));
	EXPECT_TRUE(fRenderer->SupportsFormat(&format));
	FourBufferFrame* after = nullptr;
	render_pass(&after);
	EXPECT_NE(after, oldFrame);
	// The new frame starts with an empty log, so picture 1 must not turn up in it.
	EXPECT_EQ(after->Presented(), std::vector<uint32_t>{2});
}

TEST_F(roVideoCaptureRendererTest, RefusedTicksGiveTheirSlotBack)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	const std::vector<uint8_t> bytes = picture(1, 128, 48);
	// Five rounds of five refusals against three slots: if a refusal kept its slot, the renderer
	// would soon have none left for the good ticks below.
	for (int32_t i = 0; i < 5; ++i) {
		// Shorter than its rows; wider than the frame; longer than a sub-buffer.
		EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionVideo, 0, bytes.data(), 128 * 47, 1, 1000, 0, 0, fFormat),
			-2086);
		const moMediaRecord wider = video_capture_renderer_video_format(66, 48, '2vuy', 128);
		EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionVideo, 0, bytes.data(), 128 * 48, 1, 1000, 0, 0, wider),
			-2086);
		// Rows shorter than the frame's pixels: the copy would run past them.
		for (const uint32_t flags : {0u, uint32_t(wiTickAction::kFlagDeinterlace)}) {
			// 64 pixels need 128 bytes a row and these rows have 100. Both the plain and the
			// deinterlacing path must refuse them.
			const moMediaRecord shortRows = video_capture_renderer_video_format(64, 48, '2vuy', 100);
			EXPECT_EQ(fRenderer->Tick(wiTickAction::kActionVideo, 0, bytes.data(), 100 * 48, 1, 1000, 0,
						  int32_t(flags), shortRows),
				-2086);
		}
		void* buffer = nullptr;
		EXPECT_EQ(fRenderer->PrepareToRecieveTick(wiTickAction::kActionVideo, 0, 128 * 49, 1, 1000, 0,
					  0, fFormat, &buffer),
			-2086);
		EXPECT_EQ(buffer, nullptr);
	}
	// Three pictures need all three slots, so seeing 1, 2 and 3 shows that none was lost.
	for (uint32_t number = 1; number <= 3; ++number)
		ASSERT_EQ(tick(number, fFormat), 0);
	render_pass();
	render_pass();
	EXPECT_EQ(presented(), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(roVideoCaptureRendererTest, WakeAndSleepCountUsersAndMpegGetsFourSlots)
{
	make(true);
	EXPECT_EQ(fRenderer->SlotCount(), 4);
	fRenderer->Wake();
	fRenderer->Wake();
	fRenderer->Sleep();
	fRenderer->Sleep();
	fRenderer->Wake();
	// Only the change from no user to one, or from one to none, reaches the session: the count
	// runs 1, 2, 1, 0, 1 and gives true, false, true.
	EXPECT_EQ(fSession->fEnables, (std::vector<bool>{true, false, true}));
	xRef<roRenderer> shared(fRenderer->Acquire());
	EXPECT_EQ(shared.Get(), fRenderer.Get());
	make(false);
	EXPECT_EQ(fRenderer->SlotCount(), 3);
}

TEST_F(roVideoCaptureRendererTest, ListenersHearTheFlowUnderMaskThree)
{
	make();
	std::vector<std::pair<int32_t, int32_t>> log;
	void* raw = nullptr;
	ASSERT_EQ(fRenderer->QueryInterface(kroXIDataFlowNotification, &raw), 0);
	auto* notification = static_cast<roXIDataFlowNotification*>(raw);
	notification->AddListener(new Listener(5, &log));
	fRenderer->DataFlowChanged(wiTickAction::kFlowStarted);
	fRenderer->DataFlowChanged(wiTickAction::kFlowStarted);
	fRenderer->DataFlowChanged(wiTickAction::kFlowStopped);
	EXPECT_EQ(log, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 0}, {3, 1}}));
	// RemoveListener hands the listener back to the caller, who deletes it. A second removal under
	// the same id finds nothing and returns null.
	delete notification->RemoveListener(5);
	EXPECT_EQ(notification->RemoveListener(5), nullptr);
	notification->Release();

	ASSERT_EQ(fRenderer->QueryInterface(kroXICapturePlugs, &raw), 0);
	auto* plugs = static_cast<roXICapturePlugs*>(raw);
	EXPECT_EQ(plugs->GetSession(), fSession.Get());
	EXPECT_EQ(plugs->GetDeviceInputCount(nullptr, nullptr), -2083);
	plugs->Release();
}

// A capture thread at 60 Hz and a render loop at 30 Hz: every picture
// shown is newer than the one before, and none is shown while filling.
TEST_F(roVideoCaptureRendererTest, CaptureAndRenderThreadsMeetCleanly)
{
	make();
	ASSERT_EQ(fRenderer->SetBufferGroup(fGroup.Get()), 0);
	std::atomic<bool> stop{false};
	std::thread capture([&] {
		uint32_t number = 1;
		auto next = std::chrono::steady_clock::now();
		while (!stop.load()) {
			// Even numbers are deinterlaced and odd ones copied, so both paths run against the
			// render loop. The number survives averaging because the first two rows both carry it.
			tick(number, fFormat, number % 2 == 0 ? 2 : 0);
			number++;
			// The due time moves on by a fixed step from the last due time, not from now, so late
			// wake-ups do not add up.
			next += std::chrono::microseconds(16'667);
			std::this_thread::sleep_until(next);
		}
	});
	FourBufferFrame* frame = nullptr;
	auto next = std::chrono::steady_clock::now();
	const auto end = next + std::chrono::seconds(3);
	while (std::chrono::steady_clock::now() < end) {
		render_pass(&frame);
		next += std::chrono::microseconds(33'333);
		std::this_thread::sleep_until(next);
	}
	stop = true;
	// The thread uses locals of this test by reference and must end before they do. The fatal
	// assertion comes after the join, because returning early with the thread still joinable would
	// terminate the program.
	capture.join();
	ASSERT_NE(frame, nullptr);
	const std::vector<uint32_t> shown = frame->Presented();
	// Three seconds at 30 passes a second allow about 90 pictures; asking for more than 30 leaves
	// room for a busy machine.
	EXPECT_GT(shown.size(), 30u);
	// The comparison is strict, so a picture shown twice fails as well. Gaps are allowed, since
	// about two pictures arrive for each pass.
	for (size_t i = 1; i < shown.size(); ++i)
		EXPECT_LT(shown[i - 1], shown[i]) << "at " << i;
}

}  // namespace
