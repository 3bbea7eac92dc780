// The playback panel inside the shot editor window: its tables, the in
// and out points of a 10 s movie, a live source without time controls,
// the document marked dirty, the time watcher's coalescing posts and the
// locked-to-live position of a paused on-air copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "bAssetManager.h"
#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoClockController.h"
#include "qoTicker.h"
#include "roAudioBufferGroup.h"
#include "roMediaBuffer.h"
#include "roAudioInterfaces.h"
#include "roFieldIDs.h"
#include "xRef.h"
#include <chrono>
#include "eRukVocabulary.h"
#include "eView.h"
#include "jigManager.h"
#include "moFiles.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePlaybackGlass.h"
#include "qoseWindowGlass.h"
#include "qoseWindowKit.h"
#include "roMovieFileRenderer.h"
#include "roPlatform.h"
#include "roVolumeAccessor.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zUndo.h"

namespace {

constexpr int64_t kPlaybackGlassSecond = 1000000;

TEST(qosePlaybackTables, WhenFinishedPopupMapsBothWaysWithTwoBeforeEightBeforeFour)
{
	const struct {
		int32_t index;
		int32_t action;
	} kWrite[] = {{0, 2}, {1, 8}, {2, 4}, {-1, 2}, {3, 2}};
	for (const auto& c : kWrite)
		EXPECT_EQ(qosePlaybackGlass::ActionOfIndex(c.index), c.action) << c.index;
	const struct {
		int32_t action;
		int32_t index;
	} kRead[] = {{2, 0}, {8, 1}, {4, 2}, {10, 0}, {12, 1}, {14, 0}, {6, 0}, {0, 0}, {1, 0}, {16, 0}};
	for (const auto& c : kRead)
		EXPECT_EQ(qosePlaybackGlass::IndexOfAction(c.action), c.index) << c.action;
}

TEST(qosePlaybackTables, PlayFlagsFollowTheThreeBoxes)
{
	const struct {
		bool autoplay, remember, locked;
		int32_t flags;
	} kCases[] = {{false, false, false, 0}, {true, false, false, 4}, {false, true, false, 2},
		{false, false, true, 8}, {true, true, false, qosePlaybackGlass::kDefaultPlayFlags}, {true, true, true, 14}};
	for (const auto& c : kCases)
		EXPECT_EQ(qosePlaybackGlass::PlayFlagsOf(c.autoplay, c.remember, c.locked), c.flags)
			<< c.autoplay << c.remember << c.locked;
}

TEST(qosePlaybackTables, MediaKindsLeaveOutWhatTheFlagsSay)
{
	EXPECT_EQ(qosePlaybackGlass::MediaKindsOf(qosePlaybackGlass::kEdited), 6u);
	EXPECT_EQ(qosePlaybackGlass::MediaKindsOf(qosePlaybackGlass::kNoAudio), 2u);
	EXPECT_EQ(qosePlaybackGlass::MediaKindsOf(qosePlaybackGlass::kNoVideo), 4u);
	EXPECT_EQ(qosePlaybackGlass::MediaKindsOf(qosePlaybackGlass::kNoVideo | qosePlaybackGlass::kNoAudio), 0u);
}

// A paused or sought on-air copy stores an action duration of 0: its
// place comes from its playhead, never from a division by zero.
TEST(qosePlaybackTables, LiveFractionIsFiniteForAPausedOnAirCopy)
{
	const struct {
		int64_t position, duration, playhead, length;
		double fraction;
	} kCases[] = {
		{5 * kPlaybackGlassSecond, 10 * kPlaybackGlassSecond, 0, 10 * kPlaybackGlassSecond, 0.5},           // playing
		{5 * kPlaybackGlassSecond, 0, 2500000, 10 * kPlaybackGlassSecond, 0.25},               // paused
		{5 * kPlaybackGlassSecond, -1, 2500000, 10 * kPlaybackGlassSecond, 0.25},              // nonsense duration
		{5 * kPlaybackGlassSecond, 0, 2500000, 0, 0.0},                           // length unknown
		{0, 0, 0, 0, 0.0},
	};
	for (const auto& c : kCases) {
		const double fraction = qosePlaybackGlass::LiveFraction(c.position, c.duration, c.playhead, c.length);
		EXPECT_TRUE(std::isfinite(fraction));
		EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.position << " " << c.duration << " " << c.playhead;
	}
}

// Records delivered to one observer: each takes its clock's newest time
// from the watcher, as the panel does.
class CountingObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		if (what != qoseTimeWatcher::kWhat || message == nullptr || fWatcher == nullptr)
			return;
		const uint32_t clock = message->AsUInt32(qoseTimeWatcher::kClockKey, 0);
		int64_t time = -1;
		EXPECT_TRUE(fWatcher->TakeTime(clock, &time));
		fDelivered++;
		fLastTime[clock == 7 ? 0 : 1] = time;
	}
	qoseTimeWatcher* fWatcher = nullptr;
	int32_t fDelivered = 0;
	int64_t fLastTime[2] = {-1, -1};
};

