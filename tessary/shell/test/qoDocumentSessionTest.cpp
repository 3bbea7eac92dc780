/*
 * Checks clock control, the end of a display, and a document session built over both. The clock
 * tests hand the controller a factory that makes fake clocks, so starts, stops and media times can
 * be read without waiting, while one test uses real ticking clocks. The session tests go through a
 * fixture whose Open() builds clocks, document, icon service and session in that order and passes
 * ownership of the last pieces to the session. Work done on the worker thread is only looked at
 * after Drain(), which waits for the jobs ahead of it.
 */
#include "qoSessionFixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bShotAccessors.h"
#include "bShotModel.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "qoActions.h"
#include "qoAssetIconMaker.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoShotFactory.h"
#include "qoTickerSet.h"
#include "qoWorkerThread.h"
#include "roAudioBufferGroup.h"
#include "roAudioOutputBuffer.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "xRef.h"
#include "zUndo.h"

namespace {

using namespace std::chrono_literals;

// A clock that counts its starts and stops and never ticks.
class CountingClock : public moSystemClock {
public:
	// The clock keeps bare pointers, so the two counters must outlive it; the tests declare them
	// before the controller that owns the clocks.
	explicit CountingClock(double rate, std::atomic<int32_t>* starts, std::atomic<int32_t>* stops)
		: moSystemClock(rate), fStarts(starts), fStops(stops) {}

	// No thread is made, so null is returned and only the count shows that a start was asked for.
	zThread* StartTicking(int64_t, const char*, uint8_t) override
	{
		(*fStarts)++;
		return nullptr;
	}
	void StopTicking() override { (*fStops)++; }

private:
	std::atomic<int32_t>* fStarts;
	std::atomic<int32_t>* fStops;
};

TEST(qoClockController, DisplayRatesAndRestarts)
{
	// A given rate of 0 means 30 and -1 means 60, while a positive one such as 15 is taken as it
	// is. Only the current clock follows it: the master stays at 30 and the preview at 15.
	const struct {
		int32_t given;
		double rate;
	} kRates[] = { { 0, 30 }, { -1, 60 }, { 15, 15 } };
	for (const auto& row : kRates) {
		std::atomic<int32_t> starts{ 0 };
		std::atomic<int32_t> stops{ 0 };
		qoClockController clocks(nullptr, nullptr, row.given,
			[&](double rate) { return new CountingClock(rate, &starts, &stops); });
		EXPECT_EQ(clocks.CurrentClock()->GetRate(), row.rate) << row.given;
		EXPECT_EQ(clocks.MasterClock()->GetRate(), 30);
		EXPECT_EQ(clocks.PreviewClock()->GetRate(), 15);
		clocks.StartClocks(0);
		// All the clocks from the factory share these counters, so two starts mean that the
		// preview clock was left out; it has a start call of its own.
		EXPECT_EQ(starts.load(), 2);

		clocks.SetFrameRate(row.given);
		EXPECT_EQ(starts.load(), 2) << "the same rate restarts nothing";
		EXPECT_EQ(stops.load(), 0);
		// The new rate has to differ from the present one or nothing restarts. The row with 15
		// therefore goes to 0, which is 30 a second, and the other rows go to 15.
		clocks.SetFrameRate(row.given == 15 ? 0 : 15);
		EXPECT_EQ(stops.load(), 2);
		// The counters are not reset between steps: two starts from StartClocks and two from the
		// rate change make four.
		EXPECT_EQ(starts.load(), 4);
		EXPECT_EQ(clocks.CurrentClock()->GetRate(), row.given == 15 ? 30 : 15);
	}
}

// A clock that answers a set media time while started and, stopped,
// refuses as a system clock does; it keeps the time it was started at.
class SetTimeClock : public moSystemClock {
public:
	explicit SetTimeClock(double rate) : moSystemClock(rate) {}

	zThread* StartTicking(int64_t startMediaTime, const char*, uint8_t) override
	{
		fStartedAt = startMediaTime;
		fMediaTime = startMediaTime;
		fTicking = true;
		return nullptr;
	}
	void StopTicking() override { fTicking = false; }
	int32_t GetTime(mo_time_rec& time) const override
	{
		// Because a stopped clock gives no time, a rate change has to read the master's time
		// before it stops the clocks; read afterwards, the position would be lost.
		if (!fTicking)
			return moerr_clock_not_ticking;
		time.media_time = fMediaTime;
		return 0;
	}

