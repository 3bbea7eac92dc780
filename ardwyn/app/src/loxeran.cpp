// Loxeran, the presenter: serves this computer's displays to the studio
// over HTTP/XML-RPC on TCP port 7272 and announces itself on the local
// network. Quits from its menu, when its main window closes, or on SIGINT
// or SIGTERM.
//
//	loxeran [--background] [--loopback]
//
// --background (what a login item passes) keeps the window out of sight
// and the presenter unannounced until the user opens the window.
// --loopback (what the studio passes when it starts the presenter) serves
// the studio on this computer alone: 127.0.0.1 only, XML-RPC calls whose
// Host is 127.0.0.1 or localhost only (others get 403), never announced.
// Without it anyone on the network who asks is served the screen.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include "cMinsel.h"
#include "vnController.h"
#include "x11Reachable.h"
#include "zBoot.h"
#include "zTrace.h"

namespace {

constexpr int kExitUsage = 2;

// The controller while it runs; main thread.
vnController* gController = nullptr;

// Qt ends the process with exit(1), from the main loop, when its X
// connection breaks (the X server went away): the threads the presenter
// started are stopped and joined before the process ends, as at a quit.
void stop_serving_at_exit()
{
	if (gController != nullptr)
		gController->StopServing();
}

// Qt has taken its own options out of the arguments by now.
bool parse_arguments(vnControllerOptions* options)
{
	const QStringList arguments = QCoreApplication::arguments();
	for (qsizetype i = 1; i < arguments.size(); ++i) {
		if (arguments[i] == QLatin1String("--background")) {
			options->background = true;
			continue;
		}
		if (arguments[i] == QLatin1String("--loopback")) {
			options->loopbackOnly = true;
			continue;
		}
		::fprintf(stderr, "loxeran: unknown argument \"%s\"\nusage: loxeran [--background] [--loopback]\n",
			arguments[i].toLocal8Bit().constData());
		return false;
	}
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	::signal(SIGPIPE, SIG_IGN);
	// Avahi's DNS-SD layer warns on its first use unless told not to; set
	// before any thread starts.
	::setenv("AVAHI_COMPAT_NOWARN", "1", 1);
	// Qt aborts when it cannot reach its display: the program looks first.
	if (std::string problem; !x11DisplayReachable(problem, "to show its window and capture the screen")) {
		::fprintf(stderr, "loxeran: %s\n", problem.c_str());
		return 1;
	}
	// Taken through a descriptor on the main thread; blocked before any
	// thread starts, so every thread inherits the mask.
	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGINT);
	sigaddset(&stopSignals, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
	const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

	zTrace::Initialize("loxeran_trace_log.txt");
	zBootIncludeModule httpModule(cMinsel::boot_Module);
	zBoot::Startup();
	int result = 0;
	{
		QApplication application(argc, argv);
		QApplication::setApplicationName("Loxeran");
		vnControllerOptions options;
		if (!parse_arguments(&options))
			result = kExitUsage;
		options.tell = [](const QString& text) { ::fprintf(stderr, "loxeran: %s\n", text.toLocal8Bit().constData()); };
		QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
		bool stopRequested = false;
		// A signal may come while start-up waits on an alert, before the
		// main loop runs: the alert is dismissed and the loop never starts.
		QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [signalFd, &stopRequested] {
			signalfd_siginfo info;
			while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
			}
			stopRequested = true;
			for (QWidget* widget : QApplication::topLevelWidgets()) {
				if (auto* dialog = qobject_cast<QDialog*>(widget))
					dialog->reject();
			}
			QCoreApplication::quit();
		});
		if (result == 0) {
			vnController controller(options);
			gController = &controller;
			::atexit(stop_serving_at_exit);
			controller.Start();
			if (!stopRequested)
				result = application.exec();
			gController = nullptr;
		}
	}
	::close(signalFd);
	zBoot::Shutdown();
	return result;
}
