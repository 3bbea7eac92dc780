#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bShotAccessors.h"
#include "bShotModelFixture.h"
#include "ePurse.h"
#include "qoEditorModel.h"
#include "qoseFakeHost.h"
#include "qosePanelGlass.h"
#include "zUndo.h"

namespace {

using namespace std::chrono_literals;

constexpr zVarID kCopied = 'tsA1';
constexpr zVarID kMissing = 'tsB2';
const zVarID kBoth[] = { kCopied, kMissing };

class Panel : public qosePanelGlass {
public:
	using qosePanelGlass::qosePanelGlass;
};

// A shot with channel A on the overlay and normal layers, each showing a
// file of its own, edited through a panel of a fake window.
class qosePanelGlassTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		bShotModelFixture::SetUp();
		fEditor = std::make_unique<qoEditorModel>(fManager.get(), nullptr, fTheater.get());
		fHost = std::make_unique<qoseFakeHost>(fEditor.get(), fManager.get());
		fPanel = std::make_unique<Panel>(fPurse, fHost.get());
		Shot({ kLayerOverlay, kLayerNormal }, &fShot);
		fFirst = File("file:///first.mov", { Clip('vido'), Clip('audo') });
		fSecond = File("file:///second.mov", { Clip('vido') });
		SetSource(kLayerOverlay, fFirst);
		SetSource(kLayerNormal, fSecond);
		fHost->Edit(fShot.GetRecordID(), &fUndo, kLayerOverlay, 0);
	}
	void TearDown() override
	{
		fPanel.reset();
		fHost.reset();
		fEditor.reset();
		bShotModelFixture::TearDown();
	}

	static bFakeStream Clip(uint32_t type)
	{
		bFakeStream s;
		s.type = type;
		s.timescale = 600;
		s.duration = 6000;
		return s;
	}
	void SetSource(int32_t kind, int32_t asset)
	{
		bChannelAccessor channel;
		ASSERT_EQ(ChannelOf(&fShot, kind, &channel), 0);
		ASSERT_EQ(fModel->SetChannelSource(asset, &channel, 6), 0);
		Pump();
	}
	static int32_t ChannelOf(bShotAccessor* shot, int32_t kind, bChannelAccessor* channel)
	{
		bLayerAccessor layer;
		if (int32_t err = shot->find_layer(&layer, kind, false); err != 0)
			return err;
		return layer.FindChannelA(channel, false);
	}
	void TakeOnAir()
	{
		bTakeEntry table[kTakeEntryCount];
		table[2] = bTakeEntry{ kLayerNormal, &fShot, 0, false };
		ASSERT_EQ(fModel->Take(0, 0, table, 0, nullptr), 0);
		ASSERT_EQ(fPanel->FindPlayingInstance(&fOnAir), 0);
		ASSERT_NE(fOnAir.GetRecordID(), fShot.GetRecordID());
	}
	// The variable of a channel's event (kind), or of its n-th media item.
	int32_t ValueOf(bShotAccessor* shot, int32_t kind, zVarID id, int32_t item = -1)
	{
		bChannelAccessor channel;
		EXPECT_EQ(ChannelOf(shot, kind, &channel), 0);
		if (item < 0)
			return channel.GetInt32(id, -1);
		bMediaAccessor media;
		if (channel.MediaItemAt(&media, item) != 0)
			return -2;
		return media.GetInt32(id, -1);
	}
	void SetValue(bShotAccessor* shot, int32_t kind, zVarID id, int32_t value, int32_t item = -1)
	{
		bChannelAccessor channel;
		ASSERT_EQ(ChannelOf(shot, kind, &channel), 0);
		bMediaAccessor media;
		if (item >= 0) {
			ASSERT_EQ(channel.MediaItemAt(&media, item), 0);
		}
		roEventAccessor& target = item >= 0 ? static_cast<roEventAccessor&>(media) : channel;
		ASSERT_EQ(target.SetInt32(id, value), 0);
	}

	ePurse fPurse;
	zUndo fUndo;
	std::unique_ptr<qoEditorModel> fEditor;
	std::unique_ptr<qoseFakeHost> fHost;
	std::unique_ptr<Panel> fPanel;
	bShotAccessor fShot;
	bShotAccessor fOnAir;
	int32_t fFirst = 0;
	int32_t fSecond = 0;
};

