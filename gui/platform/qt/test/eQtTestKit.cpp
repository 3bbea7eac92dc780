/*
 * Supplies the window, the event-recording button and the event pump that Qt tests share. A test
 * states a condition and eProcessEventsUntil runs the calling thread's event loop until it holds,
 * so work posted by the code under test is delivered on that thread.
 */
#include "eQtTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <gtest/gtest.h>

#include "eEventProtection.h"
#include "eMacUtils.h"
#include "zTestSync.h"

namespace {

constexpr int kWakeMillis = 10;

}  // namespace

eTestWindow::eTestWindow() : fWidget(new QMainWindow()), fContent(new QWidget(fWidget))
{
	static_cast<QMainWindow*>(fWidget)->setCentralWidget(fContent);
	fWidget->resize(400, 300);
}

eTestWindow::~eTestWindow()
{
	// Deletes the content too, since fContent is a child of fWidget; a separate delete afterwards
	// would free it twice.
	delete fWidget;
}

void eTestWindow::OSData(eOSData* out)
{
	out->words[0] = reinterpret_cast<uintptr_t>(fWidget);
	out->words[1] = reinterpret_cast<uintptr_t>(fContent);
}

bool eTestButton::Qt_HandleEvent(QEvent* event)
{
	eventTypes.push_back(int(event->type()));
	// A depth of -1 records that no default protection object existed, which keeps that case apart
	// from a real depth of 0.
	depths.push_back(eEventProtection::Default() != nullptr ? eEventProtection::Default()->Depth() : -1);
	return false;
}

bool eProcessEventsUntil(const std::function<bool()>& condition)
{
	return eProcessEventsUntil(condition, std::chrono::duration_cast<std::chrono::milliseconds>(kTestDeadline));
}

// Asleep while no event comes: the timer's own events wake the loop for
// conditions no event of this thread announces (another thread's state, a
// file written, a peer's answer).
bool eProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
	QTimer wake;
	wake.start(kWakeMillis);
	QElapsedTimer timer;
	timer.start();
	while (!condition()) {
		// The condition is tested before the clock, so one that already holds succeeds even with a
		// deadline of 0.
		if (timer.elapsed() > deadline.count())
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
	}
	return true;
}

eMenuRebuildCounter::eMenuRebuildCounter()
{
	qApp->installEventFilter(this);
}

eMenuRebuildCounter::~eMenuRebuildCounter()
{
	qApp->removeEventFilter(this);
}

bool eMenuRebuildCounter::eventFilter(QObject*, QEvent* event)
{
	if (event->type() == QEvent::Type(eMacUtils::MenuRebuildEventType()))
		count++;
	return false;
}