void signal(qoseTimeWatcher& watcher, uint32_t clock, int64_t time)
{
	mo_time_rec tick;
	tick.media_time = time;
	tick.clock_id = clock;
	watcher.SignalTime(tick, moTickDelivery::kCallerThread);
}

// A GUI thread that falls behind finds one record per clock and reads the
// newest time: the watcher's thread never builds a backlog and never
// touches the panel. Once taken, the next tick posts again.
TEST(qoseTimeWatcherTest, TicksCoalesceIntoOneRecordPerClockWithTheNewestTime)
{
	zObserverHandler handler("time watcher bench");
	CountingObserver observer;
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	{
		qoseTimeWatcher watcher(observer.ObserverID(), 7, 9);
		observer.fWatcher = &watcher;
		EXPECT_TRUE(watcher.IsRunning());
		EXPECT_EQ(qoseThreadsNamed("time watcher"), 1);
		std::thread clock([&] {
			for (int64_t i = 1; i <= 200; i++)
				signal(watcher, (i % 2 == 0) ? 7 : 9, i);
			signal(watcher, 11, 1000);  // a clock not watched
		});
		clock.join();
		while (handler.ObserveOneMessage() == 0) {
		}
		EXPECT_EQ(observer.fDelivered, 2);
		EXPECT_EQ(observer.fLastTime[0], 200);
		EXPECT_EQ(observer.fLastTime[1], 199);

		signal(watcher, 7, 201);
		while (handler.ObserveOneMessage() == 0) {
		}
		EXPECT_EQ(observer.fDelivered, 3);
		EXPECT_EQ(observer.fLastTime[0], 201);
		int64_t time = 0;
		EXPECT_FALSE(watcher.TakeTime(11, &time));
	}
	handler.RemoveObserver(observer.ObserverID());
}

// A 10 s movie made once for the program: testsrc with a 1 kHz stereo
// tone at -6 dBFS RMS (the level the mixer measures; -3 dBFS peak).
std::string ten_second_movie()
{
	static const std::string path = [] {
		const std::string made = (std::filesystem::temp_directory_path()
			/ ("qose-playback-" + std::to_string(getpid()) + ".mov"))
									 .string();
		const std::string out = output_of("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=160x120:r=25:d=10 "
										  "-f lavfi -i \"aevalsrc=0.70711*sin(2*PI*1000*t)|0.70711*sin(2*PI*1000*t):s=48000:d=10\" "
										  "-c:v libx264 -c:a aac "
			+ made + " && echo made");
		return out.empty() ? std::string() : made;
	}();
	return path;
}

