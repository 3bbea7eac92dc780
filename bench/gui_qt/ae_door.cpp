// Apple events over the application's D-Bus door on Qt's offscreen
// platform, measured from outside as a script would call them: a
// python3-dbus client (ae_door_client.py, started by this program on the
// same session bus) makes 10,000 'core' 'getd' calls of "item 1 of the
// application" through Send, each resolved by an accessor and answered by
// a scriptable class, then 10,000 org.freedesktop.DBus.Peer.Ping calls to
// the same service (the bus and Qt's dispatch alone), then 500 runs of
// busctl --user call org.freedesktop.DBus / org.freedesktop.DBus GetId
// (the bus daemon itself, with a process start per call).
//
// Reported by the client: calls per second, p50 and p99 latency in
// microseconds for each. Without a session bus the program runs itself
// again under dbus-run-session, on a private one.
#include <QApplication>
#include <QDBusConnection>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "eAEClass.h"
#include "eAEManager.h"
#include "eAppService_qt.h"
#include "eHiero_RemoteAccess_ae.h"
#include "eWindowManager_qt.h"
#include "qt_bench_kit.h"
#include "zTestPaths.h"

namespace {

constexpr const char* kName = "org.vantrel.DoorBench";

// The application's items: 'bTok' tokens holding their index.
int32_t items(uint32_t, const eAEDesc&, uint32_t, uint32_t, const eAEDesc& keyData, eAEDesc& token, void*)
{
	int32_t index = 0;
	if (int32_t err = keyData.GetInt32(&index); err != 0)
		return err;
	token.CreateDesc('bTok', &index, sizeof index);
	return 0;
}

class ItemClass : public eAEClass {
public:
	bool HandlesClassID(uint32_t type) override { return type == 'bTok'; }
	int32_t GetData(const eAEDesc&, const eAEDesc&, eAEDesc& result) override
	{
		result.CreateString("an item", -1);
		return 0;
	}
	int32_t SetData(eAEDesc&, const eAEDesc&) override { return 0; }
	int32_t Save(eAEDesc&, const eAEDesc&) override { return 0; }
	int32_t Close(eAEDesc&, const eAEDesc&) override { return 0; }
	int32_t Exists(const eAEDesc&, eAEDesc&) override { return 0; }
};

}  // namespace

int main(int, char** argv)
{
	if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
		execlp("dbus-run-session", "dbus-run-session", "--", argv[0], static_cast<char*>(nullptr));
		std::fprintf(stderr, "ae_door: no session bus, and dbus-run-session could not start one\n");
		return 1;
	}
	QtBenchApp app("ae_door", argv[0]);
	if (!app.Started())
		return 1;
	int result = 0;
	{
		QtBenchManager bench;
		eHiero_RemoteAccess_ae remote;
		remote.Run(&bench.manager, nullptr);
		eAEClassManager::Default(false)->AddClass(new ItemClass);
		eAEAccessor accessor;
		accessor.Install('cobj', eAEDesc::kNull, &items, nullptr);
		eAppService_qt service(&bench.manager, QDBusConnection::sessionBus());
		if (service.Start(kName) != 0) {
			std::fprintf(stderr, "ae_door: no session bus (run under dbus-run-session)\n");
			result = 1;
		} else {
			QProcess client;
			client.setProcessChannelMode(QProcess::ForwardedChannels);
			QObject::connect(&client, &QProcess::finished, [] { QCoreApplication::quit(); });
			client.start("/usr/bin/python3", {zTestPath("AE_DOOR_CLIENT"), kName});
			QApplication::exec();
			result = client.exitCode();
		}
	}
	return result;
}
