// A framework window on a real X display, for the platform tests: shows a
// document window with its content at (100, 120), 300 x 200, prints
//   ready <window id> <frame x y w h> <content x y w h>
// with the geometry Qt reports once the window is exposed and the window
// manager has framed it, then runs until killed.
#include <QApplication>
#include <QTest>
#include <cstdio>

#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

constexpr int kFrameWaitMillis = 30000;

int fail(const char* what)
{
	std::fprintf(stderr, "window probe: %s\n", what);
	return 1;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return fail("usage: eWindowProbe <trace file>");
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
		zRecord element;
		auto* window = static_cast<eWindow_qt*>(manager.NewWindow(element, zRecord(), 0));
		window->ResizeWindow(zRect(100, 120, 399, 319));
		window->Show(true);
		QWidget* widget = window->Widget();
		if (!QTest::qWaitForWindowExposed(widget))
			return fail("the window did not show");
		// The frame arrives after the window maps, later on a loaded machine.
		if (!QTest::qWaitFor([widget] { return widget->frameGeometry() != widget->geometry(); }, kFrameWaitMillis))
			return fail("the window manager did not frame the window");
		const QRect frame = widget->frameGeometry();
		const zRect content = window->ContentRect();
		std::printf("ready %llu %d %d %d %d %d %d %d %d\n", static_cast<unsigned long long>(widget->winId()),
			frame.x(), frame.y(), frame.width(), frame.height(), content.left, content.top, content.Width(),
			content.Height());
		std::fflush(stdout);
		result = QApplication::exec();
		manager.CloseWindow(window);
	}
	eGuiPlatform_qt::Shutdown();
	eGuiPlatform::SetLayer(nullptr);
	zBoot::Shutdown();
	return result;
}
