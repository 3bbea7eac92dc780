#include "eWindowManager_qt.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cassert>

#include "eApp.h"
#include "eEventProtection.h"
#include "eHiero_RemoteAccess_ae.h"
#include "eCursor_qt.h"
#include "eKeyBoard_qt.h"
#include "eMacUtils.h"
#include "eSash.h"
#include "eWindow_qt.h"

namespace {

const QEvent::Type kKickEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

bool on_app_thread()
{
	return QCoreApplication::instance() != nullptr
		&& QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// The hidden receiver of kick events, living on the application's thread.
class eWindowManager_qt::Receiver : public QObject {
public:
	explicit Receiver(eWindowManager_qt* manager) : fManager(manager) {}

	bool event(QEvent* event) override
	{
		// Pairs with the count's increase after the kick event was made:
		// the hand-over through Qt's queue is then visible to the race
		// checker as well, which does not see Qt's own locks.
		fManager->fPendingKicks.load(std::memory_order_acquire);
		if (event->type() != kKickEvent)
			return QObject::event(event);
		fManager->kick_arrived();
		return true;
	}

private:
	eWindowManager_qt* const fManager;
};

// Watches the key events of the whole application, once each: at the
// focus widget (or the window, when nothing has focus), not again while
// the event climbs to the parents.
class eWindowManager_qt::KeyWatcher : public QObject {
public:
	explicit KeyWatcher(eWindowManager_qt* manager) : fManager(manager) {}

	bool eventFilter(QObject* target, QEvent* event) override
	{
		// Kick events pass untouched: the receiver is the first to look.
		if (target == fManager->fReceiver.get())
			return false;
		if (target == QCoreApplication::instance() && event->type() == QEvent::Type(eMacUtils::MenuRebuildEventType())) {
			fManager->Protect([this] { fManager->rebuild_all_menus(); });
			return true;
		}
		if (event->type() == QEvent::DynamicPropertyChange) {
			const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
			if (name == "CURS" || name == "tCur")
				eCursor_qt::Apply(qobject_cast<QWidget*>(target));
			return false;
		}
		if (fManager->fForceAppModal.load() != 0 && is_input(event->type()))
			return refuse(target, event->type());
		if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
			return false;
		auto* widget = qobject_cast<QWidget*>(target);
		QWidget* focus = QApplication::focusWidget();
		if (widget == nullptr || (focus != nullptr ? widget != focus : !widget->isWindow()))
			return false;
		eWindow_qt* window = eWindow_qt::ForWidget(widget->window());
		if (window == nullptr)
			return false;
		// Handling a key runs the commands waiting in the main queue, and one
		// may tear down the view whose control has focus (a quit closes every
		// window): Qt must not hand the event on to a widget that is gone.
		const QPointer<QWidget> alive(widget);
		fManager->key_event(*window, *static_cast<QKeyEvent*>(event));
		return alive.isNull();
	}

private:
	static bool is_input(QEvent::Type type)
	{
		return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
			|| type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove || type == QEvent::KeyPress
			|| type == QEvent::KeyRelease;
	}
	// While the application is forced modal, presses and moves in
	// framework windows are swallowed where they first reach a widget,
	// each press with one beep.
	static bool refuse(QObject* target, QEvent::Type type)
	{
		auto* widget = qobject_cast<QWidget*>(target);
		if (widget == nullptr || eWindow_qt::ForWidget(widget->window()) == nullptr)
			return false;
		if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
			eSash::Beep();
		return true;
	}

	eWindowManager_qt* const fManager;
};

eWindowManager_qt::eWindowManager_qt(eApp* app, ePurse& purse)
	: eWindowManager(app, purse), fReceiver(std::make_unique<Receiver>(this)),
	  fKeyWatcher(std::make_unique<KeyWatcher>(this))
{
	assert(on_app_thread());
	QCoreApplication::instance()->installEventFilter(fKeyWatcher.get());
}

// Windows may close while their menus are rebuilt: each is found again
// by index.
void eWindowManager_qt::rebuild_all_menus()
{
	for (int32_t i = 0; i < WindowCount(); i++) {
		if (eWindow* window = WindowByIdx(i); window != nullptr)
			window->Menu_Rebuild(0);
	}
}

void eWindowManager_qt::key_event(eWindow_qt& window, const QKeyEvent& event)
{
	const int32_t bits = eKeyBoard_qt::Convert_QtToRuk(event.modifiers());
	const int qtKey = event.key();
	if (qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Meta || qtKey == Qt::Key_Alt) {
		if (App() != nullptr)
			Protect([this, bits] { App()->ModifierKeysModified(bits); });
		return;
	}
	const int32_t key = eKeyBoard_qt::KeyForQtKey(qtKey);
	if (event.type() != QEvent::KeyPress || key == 0)
		return;
	const char text[2] = {char(key), '\0'};
	const int32_t id = window.WindowID();
	Protect([this, &text, id, bits] { PostKeyCommand(id, text, bits); });
}

eWindowManager_qt::~eWindowManager_qt()
{
	assert(on_app_thread());
	detach_app();
	if (QCoreApplication::instance() != nullptr)
		QCoreApplication::instance()->removeEventFilter(fKeyWatcher.get());
	for (auto* timers : {&fTickers, &fOneShots}) {
		for (auto& entry : *timers)
			delete entry.second;
	}
	delete fAppOneShot;
	// Kick events still queued die with their receiver.
	fReceiver.reset();
}

eWindow* eWindowManager_qt::NewWindow(const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
	eWindow* parent)
{
	assert(on_app_thread());
	return new eWindow_qt(this, menuBar, frame, title, style, parent);
}

void eWindowManager_qt::KickMainMessageLoop(bool force)
{
	if (fPendingKicks.load() > kMaxPendingKicks)
		return;
	int32_t idle = 0;
	const bool won = fKickFlag.compare_exchange_strong(idle, 1);
	if (!won && !force && OpenWindowCount() != 0)
		return;  // the pending kick will drain
	if (QCoreApplication::instance() == nullptr) {
		if (won)
			fKickFlag.store(0);
		return;
	}
	auto* kick = new QEvent(kKickEvent);
	fPendingKicks.fetch_add(1, std::memory_order_acq_rel);
	fKicksPosted.fetch_add(1, std::memory_order_relaxed);
	QCoreApplication::postEvent(fReceiver.get(), kick, Qt::HighEventPriority);
	if (on_app_thread())
		spin_observe(true);
}

void eWindowManager_qt::kick_arrived()
{
	fPendingKicks.fetch_sub(1);
	fKickFlag.store(0);
	spin_observe(false);
}

bool eWindowManager_qt::enter()
{
	assert(on_app_thread());
	return eEventProtection::Enter();
}

void eWindowManager_qt::leave(bool outermost)
{
	eEventProtection::Exit();
	// After the outermost handler the queue is drained whenever it may
	// hold records, so nothing waits for a kick that was not posted.
	if (outermost && !MainQueueMayHoldRecords())
		return;
	spin_observe(!outermost);
}

int32_t eWindowManager_qt::MessageLoop()
{
	assert(on_app_thread());
	// Linux sends no open-application event: the loop's first turn
	// stands for it.
	if (WaitsForOS())
		QTimer::singleShot(0, fReceiver.get(), [this] { Protect([this] { call_os_done_loading_documents(); }); });
	// The remote-access events are answered while the loop runs.
	eHiero_RemoteAccess_ae remoteAccess;
	remoteAccess.Run(this, GetRPC());
	QApplication::exec();
	return 0;
}

// Not QCoreApplication::quit: Qt 6 first sends every top-level window a
// close event, so each framework window would start a close session of
// its own behind the framework's back, and one that asks its user first
// would cancel the quit.
void eWindowManager_qt::QuitEventLoop()
{
	QCoreApplication::exit(0);
}

void eWindowManager_qt::GetOSData(int32_t windowID, eOSData& out)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->OSData(&out);
}

// A ticker fires at once and then every interval; a one-shot fires once
// after its delay. Starting again replaces the timer, so a tick still
// queued for the old one finds it gone and does nothing.
void eWindowManager_qt::start_timer(std::map<int32_t, QTimer*>& timers, int32_t windowID, int32_t milliseconds,
	bool repeat)
{
	assert(on_app_thread());
	if (WindowByID(windowID) == nullptr)
		return;
	stop_timer(timers, windowID);
	auto* timer = new QTimer();
	timers[windowID] = timer;
	timer->setTimerType(Qt::PreciseTimer);
	timer->setSingleShot(!repeat);
	const auto fire = [this, &timers, windowID, repeat, timer] {
		auto found = timers.find(windowID);
		if (found == timers.end() || found->second != timer)
			return;
		Protect([this, windowID, repeat] {
			eWindow* window = WindowByID(windowID);
			if (window == nullptr)
				return;
			repeat ? window->Ticker_Tick() : window->OneShot_Fire();
		});
	};
	QObject::connect(timer, &QTimer::timeout, fire);
	timer->start(milliseconds);
	if (repeat)
		QMetaObject::invokeMethod(timer, fire, Qt::QueuedConnection);
}

void eWindowManager_qt::stop_timer(std::map<int32_t, QTimer*>& timers, int32_t windowID)
{
	auto found = timers.find(windowID);
	if (found == timers.end())
		return;
	// The timer may be the one firing now.
	found->second->stop();
	found->second->deleteLater();
	timers.erase(found);
}

void eWindowManager_qt::StartTickerForWindow(int32_t windowID, int32_t milliseconds)
{
	start_timer(fTickers, windowID, milliseconds, true);
}

void eWindowManager_qt::StopTickerForWindow(int32_t windowID)
{
	stop_timer(fTickers, windowID);
}

void eWindowManager_qt::StartOneShotForWindow(int32_t windowID, int32_t milliseconds)
{
	start_timer(fOneShots, windowID, milliseconds, false);
}

void eWindowManager_qt::StopOneShotForWindow(int32_t windowID)
{
	stop_timer(fOneShots, windowID);
}

void eWindowManager_qt::StartOneShotForApp(int32_t id, int32_t milliseconds)
{
	assert(on_app_thread());
	if (fAppOneShot != nullptr)
		fAppOneShot->deleteLater();
	fAppOneShot = new QTimer();
	fAppOneShot->setSingleShot(true);
	QObject::connect(fAppOneShot, &QTimer::timeout, [this, id] {
		Protect([this, id] {
			if (App() != nullptr)
				App()->OneShot_Fire(id);
		});
	});
	fAppOneShot->start(milliseconds);
}

int32_t eWindowManager_qt::GetScreenRectForWindow(zRect& out, int32_t windowID)
{
	auto* window = dynamic_cast<eWindow_qt*>(WindowByID(windowID));
	QScreen* screen = window != nullptr ? window->Widget()->screen() : nullptr;
	if (screen == nullptr)
		return -1;
	const QRect r = screen->geometry();
	out = zRect(r.left(), r.top(), r.right(), r.bottom());
	return 0;
}
