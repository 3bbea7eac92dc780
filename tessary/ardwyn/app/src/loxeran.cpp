// Loxeran, the presenter: serves this computer's displays to the studio
// over HTTP/XML-RPC on TCP port 7272 and announces itself on the local
// network. Quits from its menu, when its main window closes, or on SIGINT
// or SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include "cMinsel.h"
#include "vnController.h"
#include "zBoot.h"
#include "zTrace.h"

int main(int argc, char** argv)
{
	::signal(SIGPIPE, SIG_IGN);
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
		vnController controller(vnControllerOptions{});
		controller.Start();
		if (!stopRequested)
			result = application.exec();
	}
	::close(signalFd);
	zBoot::Shutdown();
	return result;
}