	// Starts at -1 so that a clock never started can be told from one started at 0.
	int64_t fStartedAt = -1;
	int64_t fMediaTime = 0;
	bool fTicking = false;
};

// A new display rate goes on from the master clock's media time: going
// back to 0 would hold every consumer's frames and every timed take until
// the clocks caught up with where they were.
TEST(qoClockController, ARateChangeGoesOnFromTheMasterTime)
{
	qoClockController clocks(nullptr, nullptr, 0, [](double rate) { return new SetTimeClock(rate); });
	// The casts hold because the factory above makes nothing but SetTimeClock. Both pointers are
	// used again after the rate change, so the test also depends on the controller keeping the
	// same clock objects and giving the display clock a new rate in place.
	auto* master = static_cast<SetTimeClock*>(clocks.MasterClock());
	auto* display = static_cast<SetTimeClock*>(clocks.CurrentClock());
	clocks.StartClocks(0);
	// Only the master is moved; the display clock still answers 0. A start at 5000000 on both
	// clocks can thus only have come from the master.
	master->fMediaTime = 5000000;
	clocks.SetFrameRate(-1);
	EXPECT_EQ(display->GetRate(), 60);
	EXPECT_EQ(master->fStartedAt, 5000000);
	EXPECT_EQ(display->fStartedAt, 5000000);
}

TEST(qoClockController, RealClocksTickAndStop)
{
	qoClockController clocks(nullptr, nullptr, 0);
	clocks.StartClocks(0);
	clocks.StartPreviewClock();
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	mo_time_rec time;
	// The time record is looked at only after GetTime has returned 0, since that call fills it.
	// Three ticks show a running clock and not just a started one, and the deadline keeps a dead
	// clock from hanging the test.
	while (clocks.MasterClock()->GetTime(time) == 0 && time.tick_sequence < 3)
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the master clock does not tick";
	EXPECT_TRUE(clocks.PreviewClock()->IsTicking());
	clocks.SetFrameRate(-1);
	EXPECT_EQ(clocks.CurrentClock()->GetRate(), 60);
	EXPECT_TRUE(clocks.CurrentClock()->IsTicking());
}

TEST(qoClockController, TheFirstDisplayIsKept)
{
	xRef<roMediaBuffer> first(new roMediaBuffer);
	xRef<roMediaBuffer> second(new roMediaBuffer);
	{
		xRef<roBufferGroup> group(new roBufferGroup);
		qoClockController clocks(group.Get(), nullptr, 0);
		clocks.SetDisplay(first.Get());
		clocks.SetDisplay(second.Get());
		EXPECT_EQ(clocks.DisplayTarget(), first.Get());
		// AddRef is used to read the count: the test's xRef, the controller and this call make 3.
		// The Release that follows gives back the reference taken here. The refused second display
		// shows 2, as the controller holds none of it.
		EXPECT_EQ(first->AddRef(), 3) << "the controller holds one reference";
		first->Release();
		EXPECT_EQ(second->AddRef(), 2);
		second->Release();
	}
	// The controller is gone with its scope, which leaves the test's reference and the one just
	// taken.
	EXPECT_EQ(first->AddRef(), 2) << "released with the controller";
	first->Release();
}

// The display's steps as the controller's end takes them.
class StepDisplay : public roMediaBuffer {
public:
	// Notes the step and then still does the base class's work, unlike FinishDrawing, which only
	// notes it.
	void SetRenderParams(const mo_time_rec& time) override
	{
		steps += "params;";
		roMediaBuffer::SetRenderParams(time);
	}
	void FinishDrawing(int32_t) override { steps += "finish;"; }
	std::string steps;
};

TEST(qoClockController, EndsTheDisplayWithEmptyParametersThenFinishesDrawing)
{
	xRef<StepDisplay> display(new StepDisplay);
	{
		xRef<roBufferGroup> group(new roBufferGroup);
		// Declared after the group, so it is destroyed first and its destructor can still reach
		// the group. The display is held outside the scope, so its steps can be read once the
		// controller has ended.
		qoClockController clocks(group.Get(), nullptr, 0);
		clocks.SetDisplay(display.Get());
	}
	EXPECT_EQ(display->steps, "params;finish;");
	xRef<StepDisplay> alone(new StepDisplay);
	{
		qoClockController clocks(nullptr, nullptr, 0);
		clocks.SetDisplay(alone.Get());
	}
	EXPECT_EQ(alone->steps, "") << "without a video group the display is only released";
}

// Counts the icons it is asked to render.
class CountingMaker : public qoAssetIconMaker {
public:
	using qoAssetIconMaker::qoAssetIconMaker;
	// Atomic because the icon jobs run on the worker while the test reads the count from its own
	// thread.
	std::atomic<int32_t> renders{ 0 };

protected:
	// Answers that there is no icon and leaves the picture untouched, so a request costs nothing
	// but the count.
	int32_t render(int32_t, const zRecord&, clPicture*) override
	{
		renders++;
		return kKindNoIcon;
	}
};

class qoDocumentSessionTest : public qoSessionFixture {
protected:
	// A session over a new document; the result of making it.
	int32_t Open(roBufferGroup* audio)
	{
		// The session gets a bare pointer to these clocks, and assigning here destroys the earlier
		// ones. A test that opens twice must reset the first session before the second Open().
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), audio, 0,
			[this](double rate) { return new CountingClock(rate, &fStarts, &fStops); });
		// The icon service takes bare pointers to the document's manager and models before the
		// document is moved into the session. They stay good because the move hands over the
		// pointer and leaves the object where it is.
		auto document = NewDocument<qoDocument>();
		auto icons = std::make_unique<qoAssetIconService>();
		EXPECT_EQ(icons->Setup(document->AssetManager(), document->IconModel(), document->LiveModel(), {}), 0);
		// Made after Setup because it shares the service's cache and stock pictures. The service
		// then owns it, and fMaker is only a way to read the count while the session lives.
		auto maker = std::make_unique<CountingMaker>(document->AssetManager(), document->IconModel(),
			icons->Cache(), icons->AudioPicture(), icons->NoIconPicture());
		fMaker = maker.get();
		icons->SetIconMaker(std::move(maker));
		// Neither 0 nor -1, the results the tests expect, so a constructor that never set the
		// result would show up as 99.
		int32_t result = 99;
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::move(icons), &result);
		return result;
	}
	// Every job posted so far has run.
	bool Drain()
	{
		// Posts a marker job and waits for it, which relies on the worker running its jobs in the
		// order they were posted. The answer is false when the marker has not run within ten
		// seconds.
		std::promise<void> done;
		fSession->WorkerThread()->Post(
			[](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done, nullptr,
			false);
		return done.get_future().wait_for(10s) == std::future_status::ready;
	}

	std::atomic<int32_t> fStarts{ 0 };
	std::atomic<int32_t> fStops{ 0 };
	CountingMaker* fMaker = nullptr;
};