TEST_F(qosePanelGlassTest, AShotOffAirIsNotCopied)
{
	bShotAccessor playing;
	EXPECT_EQ(fPanel->FindPlayingInstance(&playing), -1);
	SetValue(&fShot, kLayerOverlay, kCopied, 7);
	fPanel->CopyToPlayingInstance(&fShot, kBoth, 2, qoseCopyScope::kChannel);
	EXPECT_EQ(playing.GetRecordID(), 0);
	EXPECT_EQ(ValueOf(&fShot, kLayerOverlay, kCopied), 7) << "the edited shot is untouched";
}

TEST_F(qosePanelGlassTest, OnlyMatchingSourcesTakeTheEditorsValuesSetOrCleared)
{
	TakeOnAir();
	for (int32_t kind : { kLayerOverlay, kLayerNormal }) {
		SetValue(&fOnAir, kind, kCopied, 1);
		SetValue(&fOnAir, kind, kMissing, 2);
	}
	const int32_t third = File("file:///third.mov", { Clip('vido') });
	SetSource(kLayerNormal, third);  // changed in the editor, not taken yet
	SetValue(&fShot, kLayerOverlay, kCopied, 10);
	SetValue(&fShot, kLayerNormal, kCopied, 20);

	fPanel->CopyToPlayingInstance(&fShot, kBoth, 2, qoseCopyScope::kChannel);
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kCopied), 10);
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kMissing), -1) << "missing in the source (cleared): cleared on air";
	EXPECT_EQ(ValueOf(&fOnAir, kLayerNormal, kMissing), 2) << "another source: keeps its on-air value";
	EXPECT_EQ(ValueOf(&fOnAir, kLayerNormal, kCopied), 1) << "another source: keeps its on-air value";
}

TEST_F(qosePanelGlassTest, PerMediaItemCopiesStopAtTheShorterList)
{
	TakeOnAir();
	bChannelAccessor channel;
	ASSERT_EQ(ChannelOf(&fShot, kLayerOverlay, &channel), 0);
	bMediaAccessor extra;
	ASSERT_EQ(channel.AddMediaItem(&extra), 0);  // three items in the editor, two on air
	for (int32_t n = 0; n < 3; n++)
		SetValue(&fShot, kLayerOverlay, kCopied, 100 + n, n);

	fPanel->CopyToPlayingInstance(&fShot, kBoth, 2, qoseCopyScope::kMediaItems);
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kCopied, 0), 100);
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kCopied, 1), 101);
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kCopied, 2), -2) << "no third item appears";
	EXPECT_EQ(ValueOf(&fOnAir, kLayerOverlay, kCopied), -1) << "the channel itself is not copied";
}

TEST_F(qosePanelGlassTest, MarkUndoMarksAndEmptiesRedoOnlyWithAShot)
{
	bChannelAccessor channel;
	ASSERT_EQ(fPanel->AttachSelectedChannel(&channel), 0);
	ASSERT_EQ(channel.SetInt32(kCopied, 5), 0);
	ASSERT_EQ(channel.Undo(0, true), 0);
	ASSERT_FALSE(fUndo.IsRedoEmpty(false));
	fPanel->MarkUndo();
	EXPECT_TRUE(fUndo.IsRedoEmpty(false));
	const auto* top = fUndo.UndoStack().First();
	ASSERT_NE(top, nullptr);
	EXPECT_TRUE(zUndo::IsMarkEntry(top->Value()));
	EXPECT_EQ(top->Value()->AsInt32(kUndoMark, 0), int32_t(kUndoMark));

	qoseFakeHost empty(fEditor.get(), fManager.get());
	Panel alone(fPurse, &empty);
	alone.MarkUndo();  // no shot, no undo history: nothing to do, no crash
	bChannelAccessor none;
	EXPECT_NE(alone.GetSelectedChannel(&none), 0);
	bShotAccessor playing;
	EXPECT_EQ(alone.FindPlayingInstance(&playing), -1);
}

