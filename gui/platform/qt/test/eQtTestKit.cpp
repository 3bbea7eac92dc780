#include "eQtTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <gtest/gtest.h>

#include "eEventProtection.h"
#include "zTestSync.h"

eTestWindow::eTestWindow() : fWidget(new QWidget())
{
	fWidget->resize(400, 300);
}

eTestWindow::~eTestWindow()
{
	delete fWidget;
}

void eTestWindow::OSData(eOSData* out)
{
	out->words[0] = reinterpret_cast<uintptr_t>(fWidget);
	out->words[1] = reinterpret_cast<uintptr_t>(fWidget);
}

bool eTestButton::Qt_HandleEvent(QEvent* event)
{
	eventTypes.push_back(int(event->type()));
	depths.push_back(eEventProtection::Default() != nullptr ? eEventProtection::Default()->Depth() : -1);
	return false;
}

bool eProcessEventsUntil(const std::function<bool()>& condition)
{
	QElapsedTimer timer;
	timer.start();
	while (!condition()) {
		if (timer.elapsed() > std::chrono::milliseconds(kTestDeadline).count())
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}
