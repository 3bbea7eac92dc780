// Vantrel, the live video production and streaming studio.
//
//	vantrel [document ...]
//
// The program lives at <root>/bin/vantrel with its resources in
// <root>/Resources and its plug-ins in <root>/PlugIns. It needs an X
// display unless Qt runs offscreen (QT_QPA_PLATFORM=offscreen).
#include <limits.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QStringList>

#include "bModule.h"
#include "cMinsel.h"
#include "clTovar.h"
#include "eAppService_qt.h"
#include "eCocoa.h"
#include "eGuiPlatform_qt.h"
#include "eResources.h"
#include "eRuk.h"
#include "eSliderDialog_qt.h"
#include "eWindowManager_qt.h"
#include "moPilt.h"
#include "qoApp.h"
#include "qoVersion.h"
#include "roEngineModule.h"
#include "soModule.h"
#include "wiSettingsDialog.h"
#include "wiSorn.h"
#include "wiUtils.h"
#include "x11Reachable.h"
#include "zBoot.h"
#include "zCmdLine.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zTrace.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gTovar(clTovar::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gScenes(soModule_Bind);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gSorn(wiSorn::boot_Module);
zBootIncludeModule gMinsel(cMinsel::boot_Module);
zBootIncludeModule gRuk(eRuk::boot_Module);
zBootIncludeModule gDocuments(bModule_Bind);

constexpr const char* kBusName = "org.vantrel.Vantrel";
constexpr uint32_t kSocketOptions = 4;

// The door on the session bus, open from the command line's turn until
// the run ends.
std::unique_ptr<eAppService_qt> gDoor;

// The folder that holds bin/: from the path the program was started by
// when it names one, else from the running executable.
std::string root_folder(int argc, char** argv)
{
	char resolved[PATH_MAX];
	std::string program;
	if (argc > 0 && std::strchr(argv[0], '/') != nullptr && ::realpath(argv[0], resolved) != nullptr)
		program = resolved;
	else if (const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1); length > 0)
		program.assign(resolved, size_t(length));
	for (int parents = 0; parents < 2; ++parents) {
		const size_t slash = program.rfind('/');
		program.erase(slash == std::string::npos ? 0 : slash);
	}
	return program;
}

bool runs_offscreen()
{
	const char* platform = std::getenv("QT_QPA_PLATFORM");
	return platform != nullptr && std::strcmp(platform, "offscreen") == 0;
}

// The first instance keeps the door; a later one hands its command line
// over, its paths made absolute against its own folder, says so and
// ends. A command line that arrives through the door later finds the door
// claimed already.
int32_t claim_door(qoApp& app, zRecord* commandLine)
{
	static bool claimed = false;
	if (claimed)
		return 0;
	claimed = true;
	auto* manager = dynamic_cast<eWindowManager_qt*>(app.WindowManager());
	std::error_code error;
	const std::filesystem::path folder = std::filesystem::current_path(error);
	if (error) {
		std::fprintf(stderr, "vantrel: the current folder cannot be read (%s); this studio runs without its door\n",
			error.message().c_str());
		return 0;
	}
	QStringList arguments;
	for (const std::string& argument : qoApp::HandOverArguments(commandLine, folder))
		arguments.append(QString::fromStdString(argument));
	QString problem;
	const auto launch =
		eAppService_qt::Claim(manager, QDBusConnection::sessionBus(), kBusName, arguments, &gDoor, &problem);
	if (launch == eAppService_qt::Launch::kFirst)
		return 0;
	if (launch == eAppService_qt::Launch::kNoDoor) {
		std::fprintf(stderr, "vantrel: %s; this studio runs without its door\n", problem.toUtf8().constData());
		return 0;
	}
	std::printf("vantrel: the studio already running took the command line\n");
	app.StopRunning();
	return qoApp::kForwarded;
}

// A camera's settings window: a slider per control of the device.
bool show_device_settings(void*, const char* deviceName, std::vector<wiSettingsControl>* controls)
{
	std::vector<eSliderSetting> settings;
	for (const wiSettingsControl& control : *controls)
		settings.push_back({control.name, control.minimum, control.maximum, control.value});
	if (!eRunSliderDialog_qt(deviceName, &settings))
		return false;
	for (size_t i = 0; i < settings.size(); i++)
		(*controls)[i].value = settings[i].value;
	return true;
}

void trace_bundle()
{
	if (VANTREL_BUILD_VERSION[0] != '\0')
		zTrace::Default()->TraceNote("Bundle version : %s (%s)\n", VANTREL_SHORT_VERSION, VANTREL_BUILD_VERSION);
	zTrace::Default()->TraceNote("Bundle name    : %s\n", "vantrel");
}

// The soft limit of open descriptors rises to the hard one: the desktop's
// soft limit is small for a program that serves players, records and
// broadcasts at once.
void raise_descriptor_limit()
{
	rlimit limit{};
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
		return;
	const rlim_t soft = limit.rlim_cur;
	limit.rlim_cur = limit.rlim_max;
	if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
		std::fprintf(stderr, "vantrel: the limit of open files stays at %llu\n", static_cast<unsigned long long>(soft));
}

// What the libraries below would print to the terminal on every start:
// ALSA's messages go to the trace log, and Avahi's DNS-SD compatibility
// layer, which the Bonjour code stands on, is told not to warn of itself
// (its documented switch; a value the user set is kept). Before any thread
// starts, as both are set for the whole process.
void quiet_libraries()
{
	setenv("AVAHI_COMPAT_NOWARN", "1", 0);
	wiUtils::RouteALSAMessagesToTrace();
}

}  // namespace

int main(int argc, char** argv)
{
	raise_descriptor_limit();
	quiet_libraries();
	// Qt aborts when it cannot reach its display: the program looks first.
	if (std::string problem; !runs_offscreen() && !x11DisplayReachable(problem, "to show its windows")) {
		std::fprintf(stderr, "vantrel: %s\n", problem.c_str());
		return 1;
	}
	eGuiPlatform_qt::Install();
	if (eCocoa::Initialize(argc, argv) != 0) {
		std::fprintf(stderr, "vantrel: the window system could not be started\n");
		return 1;
	}
	const std::string root = root_folder(argc, argv);
	zSocket::OSOptions(kSocketOptions);
	zTrace::Initialize("quorvel_trace_log.txt");
	zBoot::Startup();
	trace_bundle();
	wiSettingsDialog::Register(show_device_settings, nullptr);
	int32_t result = 0;
	{
		qoApp app;
		app.Version_SetCurrentVersionString(VANTREL_SHORT_VERSION, VANTREL_BUILD_VERSION);
		app.SetAppName("Vantrel");
		app.Resources()->SetBasePaths(zString((root + "/Resources").c_str()), zString((root + "/PlugIns").c_str()));
		app.SetDoorClaimer(claim_door);
		zRecord commandLine;
		zCmdLine::Parse(&commandLine, argc, argv, true);
		result = app.Run(true, &commandLine);
		gDoor.reset();
	}
	wiSettingsDialog::Register(nullptr, nullptr);
	zBoot::Shutdown();
	eGuiPlatform_qt::Shutdown();
	if (result == qoApp::kForwarded)
		return 0;
	return result == 0 ? 0 : 1;
}