TEST_F(qoDocumentSessionTest, BuiltAndTornDownInOrder)
{
	// A missing audio group is reported as -1, yet the session is still built: the worker, editor
	// model and buffer group checked below are all there, and only the audio output is null.
	EXPECT_EQ(Open(nullptr), -1) << "no audio group";
	EXPECT_EQ(fSession->AudioOutput(), nullptr);
	EXPECT_TRUE(fSession->WorkerThread()->IsRunning());
	ASSERT_NE(fSession->EditorModel(), nullptr);
	EXPECT_EQ(fSession->EditorModel()->Theater(), fSession->Document()->Theater());
	EXPECT_EQ(fSession->BufferGroup(), fGroup.Get());
	EXPECT_NE(fSession->SessionId(), 0u);
	EXPECT_EQ(fSession->SplashAssetId(), 0);
	const uint32_t first = fSession->SessionId();

	// A switch posted to the worker that never runs is freed with the session.
	fSession->WorkerThread()->Stop();
	fSession->Actions()->Switch('norm', false, 0, qoActions::kModeAsync, 1000);
	fSession.reset();
	Open(nullptr);
	EXPECT_NE(fSession->SessionId(), first);
}

// The change watcher: an edit inside a shot that has an asset asks for
// one icon of it; an edit of any other event asks for none.
TEST_F(qoDocumentSessionTest, EditsOfAShotQueueOneIconOfIt)
{
	Open(nullptr);
	qoDocument* document = fSession->Document();
	int32_t shotID = 0;
	int32_t assetID = 0;
	ASSERT_EQ(qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &shotID, &assetID, kLayerNormal,
		false, false), 0);
	bShotAccessor shot(shotID, document->Theater(), roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor layer;
	ASSERT_EQ(shot.FindNormalLayer(&layer, true), 0);
	shot.Touch();  // a shot carries its change counter once edited
	// Delivers and runs whatever the set-up itself asked for, so that those icons fall into the
	// count taken next and not into the test's own.
	Pump();
	ASSERT_TRUE(Drain());
	const int32_t before = fMaker->renders.load();

	// An edit of the layer, taken back: undoing moves the change counter
	// of the layer and of every parent that carries one.
	zUndo undo;
	bLayerAccessor edited;
	// The shot's accessor was made without an undo, so the same layer is reached through a second
	// accessor that carries one; otherwise there would be nothing to take back.
	edited.Attach(layer.GetRecordID(), document->Theater(), roEventAccessor::kLockPerCall, &undo);
	// The edit and its undo are two changes made before one Pump(), and together they must ask for
	// one icon, not two.
	ASSERT_EQ(edited.SetSceneID(7), 0);
	ASSERT_EQ(edited.Undo(0, false), 0);
	Pump();
	ASSERT_TRUE(Drain());
	EXPECT_EQ(fMaker->renders.load(), before + 1);

	// The staging event is touched in the same way as the shot was, but it is not inside a shot
	// with an asset, so the count must stay at before + 1.
	roEventAccessor elsewhere(document->LiveModel()->StagingEventId(), document->Theater(),
		roEventAccessor::kLockPerCall, nullptr);
	elsewhere.Touch();
	Pump();
	ASSERT_TRUE(Drain());
	EXPECT_EQ(fMaker->renders.load(), before + 1);
}

