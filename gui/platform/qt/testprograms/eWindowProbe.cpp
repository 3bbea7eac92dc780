// Framework windows on a real X display under a window manager, for the
// platform tests. Each mode prints one line once its windows are exposed
// and framed, then runs until killed; the geometries are those Qt reports.
//   eWindowProbe <trace> frame
//     a document window with its content at (100, 120), 300 x 200:
//     ready <window id> <frame x y w h> <content x y w h>
//   eWindowProbe <trace> place
//     a document window at (60, 80), 400 x 300; a window-modal window on
//     it placed on its parent, holding a label and two buttons, whose
//     first focusable view is asked to take the focus; and a window placed
//     on the screen:
//     placed <parent id> <child id> <screen-placed id> <focused view>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>

#include "eCommon_qt.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zBoot.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

// Mapping and framing come late on a loaded machine. All the probe's
// waits share this budget and its test waits longer still, so a probe
// that gives up names the step that failed before its test gives up on it.
constexpr int kShowWaitMillis = 60000;
QDeadlineTimer gShowDeadline;  // set from kShowWaitMillis as main starts

int remaining_millis()
{
	return int(std::max<qint64>(0, gShowDeadline.remainingTime()));
}

int fail(const char* what)
{
	std::fprintf(stderr, "window probe: %s\n", what);
	return 1;
}

// A label or a push button named after its view.
class ProbeView : public eCommon_qt {
public:
	ProbeView(ePurse& purse, const char* name, bool button) : eCommon_qt(purse, description(name)), fButton(button) {}
	QWidget* Qt_CreateWidget(QWidget* parent) override
	{
		QWidget* widget = fButton ? static_cast<QWidget*>(new QPushButton(parent)) : new QLabel(parent);
		widget->setObjectName(QString::fromUtf8(Name()));
		return widget;
	}
	void Qt_AdjustFrame(zRect&) override {}

private:
	static zRecord description(const char* name)
	{
		zRecord record;
		record.SetCString(kRukName, name);
		return record;
	}
	bool fButton;
};

// Shown, exposed and framed by the window manager.
bool show_framed(eWindow_qt* window)
{
	window->Show(true);
	QWidget* widget = window->Widget();
	return QTest::qWaitForWindowExposed(widget, remaining_millis())
		&& QTest::qWaitFor([widget] { return widget->frameGeometry() != widget->geometry(); }, remaining_millis());
}

unsigned long long id_of(eWindow_qt* window)
{
	return static_cast<unsigned long long>(window->Widget()->winId());
}

int frame(eWindowManager_qt& manager)
{
	auto* window = static_cast<eWindow_qt*>(manager.NewWindow(zRecord(), zRecord(), 0));
	window->ResizeWindow(zRect(100, 120, 399, 319));
	if (!show_framed(window))
		return fail("the window did not show framed");
	const QRect frame = window->Widget()->frameGeometry();
	const zRect content = window->ContentRect();
	std::printf("ready %llu %d %d %d %d %d %d %d %d\n", id_of(window), frame.x(), frame.y(), frame.width(),
		frame.height(), content.left, content.top, content.Width(), content.Height());
	std::fflush(stdout);
	const int result = QApplication::exec();
	manager.CloseWindow(window);
	return result;
}

// Views in a window of their own, as the framework builds them.
void install_views(eWindowManager_qt& manager, ePurse& purse, eWindow* window)
{
	auto* root = new eView(purse, zRecord());
	root->AddChildView(new ProbeView(purse, "caption", false));
	root->AddChildView(new ProbeView(purse, "first", true));
	root->AddChildView(new ProbeView(purse, "second", true));
	eSash* sash = eSash::Factory(purse, manager.SashData(), manager.SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(root);
	manager.MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
}

int place(eWindowManager_qt& manager, ePurse& purse)
{
	auto* parent = static_cast<eWindow_qt*>(manager.NewWindow(zRecord(), zRecord(), 0));
	parent->ResizeWindow(zRect(60, 80, 459, 379));
	if (!show_framed(parent))
		return fail("the parent did not show framed");
	zRecord modal;
	modal.SetBool("modal_to_window", true);
	auto* child = static_cast<eWindow_qt*>(manager.NewWindow(modal, zRecord(), parent->WindowID()));
	child->ResizeWindow(zRect(0, 0, 199, 99));
	install_views(manager, purse, child);
	manager.PositionWindow(eWindow::kPlaceOnParent, child->WindowID(), parent->WindowID());
	if (!show_framed(child))
		return fail("the placed window did not show framed");
	auto* alone = static_cast<eWindow_qt*>(manager.NewWindow(zRecord(), zRecord(), 0));
	alone->ResizeWindow(zRect(0, 0, 149, 79));
	manager.PositionWindow(0, alone->WindowID(), 0);
	if (!show_framed(alone))
		return fail("the window placed on the screen did not show framed");
	child->MakeWindowForemost();
	if (!QTest::qWaitForWindowActive(child->Widget(), remaining_millis()))
		return fail("the placed window never became active");
	child->Focus_GoToFirst();
	QWidget* focused = nullptr;
	const bool hasFocus
		= QTest::qWaitFor([&focused] { return (focused = QApplication::focusWidget()) != nullptr; }, remaining_millis());
	const std::string focusName = hasFocus ? focused->objectName().toStdString() : "none";
	std::printf("placed %llu %llu %llu %s\n", id_of(parent), id_of(child), id_of(alone), focusName.c_str());
	std::fflush(stdout);
	const int result = QApplication::exec();
	manager.CloseWindow(alone);
	manager.CloseWindow(child);
	manager.CloseWindow(parent);
	return result;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3 || (std::string(argv[2]) != "frame" && std::string(argv[2]) != "place"))
		return fail("usage: eWindowProbe <trace file> frame|place");
	gShowDeadline.setRemainingTime(kShowWaitMillis);
	zTrace::Initialize(argv[1]);
	zBoot::Startup();
	eGuiPlatform_qt::Install();
	int qtArgc = 1;
	if (eGuiPlatform::Initialize(qtArgc, argv) != 0)
		return fail("no Qt application");
	int result = 0;
	{
		ePurse purse;
		eWindowManager_qt manager(nullptr, purse);
		result = std::string(argv[2]) == "frame" ? frame(manager) : place(manager, purse);
	}
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	eGuiPlatform_qt::Shutdown();
	eGuiPlatform::SetLayer(nullptr);
	zBoot::Shutdown();
	return result;
}