void playback_glass_load_movie_plugin()
{
	static jigManager* manager = [] {
		auto* made = new jigManager;
		EXPECT_EQ(made->LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}

class qosePlaybackGlassTest : public qoseWindowFixture {
protected:
	void SetUp() override
	{
		playback_glass_load_movie_plugin();
		fMolds.AddMold(roMovieFileMold_New());
		Open(roPlatform::kVideoGroupMemory, false, 'norm');
		fPanel = dynamic_cast<qosePlaybackGlass*>(fGlass->Panel(qosePanel::kPlayback));
		ASSERT_NE(fPanel, nullptr);
	}
	void TearDown() override
	{
		fPanel = nullptr;
		qoseWindowFixture::TearDown();
	}
	// The main layer's channel A of the edited shot, made when missing.
	void MainChannel(bChannelAccessor* channel)
	{
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, kLayerOverlay, true), 0);
		ASSERT_EQ(layer.FindChannelA(channel, true), 0);
	}
	// An asset of the description, on the main channel, shown.
	void SourceOf(zRecord& description)
	{
		bAssetManager* assets = fSession->Document()->AssetManager();
		int32_t asset = 0;
		ASSERT_EQ(assets->AddAsset(description, &asset, nullptr, false), 0);
		fAsset = asset;
		bChannelAccessor channel;
		MainChannel(&channel);
		fSession->EditorModel()->LockWrite();
		ASSERT_EQ(fSession->EditorModel()->SetChannelSource(asset, &channel, 6), 0);
		fSession->EditorModel()->UnlockWrite();
		Settle();
	}
	void Movie()
	{
		const std::string movie = ten_second_movie();
		ASSERT_FALSE(movie.empty()) << "ffmpeg made no movie";
		zRecord description;
		description.SetCString(kKeyType, "file");
		description.SetCString(kKeyUrl, movie.c_str());
		SourceOf(description);
		fScale = fSession->EditorModel()->TimeScale();
		ASSERT_GT(fScale, 0);
		ASSERT_LE(std::llabs(fPanel->MediaLength() - 10 * fScale), fScale / 25) << fPanel->MediaLength();
		fLength = fPanel->MediaLength();
	}
	void Settle()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
		fWindow->Pump();
		fPanel->DataToScreen();
	}
	// The first media item's field of the main channel.
	int64_t ItemField(const std::function<int64_t(bMediaAccessor&)>& get)
	{
		bChannelAccessor channel;
		MainChannel(&channel);
		bMediaAccessor item;
		EXPECT_EQ(channel.MediaItemAt(&item, 0), 0);
		return get(item);
	}
	int64_t MediaIn()
	{
		return ItemField([](bMediaAccessor& item) { return item.GetMediaIn(); });
	}
	int64_t MediaOut()
	{
		return ItemField([](bMediaAccessor& item) { return item.GetMediaOut(); });
	}
	int64_t PlayFlags()
	{
		return ItemField([](bMediaAccessor& item) { return int64_t(item.GetPlayFlags(qosePlaybackGlass::kDefaultPlayFlags)); });
	}
	int64_t DefaultAction()
	{
		return ItemField([](bMediaAccessor& item) { return int64_t(item.GetDefaultAction()); });
	}

	qosePlaybackGlass* fPanel = nullptr;  // the sash's
	int32_t fAsset = 0;   // the main channel's source
	int64_t fScale = 0;   // theater units a second
	int64_t fLength = 0;  // the movie's
};

TEST_F(qosePlaybackGlassTest, OutPointAtAQuarterOfTenSecondsCutsSevenAndAHalf)
{
	Movie();
	fWindow->UserSets("qose_time_transport", kRukValue, 0.25);
	EXPECT_TRUE(fPanel->HandleCommand("qose_time_set_out"));
	const int64_t cut = fLength - int64_t(0.25f * double(fLength));
	EXPECT_EQ(MediaOut(), cut);
	EXPECT_LE(std::llabs(cut - fScale * 15 / 2), fScale / 25) << "7.5 s";
	EXPECT_TRUE(fSession->Document()->IsDirty());

	// An in point at or after the out point changes nothing.
	for (double at : {0.25, 0.5}) {
		fWindow->UserSets("qose_time_transport", kRukValue, at);
		EXPECT_TRUE(fPanel->HandleCommand("qose_time_set_in"));
		EXPECT_EQ(MediaIn(), 0) << at;
	}
	fWindow->UserSets("qose_time_transport", kRukValue, 0.1);
	EXPECT_TRUE(fPanel->HandleCommand("qose_time_set_in"));
	EXPECT_EQ(MediaIn(), int64_t(double(0.1f) * double(fLength)));
	// And an out point at or before the in point neither.
	fWindow->UserSets("qose_time_transport", kRukValue, 0.05);
	EXPECT_TRUE(fPanel->HandleCommand("qose_time_set_out"));
	EXPECT_EQ(MediaOut(), cut);
	EXPECT_FALSE(fWindow->View("qose_playback_controls_flow")->AsBool(kRukGhosted, false));
}