TEST_F(qosePanelGlassTest, SelectedLayerAndChannel)
{
	const struct {
		int32_t kind, channel;
		int32_t layerKind;  // the layer reached; 0: none
	} kCases[] = {
		{ kLayerNormal, 0, kLayerNormal },    // the background tab: its channel A
		{ 0, 1, kLayerOverlay },              // channel tab A: the main layer
		{ kLayerText, 0, 0 },                 // a layer the shot does not have
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.kind * 10 + c.channel);
		fHost->Edit(fShot.GetRecordID(), &fUndo, c.kind, c.channel);
		bChannelAccessor channel;
		const int32_t found = fPanel->GetSelectedChannel(&channel);
		EXPECT_EQ(found == 0, c.layerKind != 0);
		if (c.layerKind == 0)
			continue;
		bChannelAccessor expected;
		ASSERT_EQ(ChannelOf(&fShot, c.layerKind, &expected), 0);
		EXPECT_EQ(channel.GetRecordID(), expected.GetRecordID());
		bChannelAccessor attached;
		ASSERT_EQ(fPanel->AttachSelectedChannel(&attached), 0);
		EXPECT_EQ(attached.GetRecordID(), expected.GetRecordID());
		EXPECT_EQ(attached.GetUndo(), &fUndo);
	}
}

// The calling thread's kernel thread ID.
int32_t thread_id() { return int32_t(syscall(SYS_gettid)); }

// Whether the thread sleeps in the kernel (a lock wait, here).
bool is_sleeping(int32_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string line;
	std::getline(stat, line);
	const size_t close = line.rfind(')');
	return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Waits until the condition holds; a wait that outlasts the deadline (a
// lock waiting for itself) ends the test program, failed.
void wait_for(const char* what, const std::function<bool()>& condition)
{
	const auto deadline = std::chrono::steady_clock::now() + 20s;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline) {
			ADD_FAILURE() << what << " never happened: a lock waits for itself";
			std::_Exit(1);
		}
		std::this_thread::yield();
	}
}

// A reader holds the theater's lock and a writer waits for it. The reader
// may read again, and a copy that asks for the write lock waits its turn
// and then reads the same table under its own write lock: both end. A
// copy that read first would queue behind the writer and, admitted, wait
// for itself for the write lock.
TEST_F(qosePanelGlassTest, CopyEventValuesEndsWhileAWriterWaits)
{
	bChannelAccessor from;
	bChannelAccessor to;
	ASSERT_EQ(ChannelOf(&fShot, kLayerOverlay, &from), 0);
	ASSERT_EQ(ChannelOf(&fShot, kLayerNormal, &to), 0);
	ASSERT_EQ(from.SetInt32(kCopied, 42), 0);

	std::atomic<int32_t> step{ 0 };
	std::atomic<bool> reentered{ false };
	std::thread reader([&] {
		fTheater->LockRead();
		step = 1;
		wait_for("the writer's wait", [&] { return step >= 2; });
		fTheater->LockRead();  // again, while the writer waits
		reentered = true;
		fTheater->UnlockRead();
		wait_for("the copy's wait", [&] { return step >= 3; });
		fTheater->UnlockRead();
	});
	wait_for("the reader's hold", [&] { return step >= 1; });

	std::atomic<int32_t> writerTid{ 0 };
	std::atomic<bool> wrote{ false };
	std::thread writer([&] {
		writerTid = thread_id();
		fTheater->LockWrite();
		fTheater->UnlockWrite();
		wrote = true;
	});
	wait_for("the writer's wait", [&] { return writerTid != 0 && is_sleeping(writerTid); });
	step = 2;
	wait_for("the reader's second read", [&] { return reentered.load(); });
	EXPECT_FALSE(wrote) << "the writer still waits";

	std::atomic<int32_t> copierTid{ 0 };
	std::atomic<bool> copied{ false };
	std::thread copier([&] {
		copierTid = thread_id();
		copy_event_values(&from, &to, kBoth, 2);
		copied = true;
	});
	wait_for("the copy's wait", [&] { return copierTid != 0 && is_sleeping(copierTid); });
	step = 3;
	wait_for("the copy and the write", [&] { return copied && wrote; });
	copier.join();
	writer.join();
	reader.join();
	EXPECT_EQ(to.GetInt32(kCopied, 0), 42);
	EXPECT_EQ(to.GetInt32(kMissing, -1), -1);
}

}  // namespace
