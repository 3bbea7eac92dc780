// The presenter without windows, for programs that test its peers:
//	ardwyn_headless DISPLAY PORT INSTANCE
// serves display 0 of the X server DISPLAY on PORT (0: any free port) with
// the presenter's three executors, answering "instance" INSTANCE. Prints
// the port bound on its first line, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cMinsel.h"
#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnSnapshot_x11.h"
#include "xRef.h"
#include "zBoot.h"
#include "zCritical.h"

namespace {

int serve(const char* display, int32_t port, uint32_t instance, const sigset_t& stopSignals)
{
	std::unique_ptr<zCritical> lock(zCritical::Factory(1));
	vnFocusManager focus(display);
	vnConfigurableSnapshot source;
	source.AddDevice("Screen", new vnSnapshot_x11(display, 0));
	source.SetCurrentDeviceByIndex(0);
	source.SetFocus(&focus);
	source.Open();
	focus.FocusRect()->SetMaximumRect(source.DeviceSnapshotByIndex(0)->MaximumRect());
	focus.FocusRect()->SetCurrent(focus.FocusRect()->Presets()[0]);

	xRef<vnRPC_SnapshotMouse> mouse(new vnRPC_SnapshotMouse(lock.get(), &source, instance));
	xRef<vnRPC_Snapshot> snapshot(new vnRPC_Snapshot(lock.get(), &source, mouse.Get(), nullptr));
	xRef<vnRPC_SnapshotByDiffs> diffs(new vnRPC_SnapshotByDiffs(lock.get(), &source, mouse.Get(), display));
	xRef<cHttpHandlerRPC> handler(new cHttpHandlerRPC("presenter"));
	handler->InstallExecutor(*snapshot);
	handler->InstallExecutor(*diffs);
	handler->InstallExecutor(*mouse);
	cHttpServerSettings settings;
	settings.port = port;
	auto server = std::make_unique<cHttpServer>(settings);
	int result = 0;
	if (server->InitCheck() != 0) {
		fprintf(stderr, "ardwyn_headless: cannot listen on port %d (%d)\n", int(port), int(server->InitCheck()));
		result = 1;
	} else {
		server->InstallHandler(*handler);
		printf("%d\n", int(server->Port()));
		fflush(stdout);
		int signal = 0;
		sigwait(&stopSignals, &signal);
	}
	// The server first: it may be in a call of an executor.
	server.reset();
	handler.Reset();
	snapshot.Reset();
	diffs.Reset();
	mouse.Reset();
	source.Close();
	return result;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: ardwyn_headless DISPLAY PORT INSTANCE\n");
		return 2;
	}
	::signal(SIGPIPE, SIG_IGN);
	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGINT);
	sigaddset(&stopSignals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
	zBootIncludeModule httpModule(cMinsel::boot_Module);
	zBoot::Startup();
	const int result = serve(argv[1], int32_t(atoi(argv[2])), uint32_t(strtoul(argv[3], nullptr, 10)), stopSignals);
	zBoot::Shutdown();
	return result;
}