TEST_F(qosePlaybackGlassTest, ALiveSourceHasNoLengthAndGhostedControls)
{
	zRecord description;
	description.SetCString(kKeyType, "capture");
	description.SetInt32(kKeyMediaType, kMediaLiveVideo);
	description.SetInt32(kKeyLazyTracks, 1);
	SourceOf(description);
	EXPECT_EQ(fPanel->MediaLength(), 0);
	EXPECT_TRUE(fWindow->View("qose_playback_controls_flow")->AsBool(kRukGhosted, false));
	EXPECT_FALSE(fPanel->HandleCommand("qose_no_such_command"));
	EXPECT_TRUE(fPanel->HandleCommand("qose_time_jump_out")) << "handled, but nothing to do";
}

TEST_F(qosePlaybackGlassTest, VolumeSliderShowsOneMinusTheVolume)
{
	Movie();
	const struct {
		bool stored;
		float volume;
		float slider;
	} kCases[] = {{false, 0.0f, 0.3f}, {true, 0.7f, 0.3f}, {true, 0.25f, 0.75f}};
	for (const auto& c : kCases) {
		bChannelAccessor channel;
		MainChannel(&channel);
		fSession->EditorModel()->LockWrite();
		roVolumeAccessor sound;
		ASSERT_EQ(channel.GetVolumeAccessor(&sound), 0);
		sound.SetVolume(c.stored ? c.volume : roVolumeAccessor::kDefaultVolume);
		fSession->EditorModel()->UnlockWrite();
		fPanel->DataToScreen();
		EXPECT_NEAR(fWindow->View("qose_audio_slider")->AsFloat(kRukValue, -1.0f), c.slider, 1e-6) << c.volume;
	}
}

// Every edit of the fields marks the document dirty.
TEST_F(qosePlaybackGlassTest, FieldEditsMarkTheDocumentDirty)
{
	Movie();
	const struct {
		const char* view;
		zVarID variable;
		int32_t value;
	} kEdits[] = {
		{"qose_playback_action", kRukSelected, 1},
		{"qose_time_autoplay", kRukValue, 0},
		{"qose_time_rem", kRukValue, 0},
		{"qose_audio_mute", kRukValue, 0},
		{"qose_audio_slider", kRukValue, 0},
	};
	for (const auto& e : kEdits) {
		fSession->Document()->SetDirty(false);
		fWindow->UserSetsInt32(e.view, e.variable, e.value);
		EXPECT_TRUE(fSession->Document()->IsDirty()) << e.view;
	}
	EXPECT_EQ(DefaultAction(), 8);
	EXPECT_EQ(PlayFlags(), 0);
	bChannelAccessor channel;
	MainChannel(&channel);
	fSession->EditorModel()->LockRead();
	roVolumeAccessor sound;
	ASSERT_EQ(channel.GetVolumeAccessor(&sound), 0);
	EXPECT_TRUE(sound.IsMuted()) << "the listen box off";
	EXPECT_FLOAT_EQ(sound.GetVolume(), 1.0f);
	fSession->EditorModel()->UnlockRead();
}

// The popup pushes no undo mark: one undo takes back the check box before
// it and the popup together.
TEST_F(qosePlaybackGlassTest, ThePopupJoinsTheUndoStepBeforeIt)
{
	Movie();
	ASSERT_EQ(PlayFlags(), qosePlaybackGlass::kDefaultPlayFlags);
	fWindow->UserSetsInt32("qose_time_autoplay", kRukValue, 0);
	fWindow->UserSetsInt32("qose_playback_action", kRukSelected, 2);
	ASSERT_EQ(PlayFlags(), 2);
	ASSERT_EQ(DefaultAction(), 4);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_undo"));
	fWindow->Pump();
	EXPECT_EQ(PlayFlags(), qosePlaybackGlass::kDefaultPlayFlags);
	EXPECT_EQ(DefaultAction(), 2);
}

}  // namespace

