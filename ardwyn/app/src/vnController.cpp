#include "vnController.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QMenuBar>

#include "cBonjour.h"
#include "cFirewall.h"
#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "vnMainWindow.h"
#include "vnPresenterModel.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnRemoteControl_qt.h"
#include "zRunLoop.h"
#include "zSocket.h"
#include "zString.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

QString localized(const char* text)
{
	return QCoreApplication::translate("loxeran", text);
}

// The program's Resources folder sits beside its bin folder.
QIcon status_icon()
{
	QIcon icon(QCoreApplication::applicationDirPath() + "/../Resources/lxMac16.png");
	if (icon.isNull())
		icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
	return icon;
}

}  // namespace

vnController::vnController(const vnControllerOptions& options)
	: fOptions(options), fModel(std::make_unique<vnPresenterModel>(options.xDisplayName)),
	  fMainWindow(std::make_unique<vnMainWindow>(*fModel))
{
	connect(qApp, &QCoreApplication::aboutToQuit, this, &vnController::Teardown);
	fMainWindow->installEventFilter(this);
	// This thread's run loop carries the remote menu calls and Bonjour.
	if (zRunLoop* loop = zRunLoop::Main(); loop != nullptr) {
		fRunLoopNotifier = std::make_unique<QSocketNotifier>(loop->Descriptor(), QSocketNotifier::Read);
		connect(fRunLoopNotifier.get(), &QSocketNotifier::activated, this, [loop] { loop->DispatchReady(); });
	}
}

vnController::~vnController()
{
	Teardown();
}

int32_t vnController::Port() const
{
	return fServer != nullptr && fListenResult == 0 ? fServer->Port() : 0;
}

int32_t vnController::Start()
{
	status_on();
	// Without a display list the presenter still serves, with nothing to show.
	if (fModel->AddDisplays() == 0)
		fMainWindow->FillDevicePopup();
	fModel->SelectFirstDisplay();
	build_executors_and_server();
	fMainWindow->UpdateSelectionPopup();

	zString address;
	if (zSocket::GetLocalIPAddress(nullptr, address) < 0)
		address = "";
	fMainWindow->SetAddress(QString::fromUtf8(address.String()));

	if (fListenResult < 0) {
		zTrace::Default()->TraceNote("vnController: cannot listen on TCP port %d (%d); serving nothing\n",
			int(fOptions.port), int(fListenResult));
		if (fOptions.tell) {
			fOptions.tell(localized("cannot listen on TCP port %1 (another program may be using it); "
									"serving nothing").arg(fOptions.port));
		}
		alert(localized("Loxeran cannot accept connections."),
			localized("Loxeran cannot listen on TCP port %1; another program may be using it. The studio "
					  "cannot reach this computer until Loxeran is started again with the port free.")
				.arg(fOptions.port));
	} else if (!fOptions.loopbackOnly) {
		// A presenter for this computer's studio alone is never announced,
		// and no firewall stands between the two.
		if (fOptions.background)
			fAnnounceWhenOpened = true;
		else
			announce();
		if (cFirewall::IsTCPPortFirewalled(fOptions.port)) {
			alert(localized("A Firewall was detected."),
				localized("Loxeran will be unable to accept incoming connections.  Please make sure your "
						  "firewall allows incoming connections on TCP port %1.").arg(fOptions.port));
		}
	}
	if (!fOptions.background)
		ShowAppWindow();
	else if (fStatusItem == nullptr)
		fMainWindow->showMinimized();  // the window holds the status menu: it must stay within reach
	return fListenResult;
}

