/*
 * Exercises the window manager's main loop, its wake-up kicks, and the windows, tickers and modal
 * states that depend on them. Worker threads post numbered notes to the fixture's Collector; a
 * pending kick makes the main thread drain the queue, and the order and count of the notes show
 * whether anything was lost or repeated. Other tests close windows under a lock, tick glasses
 * through a sash, or open documents around the loop's start. Timing tests pump events for a set
 * time instead of sleeping, so the main thread keeps working.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "eApp.h"
#include "eGlass.h"
#include "eQtTestKit.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eTrackingState.h"
#include "eWindowManager.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr zVarID kSequence = 'seq#';

// Keeps the sequence numbers it is handed, on the main thread.
class Collector : public zObserver {
public:
	// The number is stored before the callback runs, so a callback that counts fSeen includes the
	// message being handled. A message without a number is stored as -1, which no test posts.
	void HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*) override
	{
		fSeen.push_back(message->AsInt32(kSequence, -1));
		if (fOnMessage)
			fOnMessage();
	}

	std::vector<int32_t> fSeen;
	std::function<void()> fOnMessage;
};

zRecord* numbered(int32_t n)
{
	auto* note = new zRecord();
	note->SetInt32(kSequence, n);
	return note;
}

class eWindowManager_qtFixture : public ::testing::Test {
protected:
	eWindowManager_qtFixture()
	{
		// Set before the manager is built from the purse, so that tests can start and stop
		// tracking through fTracking.
		fPurse.trackingState = &fTracking;
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		fManager->MainEventLoop_ObserverHandler()->AddObserver(&fCollector);
	}
	~eWindowManager_qtFixture() override
	{
		// The collector leaves the handler while the manager that supplies it still exists.
		// Widgets set aside for later deletion go last, because no event loop runs after the test
		// to delete them.
		fCollector.RemoveFromOwner();
		fManager.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}
	eWindow* OpenWindow()
	{
		zRecord element;
		return fManager->NewWindow(element, zRecord(), 0);
	}
	// Runs the loop until it is quit, or quits it after the deadline.
	void RunLoop(int deadlineMillis)
	{
		QTimer::singleShot(deadlineMillis, [this] { fManager->QuitEventLoop(); });
		fManager->MessageLoop();
	}

	eTrackingState fTracking;
	ePurse fPurse;
	std::unique_ptr<eWindowManager_qt> fManager;
	Collector fCollector;
};

}  // namespace

TEST_F(eWindowManager_qtFixture, AWorkersNotificationsArriveInOrderWithOneKickPending)
{
	constexpr int32_t kCount = 100000;
	ASSERT_NE(OpenWindow(), nullptr);
	// The last note ends the loop, so the 60 second limit in RunLoop matters just when notes go
	// missing.
	fCollector.fOnMessage = [this] {
		if (int32_t(fCollector.fSeen.size()) == kCount)
			fManager->QuitEventLoop();
	};
	std::atomic<int32_t> mostPending{0};
	const int32_t observer = fCollector.ObserverID();
	std::thread worker([&] {
		for (int32_t i = 0; i < kCount; i++) {
			zObserverHandler::PostNotification(observer, numbered(i));
			// Only the worker writes mostPending, so a separate load and store cannot lose an
			// update. The main thread reads the final value after the join.
			mostPending.store(std::max(mostPending.load(), fManager->PendingKicks()));
		}
	});
	RunLoop(60000);
	worker.join();
	ASSERT_EQ(int32_t(fCollector.fSeen.size()), kCount);
	for (int32_t i = 0; i < kCount; i++)
		ASSERT_EQ(fCollector.fSeen[size_t(i)], i);
	// With a window open, unforced kicks merge: 100000 posts must not leave more than one waiting
	// at any sample.
	EXPECT_LE(mostPending.load(), 1);
}

TEST_F(eWindowManager_qtFixture, QuittingTheLoopLeavesTheWindowsToTheFramework)
{
	auto* window = static_cast<eWindow_qt*>(OpenWindow());
	ASSERT_NE(window, nullptr);
	window->Show(true);
	QTimer guard;  // a refused quit would leave the loop running
	guard.setSingleShot(true);
	QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
	guard.start(10000);
	RunLoop(20);
	// The guard is still counting down, so the loop ended through the quit asked for at 20 ms and
	// not through the guard's exit at 10 seconds.
	EXPECT_TRUE(guard.isActive());
	EXPECT_EQ(fManager->WindowCount(), 1);
	EXPECT_EQ(fManager->WindowByID(window->WindowID()), window);
	EXPECT_EQ(fManager->ClosingCount(), 0);
	EXPECT_TRUE(window->Widget()->isVisible());
	fManager->CloseWindow(window);
}

TEST_F(eWindowManager_qtFixture, ForcedAndWindowlessKicksAlwaysPost)
{
	fManager->KickMainMessageLoop(false);
	fManager->KickMainMessageLoop(false);
	EXPECT_EQ(fManager->PendingKicks(), 2);  // no window open
	QCoreApplication::processEvents();
	EXPECT_EQ(fManager->PendingKicks(), 0);

	ASSERT_NE(OpenWindow(), nullptr);
	fManager->KickMainMessageLoop(false);
	fManager->KickMainMessageLoop(false);
	// With a window open, the second unforced kick merges with the first, giving 1. The forced
	// kick below does not merge and brings the count to 2.
	EXPECT_EQ(fManager->PendingKicks(), 1);
	fManager->KickMainMessageLoop(true);
	EXPECT_EQ(fManager->PendingKicks(), 2);
	QCoreApplication::processEvents();
	EXPECT_EQ(fManager->PendingKicks(), 0);
	EXPECT_EQ(fManager->KickFlag(), 0);
}

TEST_F(eWindowManager_qtFixture, ASkippedKickDoesNotStrandTheQueue)
{
	ASSERT_NE(OpenWindow(), nullptr);
	// The bound is inclusive, so this posts kMaxPendingKicks + 1 forced kicks and takes the count
	// past the limit.
	for (int i = 0; i <= eWindowManager_qt::kMaxPendingKicks; i++)
		fManager->KickMainMessageLoop(true);
	const int32_t pending = fManager->PendingKicks();
	// Joining the thread at once makes sure the post is complete before the count is read. Its
	// kick is skipped, but the note stays queued and the kicks already waiting drain it.
	std::thread([this] { zObserverHandler::PostNotification(fCollector.ObserverID(), numbered(1)); }).join();
	EXPECT_EQ(fManager->PendingKicks(), pending);  // skipped
	QCoreApplication::processEvents();
	EXPECT_EQ(fCollector.fSeen, std::vector<int32_t>({1}));
	EXPECT_EQ(fManager->KickFlag(), 0);

	// With the queue drained a later notification kicks again.
	std::thread([this] { zObserverHandler::PostNotification(fCollector.ObserverID(), numbered(2)); }).join();
	EXPECT_EQ(fManager->PendingKicks(), 1);
	QCoreApplication::processEvents();
	EXPECT_EQ(fCollector.fSeen, std::vector<int32_t>({1, 2}));
}

TEST_F(eWindowManager_qtFixture, NotificationsWaitForTheModalBoxUnlessTracking)
{
	ASSERT_NE(OpenWindow(), nullptr);
	for (bool tracking : {false, true}) {
		SCOPED_TRACE(tracking);
		fCollector.fSeen.clear();
		std::vector<int32_t> seenInside;
		// The case without tracking sees nothing inside the box and gets note 7 once Protect
		// returns. The case with tracking gets note 7 while the box is still open.
		fManager->Protect([&] {
			if (tracking)
				fTracking.Start();
			QMessageBox box;
			// Both timers are set before exec() blocks and fire inside the box's loop. The note is
			// posted at 0 ms and the look is taken at 200 ms, which leaves time for a delivery
			// that should happen, or should not.
			QTimer::singleShot(0, [this] {
				std::thread([this] { zObserverHandler::PostNotification(fCollector.ObserverID(), numbered(7)); })
					.join();
			});
			QTimer::singleShot(200, [&box, &seenInside, this] {
				seenInside = fCollector.fSeen;
				box.accept();
			});
			box.exec();
			if (tracking) {
				fTracking.Stop();
			} else {
				EXPECT_TRUE(fCollector.fSeen.empty());
			}
		});
		// No events are pumped between Protect and this check, so the held note must be delivered
		// by the time Protect returns.
		EXPECT_EQ(fCollector.fSeen, std::vector<int32_t>({7}));
		EXPECT_EQ(seenInside, tracking ? std::vector<int32_t>({7}) : std::vector<int32_t>());
	}
}

TEST_F(eWindowManager_qtFixture, WindowKindsAndSizeLimits)
{
	zRecord element;
	zRect frame(10, 20, 409, 319);
	eWindow* parent = fManager->NewWindow(element, zRecord(), 0);
	auto* document = dynamic_cast<eWindow_qt*>(parent);
	ASSERT_NE(document, nullptr);
	EXPECT_EQ(document->Widget()->windowType(), Qt::Window);

	// The floating and window-modal attributes change the window type just when a parent is given;
	// without one the window stays a plain Qt::Window. "metal" leaves the type alone even with a
	// parent.
	const struct {
		const char* attribute;
		bool withParent;
		Qt::WindowType kind;
	} kCases[] = {
		{"floating", true, Qt::Tool},
		{"floating", false, Qt::Window},
		{"modal_to_window", true, Qt::Dialog},
		{"modal_to_window", false, Qt::Window},
		{"metal", true, Qt::Window},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.attribute);
		zRecord kind;
		kind.SetBool(c.attribute, true);
		auto* window = dynamic_cast<eWindow_qt*>(
			fManager->NewWindow(kind, zRecord(), c.withParent ? parent->WindowID() : 0));
		ASSERT_NE(window, nullptr);
		EXPECT_EQ(window->Widget()->windowType(), c.kind);
		fManager->CloseWindow(window);
	}

	document->SetWindowMinMax(zRect(50, 40, 4000, 0x7fffffff));
	EXPECT_EQ(document->Widget()->minimumSize(), QSize(50, 40));
	// Both maximums are capped at 2047: the width from 4000 and the height from 0x7fffffff. The
	// minimum passes through unchanged.
	EXPECT_EQ(document->Widget()->maximumSize(), QSize(2047, 2047));
	document->ResizeWindow(frame);
	EXPECT_EQ(document->ContentRect(), frame);
	document->DisableResizing(true);
	// Resizing is blocked by making the minimum and maximum sizes equal.
	EXPECT_EQ(document->Widget()->minimumSize(), document->Widget()->maximumSize());
	fManager->CloseWindow(document);
}

namespace {

// A glass that ticks on its window's ticker and counts the ticks.
class TickGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	void Ticker_Tick(int64_t) override { fTicks++; }

	int fTicks = 0;
};

// With a condition that is constantly false, this serves as a timed pump: it handles events until
// the time is up, and its false result is ignored.
bool process_until(const std::function<bool()>& done, int deadlineMillis)
{
	return eProcessEventsUntil(done, std::chrono::milliseconds(deadlineMillis));
}

}  // namespace

TEST_F(eWindowManager_qtFixture, AWindowShowsAtItsViewsMinimumAndItsTickerTicksTheGlasses)
{
	eWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	zRecord root;
	root.SetInt32(kRukMinWidth, 320);
	root.SetInt32(kRukMinHeight, 240);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(fPurse, root));
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	auto* glass = new TickGlass(fPurse);
	window->EmbedGlass(glass);

	window->Show(true);
	// The test sets no size itself, so the 320 by 240 must come from the root view's minimums. A
	// larger window is accepted.
	const QSize shown = static_cast<eWindow_qt*>(window)->Widget()->size();
	EXPECT_GE(shown.width(), 320);
	EXPECT_GE(shown.height(), 240);

	ASSERT_EQ(sash->Ticker_Start(10, glass), 0);
	EXPECT_TRUE(eProcessEventsUntil([glass] { return glass->fTicks >= 3; }));
	sash->Ticker_Stop();
	// The first 50 ms let a tick already under way at the stop arrive before the count is taken.
	// The next 100 ms span ten intervals of 10 ms, and none may add a tick.
	process_until([] { return false; }, 50);
	const int stopped = glass->fTicks;
	process_until([] { return false; }, 100);
	EXPECT_EQ(glass->fTicks, stopped);
	fManager->CloseWindow(window);
}

// A ticker ticks once at its start, not one interval later (an hour here);
// one stopped before that first tick never gives it.
TEST_F(eWindowManager_qtFixture, ATickerTicksAtOnce)
{
	eWindow* window = OpenWindow();
	ASSERT_NE(window, nullptr);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(fPurse, zRecord()));
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	auto* glass = new TickGlass(fPurse);
	window->EmbedGlass(glass);
	constexpr int32_t kHourMillis = 3600 * 1000;

	ASSERT_EQ(sash->Ticker_Start(kHourMillis, glass), 0);
	EXPECT_TRUE(eProcessEventsUntil([glass] { return glass->fTicks >= 1; }));
	EXPECT_EQ(glass->fTicks, 1);

	// No events run between the start and the stop, so the immediate first tick is still waiting
	// when it is cancelled. Both ways of running events are then tried, and the count must stay at
	// 1.
	fManager->StartTickerForWindow(window->WindowID(), kHourMillis);
	fManager->StopTickerForWindow(window->WindowID());
	QCoreApplication::sendPostedEvents();
	QCoreApplication::processEvents();
	EXPECT_EQ(glass->fTicks, 1);
	sash->Ticker_Stop();
	fManager->CloseWindow(window);
}

namespace {

// An application that only logs the documents it is asked to open and
// the documents-loaded call.
class DocumentApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord*) override { return 0; }
	const char* GUIVariantName() override { return nullptr; }
	int32_t OpenDocument(const char* path, bool) override
	{
		// The path is logged before the result is chosen, so a refused document still appears in
		// the log.
		fLog.push_back(std::string("open ") + path);
		return std::string(path) == "bad" ? -1 : 0;
	}
	void Startup_OSDoneLoadingDocuments() override { fLog.push_back("loaded"); }

	std::vector<std::string> fLog;
};

}  // namespace

TEST(eWindowManager_qt, TheDocumentsLoadedCallComesOnceAfterTheLoopStartsOrTheDocuments)
{
	for (bool documentsFirst : {false, true}) {
		SCOPED_TRACE(documentsFirst);
		DocumentApp app;
		eWindowManager_qt manager(&app, app.Purse());
		manager.SetWaitForOS(true);
		if (documentsFirst)
			manager.OpenDocuments({"a", "bad", "c"});
		QTimer::singleShot(50, [&manager] { manager.QuitEventLoop(); });
		manager.MessageLoop();
		manager.OpenDocuments({"d"});
		// With documents first, "bad" fails and ends its batch, so "c" is not opened, yet the
		// loaded call still follows. Without them, the loaded call comes from the loop's start. In
		// both cases the later "d" brings no second loaded call.
		const std::vector<std::string> expected = documentsFirst
			? std::vector<std::string>({"open a", "open bad", "loaded", "open d"})
			: std::vector<std::string>({"loaded", "open d"});
		EXPECT_EQ(app.fLog, expected);
	}
}

TEST_F(eWindowManager_qtFixture, AWindowClosedUnderAViewLockClosesOnALaterDrain)
{
	eWindow* window = OpenWindow();
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(fPurse));
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);

	std::atomic<bool> locked{false};
	std::promise<void> release;
	std::thread holder([&] {
		window->GUI_LockRead();
		locked.store(true);
		// The wait is bounded, so the thread gives up its lock after 10 seconds even if the
		// promise is not fulfilled.
		release.get_future().wait_for(std::chrono::seconds(10));
		window->GUI_UnlockRead();
	});
	// Waiting for the flag makes sure the other thread holds the read lock before the close is
	// tried; otherwise the close could succeed at once.
	ASSERT_TRUE(process_until([&] { return locked.load(); }, 10000));
	// A close that cannot get the lock returns -1 and puts the window on the closing list. Later
	// drains try again, and the list empties once the holder lets go.
	EXPECT_EQ(fManager->CloseWindow(window), -1);
	EXPECT_EQ(fManager->ClosingCount(), 1);
	fManager->KickMainMessageLoop(true);
	process_until([] { return false; }, 50);
	EXPECT_EQ(fManager->ClosingCount(), 1);  // still polled, still locked
	release.set_value();
	EXPECT_TRUE(process_until([this] { return fManager->ClosingCount() == 0; }, 10000));
	holder.join();
}

namespace {

// Kept outside the test because the beep hook is a lambda that captures nothing and so cannot
// reach a local counter.
std::atomic<int> gBeeps{0};

}  // namespace

TEST_F(eWindowManager_qtFixture, WhileForcedModalClicksBeepAndDoNothing)
{
	auto* window = static_cast<eWindow_qt*>(OpenWindow());
	auto* button = new QPushButton("OK", window->Widget());
	int clicks = 0;
	QObject::connect(button, &QPushButton::clicked, [&clicks] { clicks++; });
	window->Show(true);
	gBeeps = 0;
	eSash::SetBeepHook([] { gBeeps++; });

	fManager->ForceAppModal_Begin();
	for (int i = 0; i < 3; i++)
		QTest::mouseClick(button, Qt::LeftButton);
	// Three clicks give three beeps and no button press. After the forced state ends, the fourth
	// click reaches the button and the beep count stays at 3.
	EXPECT_EQ(gBeeps.load(), 3);
	EXPECT_EQ(clicks, 0);
	fManager->ForceAppModal_End();
	QTest::mouseClick(button, Qt::LeftButton);
	EXPECT_EQ(clicks, 1);
	EXPECT_EQ(gBeeps.load(), 3);
	// The hook is global to eSash, so it is cleared to keep later tests from counting beeps here.
	eSash::SetBeepHook(nullptr);
	fManager->CloseWindow(window);
}

TEST_F(eWindowManager_qtFixture, AKeyWhoseQueuedWorkDeletesTheFocusedControlEndsThere)
{
	auto* window = static_cast<eWindow_qt*>(OpenWindow());
	// QPointer turns null when its object is deleted, which lets the test check the button after
	// the key without touching freed memory.
	QPointer<QPushButton> button = new QPushButton("OK", window->Widget());
	window->Show(true);
	window->Widget()->activateWindow();
	// Qt reports a focus widget just for an active window, so the focus check below would fail if
	// this wait were left out.
	ASSERT_TRUE(QTest::qWaitForWindowActive(window->Widget()));
	button->setFocus();
	ASSERT_EQ(QApplication::focusWidget(), button.data());
	// The work waiting in the main queue, drained when the key has been
	// handled, takes the focused control away as a quit would.
	fCollector.fOnMessage = [&button] { delete button.data(); };
	// Posted from the main thread with no event loop running, so the note stays queued until the
	// key event below is sent.
	zObserverHandler::PostNotification(fCollector.ObserverID(), numbered(1));
	QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
	// sendEvent is synchronous: the key is handled, the queue is drained and the button deleted
	// before it returns. A true result means the key counts as handled and is not passed on to the
	// deleted control.
	EXPECT_TRUE(QApplication::sendEvent(button.data(), &key));
	EXPECT_TRUE(button.isNull());
	EXPECT_EQ(fCollector.fSeen, std::vector<int32_t>{1});
	fManager->CloseWindow(window);
}