namespace {

// The real clocks run: the time watcher posts from its thread while the
// GUI thread takes the ticks and the user edits the play flags. The slider
// moves forward only.
TEST_F(qosePlaybackGlassTest, PlayingMovesTheSliderForwardWhileTheUserEdits)
{
	Movie();
	fClocks->StartClocks(0);
	fClocks->StartPreviewClock();
	EXPECT_EQ(qoseThreadsNamed("time watcher"), 1);
	EXPECT_TRUE(fPanel->HandleCommand("cmd_transport_run"));
	ASSERT_TRUE(fPanel->IsPlaying());
	float last = fWindow->View("qose_time_transport")->AsFloat(kRukValue, -1.0f);
	int32_t moves = 0;
	int32_t edits = 0;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (moves < 5 && std::chrono::steady_clock::now() < deadline) {
		fWindow->UserSetsInt32("qose_time_autoplay", kRukValue, ++edits % 2);
		fWindow->Pump();
		const float now = fWindow->View("qose_time_transport")->AsFloat(kRukValue, -1.0f);
		EXPECT_GE(now, last);
		if (now > last)
			moves++;
		last = now;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls; the deadline bounds it
	}
	EXPECT_EQ(moves, 5) << "the slider moved " << moves << " times in " << edits << " rounds";
	EXPECT_TRUE(fPanel->HandleCommand("cmd_transport_pause"));
	EXPECT_FALSE(fPanel->IsPlaying());
}

// With the test as the clock. The preview clock starts at 0, so a play
// pressed before its first tick is stamped with time 0: that is an action
// like any other. The edited channel plays on the preview clock, so the
// current clock's ticks, on a time base of their own, leave the slider
// alone, as does an item without an action.
TEST_F(qosePlaybackGlassTest, OnlyThePreviewClockMovesTheSliderFromItsTimeZeroOn)
{
	Movie();
	EXPECT_TRUE(fPanel->HandleCommand("cmd_transport_run"));  // no clock ticks: nothing stamped
	ASSERT_TRUE(fPanel->IsPlaying());
	const uint32_t preview = fClocks->PreviewClock()->ClockID();
	const uint32_t current = fClocks->CurrentClock()->ClockID();
	ASSERT_NE(preview, current);
	const struct {
		const char* name;
		bool stamped;
		int64_t actionTime;
		uint32_t clock;
		int64_t tick;
		float slider;
	} kCases[] = {
		{"stamped at 0", true, 0, preview, fLength / 4, 0.25f},
		{"stamped at 1000 s", true, 1000 * fScale, preview, 1000 * fScale + fLength / 2, 0.5f},
		{"the current clock", true, 1000 * fScale, current, 1000 * fScale + fLength / 4, 0.5f},
		{"no action", false, 0, preview, fLength / 4, 0.5f},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		bChannelAccessor channel;
		MainChannel(&channel);
		bMediaAccessor item;
		for (int32_t n = 0; channel.MediaItemAt(&item, n) == 0; n++) {
			if (c.stamped)
				ASSERT_EQ(item.SetAction(c.actionTime, fLength, 2), 0);
			else
				ASSERT_EQ(item.RemoveField(kRoFieldActionTime), 0);
		}
		fPanel->TimeTick(c.tick, c.clock);
		EXPECT_NEAR(fWindow->View("qose_time_transport")->AsFloat(kRukValue, -1.0f), c.slider, 0.01f);
	}
}

// Locked to live, with the test as the clock: the edited shot is taken
// to air and the panel is handed current-clock ticks at chosen times.
class qosePlaybackLockedTest : public qosePlaybackGlassTest {
protected:
	void SetUp() override
	{
		qosePlaybackGlassTest::SetUp();
		Movie();
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		bTakeEntry table[kTakeEntryCount];
		table[0].kind = kLayerNormal;
		table[0].shot = &shot;
		ASSERT_EQ(fSession->Document()->LiveModel()->Take(0, 0, table, 0, nullptr), 0);
		fClocks->StartPreviewClock();  // the edited channel plays on it
		fWindow->UserSetsInt32("qose_time_lockedtolive", kRukValue, 1);
		fCurrent = fClocks->CurrentClock()->ClockID();
		fPanel->TimeTick(0, fCurrent);
		ASSERT_NE(fPanel->LiveChannelID(), 0) << "the on-air copy is found";
		ASSERT_TRUE(fPanel->IsPlaying()) << "a new on-air copy starts the panel";
	}
	// The on-air copy's first item: its action and playhead.
	void SetOnAir(int64_t actionTime, int64_t duration, int32_t flags, int64_t playhead)
	{
		bChannelAccessor live;
		live.Attach(fPanel->LiveChannelID(), fSession->EditorModel()->Theater(), roEventAccessor::kLockPerCall,
			nullptr);
		bMediaAccessor item;
		ASSERT_EQ(live.MediaItemAt(&item, 0), 0);
		item.SetAction(actionTime, duration, flags);
		item.SetPlayhead(playhead);
	}
	float Slider() { return fWindow->View("qose_time_transport")->AsFloat(kRukValue, -1.0f); }

