// Drives the widget kinds in a real X window: an Xvfb of the test's own,
// Qt on xcb, and xdotool as the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <string>

#include "clFontManager.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "zBoot.h"

namespace {

zBootIncludeModule gRuk(eRuk::boot_Module);

class ewXdotool : public ewXTestFixture {};

// Two round trips through the X server: a click must come back as a click count of 1 on the
// button's view, and typed keys as text on the field's view. Waiting on the views' attributes
// covers the way from the Qt widget back to the view as well.
TEST_F(ewXdotool, ClicksAButtonAndTypesIntoATextFieldOfARealWindow)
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
	// The window handle is null until the native window exists, so it is tested before it is asked
	// about exposure.
	ASSERT_TRUE(eProcessEventsUntil([&] { return window.Widget()->isVisible() && window.Widget()->windowHandle() != nullptr
		&& window.Widget()->windowHandle()->isExposed(); }));

	eView* button = root.ChildByName("button", true);
	eView* field = root.ChildByName("field", true);
	// The cast is unchecked; it holds because both names belong to kinds registered above.
	auto* buttonWidget = static_cast<eCommon_qt*>(button)->Control().GetMacControl();
	auto* fieldWidget = static_cast<eCommon_qt*>(field)->Control().GetMacControl();
	const QPoint press = buttonWidget->mapToGlobal(buttonWidget->rect().center());
	// Run in the background because this process must keep serving events to receive the click.
	RunInBackground("xdotool mousemove " + std::to_string(press.x()) + " " + std::to_string(press.y()) + " click 1");
	EXPECT_TRUE(eProcessEventsUntil([&] { return button->AsInt32(kRukClicks, 0) == 1; }));

	// Keys go to whatever has the focus, so the field takes it first; the pause after the click
	// lets that be handled before the typing starts.
	fieldWidget->activateWindow();
	fieldWidget->setFocus();
	const QPoint into = fieldWidget->mapToGlobal(fieldWidget->rect().center());
	RunInBackground("xdotool mousemove " + std::to_string(into.x()) + " " + std::to_string(into.y())
		+ " click 1 sleep 0.2 type hello");
	// The letters arrive one at a time, so the wait is for the whole word.
	EXPECT_TRUE(eProcessEventsUntil([&] { return std::string(field->AsCString(kRukText, "")) == "hello"; }));
	EXPECT_EQ(qobject_cast<QLineEdit*>(fieldWidget)->text(), QString("hello"));
	root.DetachFromWindow();
}

}  // namespace
