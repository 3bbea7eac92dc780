// Serves over HTTP until SIGINT or SIGTERM, for load runs (bench/minsel):
//   minsel_serve <port> <folder>   the files of the folder
//   minsel_serve <port> --rpc      XML-RPC "CheckConnection", answered as
//                                  the presenter answers it
// with the presenter's connection limits, or with [<connections> <per
// peer>] after them (a load tool runs many connections from one address).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cHttpHandlerFile.h"
#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cMinsel.h"
#include "xRef.h"
#include "zBoot.h"
#include "zString.h"
#include "zXMLRPC.h"

namespace {

class CheckConnectionExecutor : public cRPCExecutor {
public:
	bool RPC_ImplementsMethod(const char* method) override
	{
		return method != nullptr && zString::strcasecmp(method, "CheckConnection") == 0;
	}
	int32_t RPC_ExecuteMethod(const char*, const zRecord&, zRecord& reply, zRecord&,
		zList<cBuffer*>&) override
	{
		zXMLRPC response(&reply);
		response.MakeResponse();
		response.AppendStringParam("1.0.5");
		return 0;
	}
};

xRef<cHttpHandler> make_handler(const char* what)
{
	if (std::strcmp(what, "--rpc") != 0)
		return xRef<cHttpHandler>(new cHttpHandlerFile(what));
	xRef<cHttpHandlerRPC> handler(new cHttpHandlerRPC("bench"));
	xRef<CheckConnectionExecutor> executor(new CheckConnectionExecutor);
	handler->InstallExecutor(*executor);
	return xRef<cHttpHandler>(handler.Detach());
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3 && argc != 5) {
		std::fprintf(stderr,
			"usage: minsel_serve <port> <folder>|--rpc [<connections> <connections per peer>]\n");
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
	if (argc == 5) {
		settings.maxConnections = std::atoi(argv[3]);
		settings.maxConnectionsPerPeer = std::atoi(argv[4]);
	}
	auto* server = new cHttpServer(settings);
	if (int32_t err = server->InitCheck(); err < 0) {
		std::fprintf(stderr, "minsel_serve: cannot listen on port %d (%d)\n", settings.port, int(err));
		delete server;
		zBoot::Shutdown();
		return 1;
	}
	server->InstallHandler(*make_handler(argv[2]));
	std::printf("listening on port %d\n", int(server->Port()));
	std::fflush(stdout);

	int received = 0;
	sigwait(&stopSignals, &received);
	delete server;
	zBoot::Shutdown();
	return 0;
}
