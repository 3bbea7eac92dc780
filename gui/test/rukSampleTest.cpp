/*
 * Tests the sample grid source, the cell painter that shows its pictures and texts, and the sample
 * thread that posts progress. The source and the thread report by posting to an observer's ID, and
 * the messages wait in a handler that only the test pumps, so it decides when one is delivered and
 * can count those still waiting. The source is tried both with a folder that has pictures and with
 * an empty one. Painting goes to an image in memory, where single pixels are compared.
 */
#include <gtest/gtest.h>

#include "clPicture.h"
#include "eDrawTestKit.h"
#include "eGridDrawCells.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRukSampleDrawCell.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "rukSampleGridSource.h"
#include "rukSampleThread.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zTestSync.h"

namespace {

class CountingObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		received++;
		// Takes the code from the record itself and falls back to the argument if the record has
		// none.
		lastWhat = message->AsUInt32(kVarWhat, what);
	}
	int32_t received = 0;
	uint32_t lastWhat = 0;
};

// A handler pumped by the test that counts the records queued to it.
class CountingHandler : public zObserverHandler {
public:
	CountingHandler() : zObserverHandler("sample") {}
	// Only counts and wakes nobody, so queued messages stay put until the test delivers them. The
	// count is a running total and does not go down on delivery.
	void SignalQueue() override { queued.Add(); }
	int32_t Drain()
	{
		int32_t delivered = 0;
		while (ObserveOneMessage() == 0)
			delivered++;
		return delivered;
	}
	// Delivers the message waiting first, if any.
	bool DeliverOne() { return ObserveOneMessage() == 0; }
	zTestCounter queued;
};

// Sample sources over the test resources (both pictures) or an empty
// folder (none).
class SampleSource : public ::testing::Test {
protected:
	SampleSource()
	{
		// Registered first, because Make passes the observer's ID on to the source.
		fHandler.AddObserver(&fObserver);
		fNotification.SetUInt32(kVarWhat, 'selc');
	}
	// fObserver is destroyed before fHandler, so it must be removed here or the handler would be
	// left with a dead observer.
	~SampleSource() override { fHandler.RemoveObserver(fObserver.ObserverID()); }

	std::unique_ptr<rukSampleGridSource> Make(const char* folder)
	{
		// The resources are set up and put in the purse before the source is made from that purse.
		fResources.SetBasePaths(zString(folder), zString());
		fPurse.resources = &fResources;
		auto source = std::make_unique<rukSampleGridSource>(fPurse, fObserver.ObserverID(), fNotification);
		for (const char* name : {"/a/zero.mov", "/a/one.mov", "/a/two.mov", "/a/three.mov"})
			source->AddFile(name);
		return source;
	}

	CountingHandler fHandler;
	CountingObserver fObserver;
	zRecord fNotification;
	eResources fResources;
	ePurse fPurse;
	eTestFolder fEmpty;
};

TEST_F(SampleSource, AnswersTextsByCell)
{
	std::unique_ptr<rukSampleGridSource> source = Make(zTestPath("Z_TEST_DATA_DIR", "grid").c_str());
	EXPECT_EQ(source->RowCount(), 4);
	// There are two columns, 0 and 1. After a refused move the cursor is on no cell, and the text
	// is "<invalid>", not the default passed in.
	EXPECT_EQ(source->Cursor_Set(0, 2), -1);
	EXPECT_STREQ(source->Cursor_GetString('text', "unused"), "<invalid>");
	EXPECT_EQ(source->Cursor_Set(4, 0), -1);
	struct Case { int32_t row; int32_t column; const char* text; };
	// Column 0 answers its own position and column 1 the file name. The rows jump about to show
	// that the cursor need not move in order.
	const Case kCases[] = {{3, 0, "I:3,0"}, {3, 1, "/a/three.mov"}, {0, 0, "I:0,0"}};
	for (const Case& c : kCases) {
		ASSERT_EQ(source->Cursor_Set(c.row, c.column), 0);
		EXPECT_STREQ(source->Cursor_GetString('text', "unused"), c.text);
	}
	// The sample ID answers a fixed text that does not depend on the cell.
	EXPECT_STREQ(source->Cursor_GetString(eGridDataSource::kSampleDataID, nullptr), "sample_text");
	// The last case left the cursor on (0, 0). This order moves along the row first, so the next
	// cell is row 0, column 1.
	EXPECT_EQ(source->Cursor_Next('lrtd'), 0);
	int32_t row = -1, column = -1;
	source->Cursor_Get(&row, &column);
	EXPECT_EQ(row, 0);
	EXPECT_EQ(column, 1);
	source->MakeEmpty();
	EXPECT_EQ(source->RowCount(), 0);
}