TEST_F(qoDocumentSessionTest, AudioOutputPlaysThroughTheNullDevice)
{
	xRef<roAudioBufferGroup> audio(new roAudioBufferGroup("null"));
	ASSERT_EQ(audio->Open(), 0);
	ASSERT_EQ(Open(audio.Get()), 0);
	auto* output = static_cast<roAudioOutputBuffer*>(fSession->AudioOutput());
	ASSERT_NE(output, nullptr);
	EXPECT_EQ(output->AsInt32(kMoSampleRate, 0), 44100);
	// 44100 samples a second divided by 30 ticks a second is 1470 samples for each tick.
	EXPECT_EQ(output->GetSampleCount(), 1470) << "one tick at 30 a second";
	output->StartOutput();
	output->AddOutputUser();
	for (int32_t tick = 0; tick < 6; tick++) {
		output->ClearPixels();
		output->Flush();
		EXPECT_EQ(output->FlushResult(), 0);
	}
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	int64_t now = 0;
	// Waits until the device's clock has reached the time at which the next sample would start, so
	// what was flushed has been played before the output is stopped.
	while (audio->GetDeviceTime(&now) == 0 && now < output->GetNextSampleTime()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the null device does not play";
		std::this_thread::sleep_for(2ms);
	}
	// Undoes the two starting calls in reverse: the user leaves first, then the output stops.
	output->RemoveOutputUser();
	output->StopOutput();
}

// A one-off render stages the shot and runs copies of the ticker set's
// programs over it; the set's own programs stay as they were.
TEST_F(qoDocumentSessionTest, RenderShotOnceRunsCopiesOfTheTickersPrograms)
{
	Open(nullptr);
	qoDocument* document = fSession->Document();
	bShotModel* live = document->LiveModel();
	// The fake file layer answers for this path with one default stream, so no real media file is
	// needed.
	fFiles->SetStreams("/media/once.mov", { bFakeStream{} });
	int32_t assetID = 0;
	ASSERT_EQ(document->AddMediaToLayer('norm', "/media/once.mov", &assetID), 0);
	zRecord asset;
	ASSERT_EQ(document->AssetManager()->GetAsset(assetID, &asset), 0);
	bShotAccessor shot(asset.AsInt32(kKeyShotID, 0), document->Theater(), roEventAccessor::kLockPerCall, nullptr);

	// An empty ticker set is no error; the call returns 0 because there is no program to copy.
	qoTickerSet none;
	EXPECT_EQ(fClocks->RenderShotOnce(&shot, live, none), 0) << "nothing to run";
	xRef<roMediaBuffer> output(new roMediaBuffer);
	qoTickerSet tickers;
	ASSERT_EQ(tickers.Create(fGroup.Get(), output.Get(), nullptr, nullptr, live, fClocks->MasterClock(), nullptr, 0,
				  qoTickerSet::kFlagSnapshotBuild),
		0);
	ASSERT_NE(tickers.GetVideoProgram(), nullptr);
	EXPECT_EQ(fClocks->RenderShotOnce(&shot, live, tickers), 0);
	// The lock is held for as long as the record pointer is in use, since it points to a record
	// the theater owns and may change.
	document->Theater()->LockRead();
	const zRecord* staged = document->Theater()->GetRecord(live->StagingEventId());
	ASSERT_NE(staged, nullptr);
	EXPECT_GT(staged->ChildCount(), 0) << "the shot was staged";
	document->Theater()->UnlockRead();
	EXPECT_EQ(fClocks->RenderShotOnce(nullptr, live, tickers), -1);
}

}  // namespace
