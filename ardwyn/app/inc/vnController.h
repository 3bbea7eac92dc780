#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "xRef.h"
#include "zRecord.h"

class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;
class cBonjour;
class cHttpServer;
class vnMainWindow;
class vnPresenterModel;
class vnRemoteControl_qt;

struct vnControllerOptions {
	const char* xDisplayName = nullptr;  // the X server to capture; nullptr: $DISPLAY
	int32_t port = 7272;                 // tests serve on ports of their own
	// Started in the background (a login item): the main window stays
	// hidden, or minimized where no tray holds the status menu, and the
	// presenter is announced only once the user opens the window.
	bool background = false;
	// Serves the studio on this computer alone (what the studio passes when
	// it starts the presenter): listens on 127.0.0.1 only, answers only
	// XML-RPC calls addressed to 127.0.0.1 or localhost (never a web
	// page's) and is never announced. Otherwise every computer on the
	// network may ask for the screen.
	bool loopbackOnly = false;
	// Shows an alert and returns once the user has dismissed it; a modal
	// message box unless told otherwise.
	std::function<void(const QString& title, const QString& text)> alert;
	// Tells a failure to whoever started the program, before the alert;
	// the program writes it to standard error. Nothing unless given.
	std::function<void(const QString& text)> tell;
};

// The presenter program's spine: it builds every long-lived object at
// start-up in a fixed order, keeps the status menu (a tray icon where the
// desktop has a tray, else the main window's menu bar), and tears
// everything down once at quit. Afterwards the HTTP server owns the RPC
// handler and the handler owns the executors.
//
// Main thread only, except that the executors and the server run their own
// threads; remote menu calls reach BuildRemoteMenus and
// SetGuiFromMenuItemRecord on the main thread through the remote control.
class vnController : public QObject {
	Q_OBJECT
public:
	static constexpr int32_t kPort = 7272;
	static constexpr int32_t kReadBytes = 4095;
	static constexpr const char* kServiceName = "tolv-presenter";

	explicit vnController(const vnControllerOptions& options);
	~vnController() override;  // tears down when that has not happened yet

	// The start-up sequence; ends with the main window in front, unless
	// started in the background. 0, or the server's code when it cannot
	// listen (the user has been told, and the presenter is not announced).
	int32_t Start();
	// Stops the server first, so no remote call is left waiting for this
	// thread, then destroys everything in order. Runs once; also at quit.
	void Teardown();
	// The first half of the teardown: stops the server and with it the
	// executors, and withdraws the announcement; afterwards no thread the
	// presenter started runs. Touches no widget, so it may run while the
	// process exits (Qt ends it with exit(1) when its X connection breaks).
	// Main thread; a second run does nothing.
	void StopServing();

	int32_t ListenResult() const { return fListenResult; }
	int32_t Port() const;  // the port served, 0 when not serving
	bool IsAnnounced() const { return fBonjour != nullptr; }
	vnPresenterModel* Model() const { return fModel.get(); }
	vnMainWindow* MainWindow() const { return fMainWindow.get(); }
	QMenu* StatusMenu() const { return fStatusMenu.get(); }
	vnRemoteControl_qt* RemoteControl() const { return fRemote.Get(); }
	// The status menu's item that brings the main window forward.
	void ShowAppWindow();

	// Rebuilds the status menu from nothing; runs each time it opens.
	void BuildStatusMenu();

	// The remote menus, main thread: the menu record of everything that can
	// be captured, and applying the entry the caller chose from it.
	void BuildRemoteMenus(zRecord& outMenus);
	void SetGuiFromMenuItemRecord(const zRecord& item);

private:
	void status_on();
	void build_executors_and_server();
	void announce();
	bool eventFilter(QObject* watched, QEvent* event) override;
	void broadcast_window(int32_t windowIndex);
	void menu_app_window_selected(const QString& applicationTitle, const QString& windowTitle);
	void alert(const QString& title, const QString& text);
	void add_screen_entries(zRecord& menus);
	void add_application_entries(zRecord& menus);

	vnControllerOptions fOptions;
	bool fRunning = true;  // until the teardown has run
	int32_t fListenResult = 0;
	std::unique_ptr<vnPresenterModel> fModel;
	std::unique_ptr<vnMainWindow> fMainWindow;
	std::unique_ptr<QMenu> fStatusMenu;
	std::vector<QMenu*> fStatusSubmenus;  // children of fStatusMenu, remade with it
	std::unique_ptr<QSystemTrayIcon> fStatusItem;
	zRecord fStatusAppRecord;
	zRecord fStatusWinList;
	cHttpServer* fServer = nullptr;        // owned
	xRef<vnRemoteControl_qt> fRemote;      // kept to cancel it at quit
	std::unique_ptr<cBonjour> fBonjour;
	bool fAnnounceWhenOpened = false;      // started in the background, serving, not announced yet
	std::unique_ptr<QSocketNotifier> fRunLoopNotifier;  // pumps this thread's run loop: remote calls, Bonjour
};