TEST_F(SampleSource, PicturesTakeTurnsAndCarryTheMark)
{
	std::unique_ptr<rukSampleGridSource> source = Make(zTestPath("Z_TEST_DATA_DIR", "grid").c_str());
	void* token = nullptr;
	clPicture* sample = source->Cursor_GetPictureBegin(eGridDataSource::kSampleDataID, nullptr, &token);
	ASSERT_NE(sample, nullptr);
	source->Cursor_GetPictureEnd(token);
	source->Cursor_Set(1, 0);
	// The two pictures alternate by row: row 1 gets the other one and row 2 the sample's again.
	clPicture* second = source->Cursor_GetPictureBegin('pict', nullptr, &token);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, sample);
	source->Cursor_Set(2, 0);
	EXPECT_EQ(source->Cursor_GetPictureBegin('pict', nullptr, &token), sample);

	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	ASSERT_EQ(sample->LockPixels(&pixels, &rowBytes), 0);
	// Row 5, column 5 of the buffer; with rows of 128 bytes that is 5 * 128 / 4 + 5 = 165. The
	// mark covers 5 to 9 both ways, so (10, 10) is the first pixel past it on the diagonal.
	EXPECT_EQ(pixels[5 * rowBytes / 4 + 5], rukSampleGridSource::kMarkColor);
	EXPECT_EQ(pixels[9 * rowBytes / 4 + 9], rukSampleGridSource::kMarkColor);
	EXPECT_NE(pixels[10 * rowBytes / 4 + 10], rukSampleGridSource::kMarkColor);
	sample->UnlockPixels();
}

TEST_F(SampleSource, MarksSmallPicturesOnlyInsideThem)
{
	// A 4 x 4 picture over a buffer of exactly its size: AddressSanitizer
	// sees any write past it.
	auto pixels = std::make_unique<uint32_t[]>(16);
	clPicture small;
	ASSERT_EQ(small.Create(4, 4, 0, pixels.get()), 0);
	// The mark would begin at (5, 5), outside a 4 x 4 picture, so nothing may be written. The
	// buffer starts zeroed, which is why 0 means untouched.
	rukSampleGridSource::MarkPicture(small);
	for (int32_t i = 0; i < 16; i++)
		EXPECT_EQ(pixels[size_t(i)], 0u);

	auto seven = std::make_unique<uint32_t[]>(7 * 7);
	clPicture partly;
	ASSERT_EQ(partly.Create(7, 7, 0, seven.get()), 0);
	// Here the mark is cut off at the edge. Index 6 * 7 + 6 = 48 is the last pixel and is painted;
	// 4 * 7 + 6 = 34 lies in row 4, just above the mark.
	rukSampleGridSource::MarkPicture(partly);
	EXPECT_EQ(seven[6 * 7 + 6], rukSampleGridSource::kMarkColor);
	EXPECT_EQ(seven[4 * 7 + 6], 0u);
}

TEST_F(SampleSource, WorksWithoutPicturesAndPostsSelections)
{
	std::unique_ptr<rukSampleGridSource> source = Make(fEmpty.Path().c_str());
	EXPECT_EQ(fHandler.Drain(), 1);  // the construction's deselection
	void* token = nullptr;
	EXPECT_EQ(source->Cursor_GetPictureBegin(eGridDataSource::kSampleDataID, nullptr, &token), nullptr);

	source->Select_Row(2, true);
	source->Select_Row(9, true);  // no such row: nothing posted
	EXPECT_TRUE(source->Select_IsRow(2));
	EXPECT_FALSE(source->Select_IsRow(9));
	// Two calls but one message: selecting row 9, which does not exist, posts nothing.
	EXPECT_EQ(fHandler.Drain(), 1);
	EXPECT_EQ(fObserver.lastWhat, uint32_t('selc'));
	source->Select_DeselectAll();
	EXPECT_FALSE(source->Select_IsRow(2));

	// A picture cell over it shows only its background.
	zRecord configuration;
	eGridDrawCell_Pict cell(configuration, fPurse);
	eGridDrawBack_Alternating back;
	cell.SetBackground(&back);
	eTestImage image(20, 20);
	eGridDrawData data;
	data.context = image.Context();
	// Row 1 has no picture to show, and Draw must still succeed and leave the white background.
	source->Cursor_Set(1, 0);
	EXPECT_EQ(cell.Draw(data, source.get(), zRect(0, 0, 19, 19)), 0);
	EXPECT_EQ(image.Pixel(10, 10), zColor(0xff, 0xff, 0xff, 0xff));

	zRecord drag;
	// A drag is taken only if its record carries content; an empty record and a null one are both
	// refused.
	EXPECT_FALSE(source->AcceptDrag(&drag));
	drag.SetUInt32(kRukContent, 0x3);
	EXPECT_TRUE(source->AcceptDrag(&drag));
	EXPECT_FALSE(source->AcceptDrag(nullptr));
}