	uint32_t fCurrent = 0;
};

TEST_F(qosePlaybackLockedTest, TheSliderFollowsAPlayingOnAirCopy)
{
	const int64_t start = 1000 * fScale;
	SetOnAir(start, fLength, 2, 0);
	float last = -1.0f;
	for (int32_t quarter = 1; quarter <= 3; quarter++) {
		fPanel->TimeTick(start + quarter * fLength / 4, fCurrent);
		EXPECT_NEAR(Slider(), 0.25f * float(quarter), 0.02f) << quarter;
		EXPECT_GT(Slider(), last);
		last = Slider();
	}
}

// Pause and seek store an action duration of 0: the panel takes the
// copy's playhead instead of dividing by it, and a paused copy stays
// paused on air. Only a copy that runs while the panel is stopped starts
// the panel again.
TEST_F(qosePlaybackLockedTest, APausedOnAirCopyStaysPausedAndARunningOneRestartsThePanel)
{
	SetOnAir(1000 * fScale, 0, 24, fLength / 4);
	fPanel->Pause(qosePlaybackGlass::kEdited | qosePlaybackGlass::kForce);
	for (int64_t tick = 1001; tick <= 1002; tick++)
		fPanel->TimeTick(tick * fScale, fCurrent);
	EXPECT_FALSE(fPanel->IsPlaying()) << "a paused copy holds the panel";
	{
		bChannelAccessor live;
		live.Attach(fPanel->LiveChannelID(), fSession->EditorModel()->Theater(), roEventAccessor::kLockPerCall,
			nullptr);
		bMediaAccessor item;
		ASSERT_EQ(live.MediaItemAt(&item, 0), 0);
		EXPECT_EQ(item.GetActionDuration(), 0) << "the on-air copy is not restarted";
		EXPECT_EQ(item.GetActionFlags(), 24);
		EXPECT_EQ(item.GetPlayhead(), fLength / 4);
	}
	EXPECT_TRUE(std::isfinite(Slider()));

	const int64_t start = 2000 * fScale;
	SetOnAir(start, fLength, 2, 0);
	fPanel->TimeTick(start + fLength / 4, fCurrent);
	EXPECT_TRUE(fPanel->IsPlaying()) << "a copy running on air while the panel is stopped starts it again";
	bChannelAccessor channel;
	MainChannel(&channel);
	bMediaAccessor audio;
	ASSERT_EQ(channel.AudioItemAt(&audio, 0), 0);
	EXPECT_NEAR(double(audio.GetPlayhead()) / double(fLength), 0.25, 0.01);

	// Taken off air: the follow pauses the edited channel.
	int32_t otherEvent = 0;
	NewShot(&otherEvent);
	bShotAccessor other;
	AttachShot(&other, otherEvent);
	bTakeEntry table[kTakeEntryCount];
	table[0].kind = kLayerNormal;
	table[0].shot = &other;
	ASSERT_EQ(fSession->Document()->LiveModel()->Take(0, 0, table, 0, nullptr), 0);
	fPanel->TimeTick(1002 * fScale, fCurrent);
	EXPECT_EQ(fPanel->LiveChannelID(), 0);
	EXPECT_FALSE(fPanel->IsPlaying());
}

}  // namespace