// The handler and the executors exist before the server listens, and the
// handler goes in right after: the server accepts nobody until it has a
// handler, so a client that comes while the program is still starting
// waits and is answered, instead of being told "not found".
void vnController::build_executors_and_server()
{
	vnPresenterModel& model = *fModel;
	fRemote.Reset(new vnRemoteControl_qt(this));
	// Ticks of a sixtieth of a second since boot: a value of this run.
	const uint32_t instance = uint32_t(zTime::MicroNow() / 16667);
	xRef<vnRPC_SnapshotMouse> mouse(new vnRPC_SnapshotMouse(model.Lock(), &model.Snapshot(), instance));
	xRef<vnRPC_Snapshot> snapshot(new vnRPC_Snapshot(model.Lock(), &model.Snapshot(), mouse.Get(), fRemote.Get()));
	xRef<vnRPC_SnapshotByDiffs> diffs(
		new vnRPC_SnapshotByDiffs(model.Lock(), &model.Snapshot(), mouse.Get(), model.XDisplayName()));
	// The handler takes references of its own to the executors, and the
	// server one to the handler; these go at the end of this call.
	xRef<cHttpHandlerRPC> handler(new cHttpHandlerRPC(""));
	handler->InstallExecutor(*snapshot);
	handler->InstallExecutor(*diffs);
	handler->InstallExecutor(*mouse);

	cHttpServerSettings settings;
	settings.port = fOptions.port;
	settings.loopbackOnly = fOptions.loopbackOnly;
	settings.localXMLCallsOnly = fOptions.loopbackOnly;
	settings.readSize = kReadBytes;
	fServer = new cHttpServer(settings);
	fListenResult = fServer->InitCheck();
	if (fListenResult == 0)
		fServer->InstallHandler(*handler);
}

void vnController::announce()
{
	fBonjour = std::make_unique<cBonjour>();
	zString type;
	cBonjour::TCPServiceType(type, kServiceName);
	// A failed registration leaves the presenter reachable by address.
	if (fBonjour->Service_Register(type, Port(), nullptr) < 0) {
		zTrace::Default()->TraceNote("vnController: the service could not be announced\n");
		fBonjour.reset();
	}
}

void vnController::alert(const QString& title, const QString& text)
{
	if (fOptions.alert) {
		fOptions.alert(title, text);
		return;
	}
	QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
	box.setWindowTitle(title);
	box.setTextFormat(Qt::PlainText);  // a peer's or the system's words, shown as they are
	box.exec();
}

void vnController::status_on()
{
	fStatusMenu = std::make_unique<QMenu>(localized("Loxeran"));
	BuildStatusMenu();
	connect(fStatusMenu.get(), &QMenu::aboutToShow, this, &vnController::BuildStatusMenu);
	if (QSystemTrayIcon::isSystemTrayAvailable()) {
		fStatusItem = std::make_unique<QSystemTrayIcon>(status_icon());
		fStatusItem->setContextMenu(fStatusMenu.get());
		connect(fStatusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
			if (why == QSystemTrayIcon::Trigger)
				ShowAppWindow();
		});
		fStatusItem->show();
		return;
	}
	// No tray on this desktop: the menu lives in the main window.
	auto* bar = new QMenuBar(fMainWindow.get());
	bar->addMenu(fStatusMenu.get());
	fMainWindow->layout()->setMenuBar(bar);
	fMainWindow->resize(fMainWindow->width(), fMainWindow->height() + bar->sizeHint().height());
}

void vnController::ShowAppWindow()
{
	fMainWindow->showNormal();
	fMainWindow->raise();
	fMainWindow->activateWindow();
}

// A presenter started in the background is announced once its window is
// open: shown, and not minimized.
bool vnController::eventFilter(QObject* watched, QEvent* event)
{
	const QEvent::Type type = event->type();
	if (fAnnounceWhenOpened && watched == fMainWindow.get()
		&& (type == QEvent::Show || type == QEvent::WindowStateChange) && fMainWindow->isVisible()
		&& !fMainWindow->isMinimized()) {
		fAnnounceWhenOpened = false;
		announce();
	}
	return QObject::eventFilter(watched, event);
}

void vnController::Teardown()
{
	if (!fRunning)
		return;
	fRunning = false;
	fAnnounceWhenOpened = false;
	StopServing();
	fRunLoopNotifier.reset();
	fStatusItem.reset();
	fMainWindow.reset();
	fStatusMenu.reset();
	fModel.reset();
}

void vnController::StopServing()
{
	// A remote call waiting for this thread gives up, so that the server
	// thread can end while this thread waits for it.
	if (fRemote)
		fRemote->Cancel();
	if (fServer != nullptr)
		fServer->Stop();
	if (fBonjour != nullptr)
		fBonjour->Service_Unregister("", Port());
	fBonjour.reset();
	// Waits for the server thread, then releases the handler and with it
	// the executors, which stop their threads.
	delete fServer;
	fServer = nullptr;
	fRemote.Reset();
}
