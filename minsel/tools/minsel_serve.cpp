// Serves the files of a folder over HTTP until SIGINT or SIGTERM, for
// load runs (bench/minsel/load.sh): minsel_serve <port> <folder>.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cHttpHandlerFile.h"
#include "cHttpServer.h"
#include "cMinsel.h"
#include "zBoot.h"

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: minsel_serve <port> <folder>\n");
		return 2;
	}
	std::signal(SIGPIPE, SIG_IGN);
	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGINT);
	sigaddset(&stopSignals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

	zBootIncludeModule module(cMinsel::boot_Module);
	zBoot::Startup();
	cHttpServerSettings settings;
	settings.port = std::atoi(argv[1]);
	auto* server = new cHttpServer(settings);
	if (int32_t err = server->InitCheck(); err < 0) {
		std::fprintf(stderr, "minsel_serve: cannot listen on port %d (%d)\n", settings.port, int(err));
		delete server;
		zBoot::Shutdown();
		return 1;
	}
	auto* handler = new cHttpHandlerFile(argv[2]);
	server->InstallHandler(*handler);
	handler->Release();
	std::printf("listening on port %d\n", int(server->Port()));
	std::fflush(stdout);

	int received = 0;
	sigwait(&stopSignals, &received);
	delete server;
	zBoot::Shutdown();
	return 0;
}