namespace {

// The movie dressed as a live audio-video source, with ALSA's null PCM
// as the clocks' audio group: the panel's own audio path.
class qosePlaybackAudioTest : public qosePlaybackGlassTest {
protected:
	void SetUp() override
	{
		auto* audio = new roAudioBufferGroup("null");
		fAudioGroup.Reset(audio);
		ASSERT_EQ(audio->Open(), 0) << "ALSA's null PCM";
		qosePlaybackGlassTest::SetUp();
		Movie();
		zRecord update;
		update.SetInt32(kKeyMediaType, kMediaLiveAudioVideo);
		ASSERT_EQ(fSession->Document()->AssetManager()->UpdateAsset(fAsset, update), 0);
		fPanel->DataToScreen();
		ASSERT_EQ(fPanel->MediaLength(), 0) << "a live source has no length";
		ASSERT_NE(fSession->AudioOutput(), nullptr) << "the live output is open";
	}
	bool ShotAudioPaused()
	{
		qoTicker* ticker = fPanel->ShotAudioTicker();
		EXPECT_NE(ticker, nullptr);
		return ticker == nullptr || ticker->IsPaused();
	}
};

// Shown for a live source, the tab plays the shot audio silently (meters
// only) and the listen command leaves it so; played by hand, the same
// command silences and brings back the sound.
TEST_F(qosePlaybackAudioTest, TheListenCommandIsIgnoredWhilePlayIsTabDriven)
{
	fWindow->UserSetsInt32("qose_tab_time", kRukVisible, 1);
	ASSERT_TRUE(fPanel->IsTabDriven());
	ASSERT_TRUE(fPanel->IsPlaying());
	EXPECT_TRUE(ShotAudioPaused()) << "silent while tab driven";
	for (int32_t listen : {1, 0, 1}) {
		fWindow->UserSetsInt32("qose_audio_mute", kRukValue, listen);
		EXPECT_TRUE(fPanel->HandleCommand("cmd_qose_audio_out_mute"));
		EXPECT_TRUE(ShotAudioPaused()) << listen;
	}
	fWindow->UserSetsInt32("qose_tab_time", kRukVisible, 0);
	EXPECT_FALSE(fPanel->IsPlaying());
}

TEST_F(qosePlaybackAudioTest, PlayedByHandTheListenCommandSilencesAndBringsBackTheSound)
{
	fPanel->HandleCommand("cmd_transport_run");
	EXPECT_FALSE(fPanel->IsTabDriven());
	EXPECT_FALSE(ShotAudioPaused());
	const struct {
		int32_t listen;
		bool paused;
	} kToggles[] = {{0, true}, {1, false}};
	for (const auto& t : kToggles) {
		fWindow->UserSetsInt32("qose_audio_mute", kRukValue, t.listen);
		EXPECT_TRUE(fPanel->HandleCommand("cmd_qose_audio_out_mute"));
		EXPECT_EQ(ShotAudioPaused(), t.paused) << t.listen;
	}
}

// The shot audio ticker renders the channel on the master clock: the
// mixer's levels of the channel's source reach about -6 dB, what the
// binder shows on both meters.
TEST_F(qosePlaybackAudioTest, TheToneMovesBothLevelsToMinusSixDecibels)
{
	fWindow->UserSets("qose_audio_slider", kRukValue, 0.0);  // volume 1
	fClocks->StartClocks(0);
	fClocks->StartPreviewClock();
	fPanel->HandleCommand("cmd_transport_run");
	bChannelAccessor channel;
	MainChannel(&channel);
	bMediaAccessor audio;
	ASSERT_EQ(channel.AudioItemAt(&audio, 0), 0);
	const int32_t source = audio.GetSourceID();
	qoTicker* ticker = fPanel->ShotAudioTicker();
	ASSERT_NE(ticker, nullptr);
	void* found = nullptr;
	ASSERT_EQ(ticker->GetTarget()->QueryInterface(kroXIVolume, &found), 0);
	xRef<roXIVolume> volume(static_cast<roXIVolume*>(found));
	float left = -1000.0f;
	float right = -1000.0f;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (std::chrono::steady_clock::now() < deadline) {
		if (volume->GetSourceLevels(source, &left, &right) == 0 && left > -20.0f && right > -20.0f)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	EXPECT_NEAR(left, -6.0f, 1.5f);
	EXPECT_NEAR(right, -6.0f, 1.5f);
	fPanel->Ticker_Tick(0);  // the binder moves the meters from the same levels
}

}  // namespace
