/*
 * Gives the test program its one QApplication and the tests two helpers. The environment is
 * registered during static initialisation, so gtest creates the application before the first test
 * and destroys it after the last; the helpers use its screens and event loop and belong in
 * between.
 */
#include "vnTestApplication.h"
#include "zTestPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <memory>

namespace {

QtMessageHandler gDefaultHandler = nullptr;

// The offscreen platform warns on every opacity change and raise; the
// overlay fades in thirty steps, so these would bury everything else.
void quiet_platform_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
	if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
		return;
	gDefaultHandler(type, context, message);
}

class vnQtEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		gDefaultHandler = qInstallMessageHandler(quiet_platform_warnings);
		fApplication = std::make_unique<QApplication>(fArgc, fArgv);
	}
	void TearDown() override { fApplication.reset(); }

private:
	std::string fPlatform = "offscreen:configfile=" + zTestPath("Z_TEST_DATA_DIR", "two_displays.json");
	char fName[18] = "ardwyn_app_tests";
	char fPlatformSwitch[10] = "-platform";
	// QApplication keeps references to argc and argv, so both are members that outlive it. The
	// strings are declared first because this initialiser takes their addresses.
	char* fArgv[4] = { fName, fPlatformSwitch, fPlatform.data(), nullptr };
	int fArgc = 3;
	std::unique_ptr<QApplication> fApplication;
};

const ::testing::Environment* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new vnQtEnvironment);

}  // namespace

QScreen* vnTestScreen(const char* name)
{
	for (QScreen* screen : QGuiApplication::screens()) {
		if (screen->name() == QLatin1String(name))
			return screen;
	}
	return nullptr;
}

bool vnWaitFor(const std::function<bool()>& condition, int timeoutMillis)
{
	QDeadlineTimer deadline(timeoutMillis);
	// The condition is tested before the deadline, so one that already holds succeeds even with a
	// timeout of 0.
	while (!condition()) {
		if (deadline.hasExpired())
			return false;
		QTest::qWait(5);
	}
	return true;
}
