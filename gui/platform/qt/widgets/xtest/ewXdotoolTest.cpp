// Drives the widget kinds in a real X window: an Xvfb of the test's own,
// Qt on xcb, and xdotool as the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "clFontManager.h"
#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"
#include "x11TestServer.h"
#include "zBoot.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

// Runs the command in the background, so the application keeps serving
// the events it causes.
void run_in_background(const std::string& command)
{
	ASSERT_EQ(std::system((command + " >/dev/null 2>&1 &").c_str()), 0);
}

TEST(ewXdotool, ClicksAButtonAndTypesIntoATextFieldOfARealWindow)
{
	X11_SKIP_WITHOUT_XVFB();
	if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "xdotool is not installed";
	x11TestServer server;
	ASSERT_TRUE(server.Start(640, 480));
	qputenv("DISPLAY", server.Name());
	char name[] = "ruk_widgets_x11_tests";
	char platformSwitch[] = "-platform";
	char platform[] = "xcb";
	char* argv[] = {name, platformSwitch, platform, nullptr};
	eGuiPlatform_qt::Install();
	int argc = 3;
	ASSERT_EQ(eGuiPlatform::Initialize(argc, argv), 0);
	{
		ePurse purse;
		ePhoenix phoenix;
		phoenix.RegisterBuiltInViews();
		phoenix.RegisterView("eButton", &ewButton::Make);
		phoenix.RegisterView("eTextField", &ewTextField::Make);
		eTestWindow window;
		eRootView root(purse);
		root.Initialize(&window);
		eView* view = nullptr;
		ASSERT_EQ(phoenix.NewGUIFromXML(purse,
					  zString("<eFlow direction=\"v\"><eButton name=\"button\" title=\"Press\" command=\"cmd_press\"/>"
							  "<eTextField name=\"field\"/></eFlow>"),
					  &view),
			0);
		root.AddChildView(view);
		root.AttachToWindow();
		root.compute_min_max();
		root.SetFrame(zRect(0, 0, 399, 299));
		window.Widget()->move(0, 0);
		window.Widget()->show();
		ASSERT_TRUE(eProcessEventsUntil([&] { return window.Widget()->isVisible() && window.Widget()->windowHandle() != nullptr
			&& window.Widget()->windowHandle()->isExposed(); }));

		eView* button = root.ChildByName("button", true);
		eView* field = root.ChildByName("field", true);
		auto* buttonWidget = static_cast<eCommon_qt*>(button)->Control().GetMacControl();
		auto* fieldWidget = static_cast<eCommon_qt*>(field)->Control().GetMacControl();
		const QPoint press = buttonWidget->mapToGlobal(buttonWidget->rect().center());
		run_in_background("DISPLAY=" + std::string(server.Name()) + " xdotool mousemove " + std::to_string(press.x())
			+ " " + std::to_string(press.y()) + " click 1");
		EXPECT_TRUE(eProcessEventsUntil([&] { return button->AsInt32(kRukClicks, 0) == 1; }));

		fieldWidget->activateWindow();
		fieldWidget->setFocus();
		const QPoint into = fieldWidget->mapToGlobal(fieldWidget->rect().center());
		run_in_background("DISPLAY=" + std::string(server.Name()) + " xdotool mousemove " + std::to_string(into.x())
			+ " " + std::to_string(into.y()) + " click 1 sleep 0.2 type hello");
		EXPECT_TRUE(eProcessEventsUntil([&] { return std::string(field->AsCString(kRukText, "")) == "hello"; }));
		EXPECT_EQ(qobject_cast<QLineEdit*>(fieldWidget)->text(), QString("hello"));
		root.DetachFromWindow();
	}
	eGuiPlatform_qt::Shutdown();
	eGuiPlatform::SetLayer(nullptr);
}

}  // namespace