TEST_F(SampleSource, SamplePainterStacksPictureAndText)
{
	std::unique_ptr<rukSampleGridSource> source = Make(zTestPath("Z_TEST_DATA_DIR", "grid").c_str());
	zRecord configuration;
	// The border is given as a fraction and kept for the whole class. It is read back as 4 pixels
	// only after CellSize has measured the sample.
	eRukSampleDrawCell::SetBorder(0.04f);
	eRukSampleDrawCell cell(configuration, fPurse);
	int32_t width = 0, height = 0;
	ASSERT_EQ(cell.CellSize(source.get(), &width, &height), 0);
	EXPECT_EQ(eRukSampleDrawCell::Border(), 4);
	// The cell is 54 by 46: picture, text height and border are added up in each direction.
	EXPECT_EQ(width, 32 + 18 + 4);   // the text height stands beside the picture
	EXPECT_EQ(height, 24 + 18 + 4);

	eGridDrawBack_Alternating back;
	cell.SetBackground(&back);
	eTestImage image(width, height);
	eGridDrawData data;
	data.context = image.Context();
	source->Cursor_Set(3, 0);
	EXPECT_EQ(cell.Draw(data, source.get(), zRect(0, 0, width - 1, height - 1)), 0);
	int32_t row = 0, column = 0;
	EXPECT_EQ(source->Cursor_Get(&row, &column), 0);
	EXPECT_EQ(row, 3);
	EXPECT_EQ(column, 0);  // put back
	EXPECT_EQ(image.Pixel(12, 8), zColor(0xff, 0, 0, 0xff));  // the mark, scaled with the picture
	EXPECT_EQ(image.Pixel(width - 1, height - 1), zColor(0xff, 0xff, 0xff, 0xff));  // odd row, white
	// The border is shared by the class, so it is put back to 0 for whichever test comes next.
	eRukSampleDrawCell::SetBorder(0);
}

// A signal that counts how often it is raised.
class CountingSignal : public zSignal {
public:
	explicit CountingSignal(zTestCounter& raised) : fRaised(raised), fInner(zSignal::Factory()) {}
	void Wait() override { fInner->Wait(); }
	int32_t Wait(int64_t micros) override { return fInner->Wait(micros); }
	void Signal() override
	{
		// Counted before the inner signal is raised, so that whatever the woken thread does, the
		// count already includes it.
		fRaised.Add();
		fInner->Signal();
	}

private:
	zTestCounter& fRaised;
	std::unique_ptr<zSignal> fInner;
};

TEST(rukSampleThread, PostsCoalescedProgressUntilQuit)
{
	CountingHandler handler;
	CountingObserver observer;
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	zTestCounter raised;
	// The counter is declared before the body, and the body before the thread, so each outlives
	// the one that uses it.
	auto body = std::make_unique<rukSampleThread>(observer.ObserverID(), new CountingSignal(raised));
	std::unique_ptr<zThread> thread(zThread::Factory("sample", body.get(), 0, 4));
	ASSERT_NE(thread, nullptr);

	body->Control(rukSampleThread::kStart);
	// Starting a thread that is already started does not raise the signal again, so the count
	// stays 1.
	body->Control(rukSampleThread::kStart);
	EXPECT_EQ(raised.Value(), 1);
	// Posts made while nobody delivers replace the one waiting: no second
	// record is queued however long the thread runs (this pause only
	// gives it time to try; a slow machine makes the check weaker, not
	// wrong).
	handler.queued.WaitFor(1, "the first progress post");
	std::unique_ptr<zSignal> pause(zSignal::Factory());
	// Nobody raises this signal, so the wait simply runs out after 100,000 microseconds, a tenth
	// of a second.
	pause->Wait(100 * 1000);
	EXPECT_EQ(handler.queued.Value(), 1);
	// Once it is delivered the thread may post again at once, so deliver
	// only the one that waited.
	EXPECT_TRUE(handler.DeliverOne());
	EXPECT_EQ(observer.lastWhat, rukSampleThread::kProgress);
	// The count is cumulative: 2 means that one more record was queued after the first was
	// delivered.
	handler.queued.WaitFor(2, "progress after delivery");

	body->Control(rukSampleThread::kQuit);
	// The thread has ended before the observer is removed, so it cannot post to it any more.
	EXPECT_EQ(thread->WaitForExit(), 0);
	handler.RemoveObserver(observer.ObserverID());
}

TEST(rukSampleThread, QuitsWhileStopped)
{
	zTestCounter raised;
	// Observer ID 0 will do, since the thread is never started and has no progress to post.
	auto body = std::make_unique<rukSampleThread>(0, new CountingSignal(raised));
	std::unique_ptr<zThread> thread(zThread::Factory("sample", body.get(), 0, 4));
	ASSERT_NE(thread, nullptr);
	body->Control(rukSampleThread::kStop);
	body->Control(rukSampleThread::kQuit);
	EXPECT_EQ(thread->WaitForExit(), 0);
	// Stop and quit each raise the signal even though the thread was not running; quit has to, or
	// a waiting thread would not wake up to end.
	EXPECT_EQ(raised.Value(), 2);
}

}  // namespace
