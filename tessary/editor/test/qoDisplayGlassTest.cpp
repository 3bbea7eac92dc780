// The video display glass on a view of the video view kind in an
// offscreen window: its OpenGL on EGL's surfaceless display, the
// session's groups real (OpenGL, or memory displays whose pictures reach
// the view headless).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "OGLImplementation_egl.h"
#include "OpenGLView_qt.h"
#include "bPrefs.h"
#include "eRukVocabulary.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eView.h"
#include "moClock.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "qoseBench.h"
#include "roMediaBuffer.h"
#include "roMemoryDisplayGroup.h"
#include "roPlatform.h"
#include "xRef.h"

namespace {

constexpr const char* kDisplayGlassWindow =
	"<eView><glview name='preview' shadow='true' cpu_preview='true'/>"
	"<eStaticText name='label' title='not a video view'/></eView>";

const char* const kTickerThreads[] = { qoDisplayGlass::kOwnTickerName, qoDisplayGlass::kSharedTickerName,
	qoTickerSet::kAudioTickerName };

int32_t ticker_threads()
{
	int32_t count = 0;
	for (const char* name : kTickerThreads)
		count += qoseThreadsNamed(name);
	return count;
}

moMediaRecord video_format()
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 320);
	format.SetInt32(kMoHeight, 240);
	format.SetFloat(kMoFPS, 30.0f);
	return format;
}

// A group that answers success and makes no device.
class NoDeviceGroup : public roMemoryDisplayGroup {
public:
	int32_t CreateOutputDevice(void*, zRecord*, int32_t, roMediaBuffer** outBuffer) override
	{
		*outBuffer = nullptr;
		return 0;
	}
};

class qoDisplayGlassTest : public qoseSessionFixture {
protected:
	// A session on the group, its window with the glass embedded.
	void Open(uint32_t groupFlags, uint32_t aspectType = 'ntsc')
	{
		MakeSession(groupFlags, aspectType);
		Embed();
	}
	void Embed()
	{
		qoseRegisterKinds(fPhoenix);
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kDisplayGlassWindow, 400, 300);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new qoDisplayGlass(fPurse, fSession.get());
		fWindow->Embed(fGlass);
	}
	int32_t AttachOwn(const char* view, roMediaBuffer* audio = nullptr)
	{
		return fGlass->AttachDisplay(view, fSession->Document()->LiveModel(), video_format(),
			fClocks->CurrentClock(), 0, audio, nullptr);
	}
	void TearDown() override
	{
		fWindow.reset();
		qoseSessionFixture::TearDown();
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoseWindow> fWindow;
	qoDisplayGlass* fGlass = nullptr;  // the sash's
};

// The tickers render the document's frame size (halved at half size) and
// the view keeps the document's proportion with a minimum width for a
// height of 240: also the 720 x 480 (1.5) of a document that names no
// ratio, or one unknown here, whose view had no proportion before.
struct qoDisplayShape {
	uint32_t aspectType;
	bool half;
	int32_t width, height;
	float proportion;
	int32_t minimumWidth;
};

class qoDisplayGlassShapeTest : public qoDisplayGlassTest, public ::testing::WithParamInterface<qoDisplayShape> {};

TEST_P(qoDisplayGlassShapeTest, TheDocumentsSizeAndShape)
{
	const qoDisplayShape& shape = GetParam();
	Open(0, shape.aspectType);
	fGlass->SetHalfSize(shape.half);
	ASSERT_EQ(AttachOwn("preview"), 0);
	eView* view = fWindow->View("preview");
	ASSERT_FALSE(view->ExistsID(kRukProportional));
	fGlass->UpdateVideoSize();
	roMediaBuffer* target = fGlass->GetTickerSet()->GetVideoTarget();
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(target->AsInt32(kMoWidth, 0), shape.width);
	EXPECT_EQ(target->AsInt32(kMoHeight, 0), shape.height);
	EXPECT_FLOAT_EQ(view->AsFloat(kRukProportional, 0.0f), shape.proportion);
	EXPECT_EQ(view->AsInt32(kRukMinWidth, 0), shape.minimumWidth);
	EXPECT_EQ(view->MinMax().left, shape.minimumWidth);
}

INSTANTIATE_TEST_SUITE_P(Shapes, qoDisplayGlassShapeTest,
	::testing::Values(qoDisplayShape{ '720V', true, 640, 360, 1.7777778f, 426 },
		qoDisplayShape{ 'ntsc', false, 720, 480, 1.5f, 360 }, qoDisplayShape{ 0, false, 720, 480, 1.5f, 360 }));

TEST_F(qoDisplayGlassTest, NoVideoViewGivesMinusOneAndStartsNothing)
{
	Open(roPlatform::kVideoGroupMemory);
	fGlass->Start();  // not attached: nothing
	fGlass->SetTickContext(7);
	fGlass->SetAudioPaused(true);
	fGlass->Stop();
	for (const char* name : { "no_such_view", "label" }) {
		SCOPED_TRACE(name);
		EXPECT_EQ(AttachOwn(name), -1);
		EXPECT_EQ(fGlass->GetTickerSet(), nullptr);
		fGlass->Start();
		EXPECT_EQ(ticker_threads(), 0);
	}
}

