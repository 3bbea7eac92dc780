#include "eQtTestKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "eEventProtection.h"
#include "eRuk.h"
#include "zBoot.h"
#include "zTestSync.h"

namespace {

// The GUI module, bound so that the tests' boot starts it.
zBootIncludeModule gRuk(eRuk::boot_Module);

// One offscreen application for the whole program, with DejaVu only.
class QtEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		qputenv("QT_QPA_PLATFORM", "offscreen");
		qputenv("FONTCONFIG_FILE", Z_TEST_DATA_DIR "/fonts.conf");
		fApplication = new QApplication(fArgc, fArgv);
	}
	void TearDown() override { delete fApplication; }

private:
	int fArgc = 1;
	char fName[16] = "ruk_qt_tests";
	char* fArgv[2] = {fName, nullptr};
	QApplication* fApplication = nullptr;
};

const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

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
