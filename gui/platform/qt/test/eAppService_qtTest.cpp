#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "eApp.h"
#include "eAppService_qt.h"
#include "eQtTestKit.h"
#include "eTrackingState.h"
#include "eWindowManager_qt.h"

namespace {

constexpr const char* kName = "org.vantrel.ServiceTest";

// An application that logs the system's requests.
class ServiceApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord*) override { return 0; }
	const char* GUIVariantName() override { return nullptr; }
	int32_t OpenDocument(const char* path, bool) override
	{
		fLog.push_back(std::string("open ") + path);
		return 0;
	}
	void Startup_OSDoneLoadingDocuments() override { fLog.push_back("loaded"); }
	void Quit_Request() override { fLog.push_back("quit"); }

	std::vector<std::string> fLog;
};

// A service that takes every caller for another user.
class StrangerService : public eAppService_qt {
public:
	using eAppService_qt::eAppService_qt;

protected:
	int64_t caller_uid() const override { return int64_t(getuid()) + 1; }
};

// A private session bus for the test, never the machine's.
class eAppService_qtFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		fDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
		ASSERT_TRUE(eProcessEventsUntil(
			[this] { return fDaemon.canReadLine() || fDaemon.state() == QProcess::NotRunning; }));
		fAddress = QString::fromUtf8(fDaemon.readLine()).trimmed();
		ASSERT_FALSE(fAddress.isEmpty());
		fBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(fAddress, "ruk_service_test"));
		ASSERT_TRUE(fBus->isConnected());
		fManager = std::make_unique<eWindowManager_qt>(&fApp, fApp.Purse());
		fManager->SetWaitForOS(true);
	}
	void TearDown() override
	{
		fManager.reset();
		if (fBus != nullptr)
			QDBusConnection::disconnectFromBus("ruk_service_test");
		fBus.reset();
		fDaemon.terminate();
		EXPECT_TRUE(eProcessEventsUntil([this] { return fDaemon.state() == QProcess::NotRunning; }));
	}
	// Calls a method through gdbus, as another program would: true when
	// it answered without an error.
	bool Call(const char* method, const QStringList& arguments = {})
	{
		QProcess gdbus;
		QStringList args = {"call", "--address", fAddress, "--dest", kName, "--object-path", "/", "--method",
			QString(eAppService_qt::kInterface) + "." + method};
		args += arguments;
		gdbus.start("gdbus", args);
		if (!eProcessEventsUntil([&] { return gdbus.state() == QProcess::NotRunning; }))
			return false;
		return gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0;
	}
	void RunLoop()
	{
		QTimer::singleShot(200, [this] { fManager->QuitEventLoop(); });
		fManager->MessageLoop();
	}

	ServiceApp fApp;
	std::unique_ptr<eWindowManager_qt> fManager;
	std::unique_ptr<QDBusConnection> fBus;
	QString fAddress;
	QProcess fDaemon;  // the private bus
};

}  // namespace

TEST_F(eAppService_qtFixture, WithoutARequestTheDocumentsLoadedCallComesOnce)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	RunLoop();
	RunLoop();
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"loaded"}));
}

TEST_F(eAppService_qtFixture, DocumentsOpenBeforeStartUpEndsAndTheLoadedCallIsNotRepeated)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	ASSERT_TRUE(Call("OpenDocuments", {"['/tmp/a.vtl', '/tmp/b c.vtl']"}));
	RunLoop();
	ASSERT_TRUE(Call("OpenDocuments", {"['/tmp/later.vtl']"}));
	ASSERT_TRUE(Call("Quit"));
	EXPECT_EQ(fApp.fLog, (std::vector<std::string>{"open /tmp/a.vtl", "open /tmp/b c.vtl", "loaded",
							 "open /tmp/later.vtl", "quit"}));
}

TEST_F(eAppService_qtFixture, TheNameIsTakenOnceAndNothingIsOfferedOrForwardedWithoutABus)
{
	eAppService_qt service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	QDBusConnection second = QDBusConnection::connectToBus(fAddress, "ruk_service_second");
	{
		eAppService_qt other(fManager.get(), second);
		EXPECT_EQ(other.Start(kName), -1);
	}
	EXPECT_EQ(eAppService_qt::Forward(second, "org.vantrel.NoneRuns", {"/tmp/x.vtl"}), -1);
	QDBusConnection::disconnectFromBus("ruk_service_second");
	EXPECT_EQ(eAppService_qt::Forward(QDBusConnection("nowhere"), kName, {"/tmp/x.vtl"}), -1);
	eAppService_qt busless(fManager.get(), QDBusConnection("nowhere"));
	EXPECT_EQ(busless.Start("org.vantrel.Busless"), -1);
	EXPECT_TRUE(fApp.fLog.empty());
}

TEST_F(eAppService_qtFixture, ACallerRunningAsAnotherUserIsRefused)
{
	StrangerService service(fManager.get(), *fBus);
	ASSERT_EQ(service.Start(kName), 0);
	EXPECT_FALSE(Call("OpenDocuments", {"['/tmp/a.vtl']"}));
	EXPECT_FALSE(Call("Quit"));
	EXPECT_TRUE(fApp.fLog.empty());
}