// A group that makes no device without saying so leaves the glass
// unattached, and the caller learns of it.
TEST_F(qoDisplayGlassTest, NoOutputDeviceIsAFailure)
{
	MakeSessionOn(new NoDeviceGroup, 'ntsc');
	Embed();
	EXPECT_EQ(AttachOwn("preview"), -1);
	EXPECT_EQ(fGlass->GetTickerSet(), nullptr);
	EXPECT_EQ(fGlass->GetOutputBuffer(), nullptr);
	fGlass->Start();
	EXPECT_EQ(ticker_threads(), 0);
}

TEST_F(qoDisplayGlassTest, OwnModeHasNoAudioTickerEvenWithAnAudioOutput)
{
	Open(roPlatform::kVideoGroupMemory);
	xRef<roMediaBuffer> audio(new roMediaBuffer);
	ASSERT_EQ(AttachOwn("preview", audio.Get()), 0);
	ASSERT_NE(fGlass->GetTickerSet(), nullptr);
	EXPECT_EQ(fGlass->GetTickerSet()->GetAudioTicker(), nullptr);
	EXPECT_NE(fGlass->GetTickerSet(), fSession->TickerSet());
	fGlass->Start();
	EXPECT_EQ(qoseThreadsNamed(qoDisplayGlass::kOwnTickerName), 1);
	EXPECT_EQ(qoseThreadsNamed(qoTickerSet::kAudioTickerName), 0);
	fGlass->RemoveHandlers();
	EXPECT_EQ(fGlass->GetTickerSet(), nullptr);
	EXPECT_EQ(ticker_threads(), 0);
}

TEST_F(qoDisplayGlassTest, PreferencesToggleScaleVideoAndTheShadow)
{
	Open(roPlatform::kVideoGroupMemory);
	ASSERT_EQ(AttachOwn("preview"), 0);
	const struct {
		bool scaleVideo;
		bool shadows;
	} kCases[] = { { false, false }, { true, true }, { false, true } };
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.scaleVideo);
		zRecord record;
		bPrefs prefs(record);
		bPrefsSection advanced;
		prefs.Advanced(advanced);
		advanced.SetScaleVideo(c.scaleVideo);
		bPrefsSection performance;
		prefs.Performance(performance);
		performance.SetDropShadows(c.shadows);
		fGlass->Prefs_Changed(record);
		EXPECT_EQ((fGlass->GetTickerSet()->Flags() & qoDisplayGlass::kFlagScaleVideoOff) != 0, !c.scaleVideo);
		EXPECT_EQ(fWindow->View("preview")->AsBool('shdT', !c.shadows), c.shadows);
	}
}

TEST_F(qoDisplayGlassTest, SharedModeStopsTheSessionsSetAndKeepsIt)
{
	Open(roPlatform::kVideoGroupMemory);
	qoTickerSet* shared = fSession->TickerSet();
	ASSERT_EQ(fGlass->AttachDisplay("preview", fSession->Document()->LiveModel(), video_format(),
				  fClocks->CurrentClock(), 0, fSession->AudioOutput(), shared),
		0);
	EXPECT_EQ(fGlass->GetTickerSet(), shared);
	fGlass->Start();
	EXPECT_EQ(qoseThreadsNamed(qoDisplayGlass::kSharedTickerName), 1);
	fGlass->RemoveHandlers();
	EXPECT_EQ(fGlass->GetTickerSet(), nullptr);
	EXPECT_EQ(ticker_threads(), 0);
	ASSERT_EQ(fSession->TickerSet(), shared);
	EXPECT_NE(shared->GetVideoTicker(), nullptr) << "the set is kept whole";
}

// A clock the test ticks by hand, one render-and-present tick at a time.
class HandClock : public moClock {
public:
	void Tick()
	{
		mo_time_rec time;
		time.tick_sequence = ++fTicks;
		time.media_time = fTicks * 33333;
		time.system_time = time.media_time;
		time.clock_id = ClockID();
		time.kind = kMoTimeKindTick;
		ProduceTime(time, moTickDelivery::kWatcherThread);
	}
	int64_t fTicks = 0;
};

// Memory displays hand their pictures to the view headless: the view's
// picture counter moves within five ticks of the start. Each tick waits
// for the picture (or a generous deadline) before the next is given.
TEST_F(qoDisplayGlassTest, HeadlessPicturesReachTheViewSoonAfterStart)
{
	Open(roPlatform::kVideoGroupMemory);
	xRef<HandClock> clock(new HandClock);
	ASSERT_EQ(fGlass->AttachDisplay("preview", fSession->Document()->LiveModel(), video_format(), clock.Get(), 0,
				  nullptr, nullptr),
		0);
	auto* view = dynamic_cast<OpenGLView_qt*>(fWindow->View("preview"));
	ASSERT_NE(view, nullptr);
	ASSERT_NE(view->Implementation(), nullptr);
	const int32_t before = view->Implementation()->ImageCounter();
	fGlass->Start();
	bool shown = false;
	while (!shown && clock->fTicks < 5) {
		clock->Tick();
		shown = eProcessEventsUntil([&] { return view->Implementation()->ImageCounter() > before; },
			std::chrono::seconds(10));
	}
	EXPECT_TRUE(shown) << "no headless picture after " << clock->fTicks << " ticks";
	fGlass->Stop();
}

}  // namespace
