/*
 * Drives views of the Qt layer in a real window and compares the state of each view with that of
 * its widget. The QtWindow fixture turns an XML description into views, attaches them to a test
 * window and lays them out. Tests then look views up by name, act on them and read the QWidget
 * behind them. The cases cover geometry, text measuring, drags, retitling and writes from a second
 * thread, where the GUI lock and the order of queued work decide the outcome. The last test uses a
 * control without any window.
 */
#include "eCommon_qt.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "clFontManager.h"
#include "clTovar.h"
#include "eDrag.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "zQuonStrings.h"

namespace {

// A font table that knows "gui_default" as DejaVu Sans 12.
zRecord font_table()
{
	// The nesting is a font entry by id, a platform record inside it, and inside that a variant
	// with family and size.
	zRecord table;
	auto entry = new zRecord();
	entry->SetCString(kTovarFontID, "gui_default");
	auto platform = new zRecord();
	platform->SetCString(kTovarName, "mac");
	auto variant = new zRecord();
	variant->SetCString(kTovarFontFamily, "DejaVu Sans");
	variant->SetInt32(kTovarFontSize, 12);
	platform->AddChild(variant);
	entry->AddChild(platform);
	table.AddChild(entry);
	return table;
}

// A window built from a description: a column of a static text and a
// push button.
class QtWindow : public ::testing::Test {
protected:
	// The two test classes are registered after the built-in views, so that these tags produce
	// them. Find relies on this, because its cast gives null for a view of another class. The
	// purse gets its font manager before the root view is made from it.
	QtWindow()
	{
		fFonts.AddTable(font_table());
		fPurse.fontManager = &fFonts;
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", &eTestStaticText::Make);
		fPhoenix.RegisterView("ePushButton", &eTestButton::Make);
		fRoot = std::make_unique<eRootView>(fPurse);
		fRoot->Initialize(&fWindow);
	}
	~QtWindow() override
	{
		// Detaching happens while the window and the views still exist. Members are then destroyed
		// in reverse order, so fRoot goes before the window, the purse and the fonts that its
		// views use.
		fRoot->DetachFromWindow();
	}

	void Build(const char* xml)
	{
		eView* view = nullptr;
		// ASSERT macros return from the function they stand in, which is why Build has no result.
		ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString(xml), &view), 0);
		fRoot->AddChildView(view);
		fRoot->AttachToWindow();
		// The views are attached first, then measured, then given their frame. Rectangles include
		// their right and bottom edges, so 0 to 399 by 0 to 299 is an area of 400 by 300.
		fRoot->compute_min_max();
		fRoot->SetFrame(zRect(0, 0, 399, 299));
	}

	template <typename T>
	T* Find(const char* name)
	{
		// The search has to go below the direct children: the controls sit inside a column, which
		// itself is the root's child.
		return dynamic_cast<T*>(fRoot->ChildByName(name, true));
	}

	clFontManager fFonts;
	ePurse fPurse;
	ePhoenix fPhoenix;
	eTestWindow fWindow;
	std::unique_ptr<eRootView> fRoot;
};

const char* kTwoControls =
	"<eFlow name=\"column\" direction=\"v\" gap=\"4\">"
	"<eStaticText name=\"label\" title=\"Hello there\" weight=\"0\"/>"
	"<ePushButton name=\"button\" title=\"Press\" weight=\"0\"/>"
	"</eFlow>";

TEST_F(QtWindow, ShowsLaidOutControlsThatGrabIntoAValidPNG)
{
	Build(kTwoControls);
	auto* label = Find<eTestStaticText>("label");
	auto* button = Find<eTestButton>("button");
	ASSERT_NE(label, nullptr);
	ASSERT_NE(button, nullptr);
	auto* labelWidget = qobject_cast<QLabel*>(label->Control().GetMacControl());
	auto* buttonWidget = qobject_cast<QPushButton*>(button->Control().GetMacControl());
	ASSERT_NE(labelWidget, nullptr);
	ASSERT_NE(buttonWidget, nullptr);
	EXPECT_EQ(labelWidget->text(), QString("Hello there"));
	// The widget's parent is the window's content and not some widget for the column, so view
	// frames and widget geometry can be compared without conversion.
	EXPECT_EQ(buttonWidget->parentWidget(), fWindow.Content());
	// Each widget sits on its view's frame, at least as large as Qt wants.
	for (eCommon_qt* view : {static_cast<eCommon_qt*>(label), static_cast<eCommon_qt*>(button)}) {
		QWidget* widget = view->Control().GetMacControl();
		const zRect& frame = view->Frame();
		EXPECT_EQ(widget->geometry(), QRect(frame.left, frame.top, view->Width(), view->Height()));
		EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
		EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
		EXPECT_FALSE(widget->isHidden());
	}
	// The bottom edge belongs to the label, so the button must start strictly below it.
	EXPECT_GT(button->Frame().top, label->Frame().bottom);

	fWindow.Widget()->show();
	eTestFolder folder;
	const std::string path = folder / "window.png";
	ASSERT_TRUE(fWindow.Widget()->grab().save(QString::fromStdString(path), "PNG"));
	// The tool's output is thrown away and its exit status alone decides. If pngcheck is not
	// installed, the shell returns a non-zero status and the test fails as well.
	const std::string command = "pngcheck -q " + path + " >/dev/null 2>&1";
	EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(QtWindow, AppliesFramesByTheRememberedFrame)
{
	Build(kTwoControls);
	auto* label = Find<eTestStaticText>("label");
	QWidget* widget = label->Control().GetMacControl();
	eMacControl& control = label->Control();

	// From 10 to 9 is a width of 9 - 10 + 1 = 0. The widget is then kept at one pixel by one
	// instead of vanishing.
	control.SetFrame(zRect(10, 10, 9, 9));  // empty
	EXPECT_EQ(widget->size(), QSize(1, 1));

	// With both edges included this is 119 - 20 + 1 = 100 wide and 59 - 30 + 1 = 30 high.
	control.SetFrame(zRect(20, 30, 119, 59));
	zRect last;
	control.GetLastFrame(&last);
	EXPECT_EQ(last, zRect(20, 30, 119, 59));
	// The same frame again changes nothing, even when the widget moved.
	widget->move(0, 0);
	// SetFrame compares with the frame it remembers, not with where the widget is. A widget moved
	// directly therefore stays there until a different frame comes or the remembered one is
	// dropped.
	control.SetFrame(zRect(20, 30, 119, 59));
	EXPECT_EQ(widget->pos(), QPoint(0, 0));
	// Hiding forgets the frame: showing and placing it again applies it.
	control.SetVisible(false);
	// The forgotten state is a rectangle of width -1 - 0 + 1 = 0, which differs from the frame set
	// next, so that frame is applied.
	control.GetLastFrame(&last);
	EXPECT_EQ(last, zRect(0, 0, -1, -1));
	control.SetVisible(true);
	control.SetFrame(zRect(20, 30, 119, 59));
	EXPECT_EQ(widget->geometry(), QRect(20, 30, 100, 30));
	// With an offset every frame is applied again, shifted.
	control.SetFloatOffset(zFloatPoint(2, 3));
	// The second pass repeats the same frame, which would be skipped if there were no offset. Only
	// the position shifts, 20 + 2 = 22 and 30 + 3 = 33, while the size stays 100 by 30.
	for (int pass = 0; pass < 2; pass++) {
		widget->move(0, 0);
		control.SetFrame(zRect(20, 30, 119, 59));
		EXPECT_EQ(widget->geometry(), QRect(22, 33, 100, 30));
	}
}

TEST_F(QtWindow, MeasuresTitles)
{
	Build("<eCol name=\"column\">"
		  "<eStaticText name=\"untitled\"/>"
		  "<eStaticText name=\"fixed\" title=\"A rather long title\" min_width=\"120\"/>"
		  "<eStaticText name=\"unknown\" title=\"Some\" font_id=\"no_such_font\"/>"
		  "</eCol>");
	auto* untitled = Find<eTestStaticText>("untitled");
	int32_t wWidth = 0, wHeight = 0;
	// The size of "W" is taken as the yardstick, because a view without a title is measured as if
	// that were its title.
	eCommon_qt::GetStringSize(untitled, "W", &wWidth, &wHeight, 600);
	EXPECT_GT(wWidth, 1);
	int32_t width = 0, height = 0;
	eCommon_qt::GetTitleBasedMinMax(untitled, &width, &height, 10, 4);
	EXPECT_EQ(width, wWidth + 10);
	EXPECT_EQ(height, wHeight + 4);

	// A fixed minimum width replaces the measured one, and the padding of 10 is not added to it:
	// the result is 120, not 130.
	eCommon_qt::GetTitleBasedMinMax(Find<eTestStaticText>("fixed"), &width, &height, 10, 4);
	EXPECT_EQ(width, 120);

	// With a font id that is not in the table nothing is measured, and the answer is a width of 0
	// and a height of 20.
	eCommon_qt::GetStringSize(Find<eTestStaticText>("unknown"), "Some", &width, &height, 600);
	EXPECT_EQ(width, 0);
	EXPECT_EQ(height, 20);
	// A narrow limit wraps the text to the line width.
	eCommon_qt::GetStringSize(untitled, "Some words that wrap", &width, &height, 40);
	EXPECT_EQ(width, 40 - 12 + 1);  // the wrapped width, plus one
	EXPECT_GT(height, wHeight);
}

TEST_F(QtWindow, DragsWithoutSinkReachTheViewInsideTheBracket)
{
	Build(kTwoControls);
	auto* button = Find<eTestButton>("button");
	QWidget* widget = button->Control().GetMacControl();
	QMimeData data;
	data.setText("dragged");
	QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
	// sendEvent delivers the event before it returns, so the button's notes can be read right
	// after it.
	QCoreApplication::sendEvent(widget, &enter);
	ASSERT_FALSE(button->eventTypes.empty());
	EXPECT_EQ(button->eventTypes.back(), int(QEvent::DragEnter));
	// The depth noted during the event is 1 and afterwards it is 0, so the bracket is opened
	// around the view's handler and closed again.
	EXPECT_EQ(button->depths.back(), 1);
	EXPECT_EQ(eEventProtection::Default()->Depth(), 0);
}

// A drag source that hands out one record and notes the calls with the
// lock depth it saw.
class NotingSource : public eDragSource {
public:
	explicit NotingSource(eTestWindow& window) : fWindow(window) {}
	// A result other than 0 refuses the drag. The point is noted before that decision, but a
	// record is added only when the drag is accepted.
	int32_t Drag_Begin(int32_t, const zPoint& point, zPoint*, zRecord* dragRecords, clPicture**) override
	{
		// A call without the window lock leaves "begin unlocked" in the list, so a plain "begin"
		// proves that the lock was held.
		fCalls.push_back(std::string("begin") + (fWindow.IsLocked() ? "" : " unlocked"));
		fPoint = point;
		if (fRefuse)
			return -1;
		auto* record = new zRecord();
		record->SetCString(kRukName, "clip");
		dragRecords->AddChild(record);
		return 0;
	}
	int32_t Drag_End(int32_t, zRecord* drag, clPicture*, int32_t action) override
	{
		fCalls.push_back(std::string("end") + (fWindow.IsLocked() ? "" : " unlocked"));
		fAction = action;
		fEndRecordChildren = drag->ChildCount();
		return 0;
	}
	eTestWindow& fWindow;
	bool fRefuse = false;
	std::vector<std::string> fCalls;
	zPoint fPoint;
	int32_t fAction = -1;
	// Starting at -1 keeps "never called" apart from an end call that came with an empty record.
	int32_t fEndRecordChildren = -1;
};

TEST_F(QtWindow, APressAndAMoveBeyondTheDistanceStartAnUnlockedDrag)
{
	Build(kTwoControls);
	auto* label = Find<eTestStaticText>("label");
	NotingSource source(fWindow);
	label->DragSource_Register(&source);
	label->DetachFromWindow();
	label->AttachToWindow();  // a view with a source routes its events
	// Fetched after the view was attached again, so the test does not depend on the earlier widget
	// having been kept.
	QWidget* widget = label->Control().GetMacControl();
	ASSERT_NE(widget, nullptr);
	EXPECT_TRUE(widget->acceptDrops());

	const QPoint press(3, 4);
	// The press fixes the point from which the distance is measured. With a start distance of 10,
	// a press at x 3 puts the small move at x 12, still within it, and the big one at x 14, beyond
	// it.
	QMouseEvent down(QEvent::MouseButtonPress, press, widget->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
		Qt::NoModifier);
	QCoreApplication::sendEvent(widget, &down);
	const QPoint near = press + QPoint(QApplication::startDragDistance() - 1, 0);
	QMouseEvent small(QEvent::MouseMove, near, widget->mapToGlobal(near), Qt::NoButton, Qt::LeftButton,
		Qt::NoModifier);
	QCoreApplication::sendEvent(widget, &small);
	EXPECT_TRUE(source.fCalls.empty());

	const QPoint far = press + QPoint(QApplication::startDragDistance() + 1, 0);
	QMouseEvent big(QEvent::MouseMove, far, widget->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
	QCoreApplication::sendEvent(widget, &big);
	// Offscreen, Qt's drag ends at once without a drop.
	EXPECT_EQ(source.fCalls, (std::vector<std::string>{"begin", "end"}));
	// The source is told where the press was, not where the pointer had got to when the drag
	// began.
	EXPECT_EQ(source.fPoint, zPoint(3, 4));
	EXPECT_EQ(source.fAction, kDragNone);
	EXPECT_EQ(source.fEndRecordChildren, 1);
	EXPECT_FALSE(fWindow.IsLocked());

	// A refused drag ends at once, so the source forgets it.
	source.fCalls.clear();
	source.fRefuse = true;
	// The first drag has used up its press, so a new one has to come before the move can start
	// another.
	QCoreApplication::sendEvent(widget, &down);
	QCoreApplication::sendEvent(widget, &big);
	EXPECT_EQ(source.fCalls, (std::vector<std::string>{"begin", "end"}));
	// Drag_End follows a refused begin too, with a record that has no children, so a source must
	// cope with an empty one there.
	EXPECT_EQ(source.fEndRecordChildren, 0);
	// The source is local to this test while the view lives on in the fixture, so the view must
	// let go of it first.
	label->DragSource_Unregister(&source);
}

TEST_F(QtWindow, SwitchingLanguageRetitlesFromPatois)
{
	Build("<eCol name=\"column\"><eStaticText name=\"label\" title=\"qt_test_greeting\"/></eCol>");
	auto* label = qobject_cast<QLabel*>(Find<eTestStaticText>("label")->Control().GetMacControl());
	// A title without a translation is shown as its own key.
	EXPECT_EQ(label->text(), QString("qt_test_greeting"));
	zRecord language;
	auto entry = new zRecord("qt_test_greeting");
	entry->SetCString("s", "Guten Tag");
	language.AddChild(entry);
	ePatois::Default()->Load(language);
	// The same QLabel is read before and after, so the new title has to reach the existing widget.
	fRoot->SwitchLanguage("de");
	EXPECT_EQ(label->text(), QString("Guten Tag"));
}

TEST_F(QtWindow, WorkerWritesUnderTheGUILockReachTheWidget)
{
	Build(kTwoControls);
	auto* button = Find<eTestButton>("button");
	QWidget* widget = button->Control().GetMacControl();
	fWindow.Widget()->show();
	ASSERT_FALSE(widget->isHidden());

	// Qt takes a plain function as its message handler, so the lambda cannot capture and the
	// counter is static. It is atomic because messages may come from any thread, and it is reset
	// below in case the test runs more than once in a process.
	static std::atomic<int> warnings{0};
	warnings = 0;
	QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
		if (type != QtDebugMsg && type != QtInfoMsg)
			warnings++;
	});
	std::thread worker([&] {
		button->GUI_LockWrite();
		button->SetVisibility(false);
		button->SetGhosted(true);
		button->GUI_UnlockWrite();
	});
	// This thread waits here without running events, so the worker has to finish its writes
	// without help from it. The widget changes later, when the loop below runs events.
	worker.join();
	EXPECT_TRUE(eProcessEventsUntil([&] { return widget->isHidden() && !widget->isEnabled(); }));
	// The old handler returns before the count is checked, so the check itself runs without the
	// counting one.
	qInstallMessageHandler(previous);
	EXPECT_EQ(warnings.load(), 0);
}

// A light a worker turned on and the widget's thread turned off before the
// worker's work came through stays off: the last write wins.
TEST_F(QtWindow, WritesOnTheWidgetThreadComeAfterTheWorkersWaitingWork)
{
	Build("<eFlow name=\"row\" direction=\"h\">"
		  "<eStaticText name=\"light\" title=\"REC\" visible=\"false\" weight=\"0\"/>"
		  "</eFlow>");
	auto* light = Find<eTestStaticText>("light");
	ASSERT_NE(light, nullptr);
	QWidget* widget = light->Control().GetMacControl();
	fWindow.Widget()->show();
	ASSERT_TRUE(widget->isHidden());

	std::thread worker([&] {
		light->GUI_LockWrite();
		light->SetVisibility(true);
		light->GUI_UnlockWrite();
	});
	worker.join();
	// The worker's request to show may still be queued here, since no events have run since the
	// join. If it were carried out after this write, the light would come on again.
	light->GUI_LockWrite();
	light->SetVisibility(false);
	light->GUI_UnlockWrite();
	QCoreApplication::sendPostedEvents();
	EXPECT_FALSE(light->IsVisible(true));
	EXPECT_TRUE(widget->isHidden());

	// Restoring a window shows its children again, except those hidden explicitly, so this would
	// reveal a widget that is merely not visible for the moment.
	fWindow.Widget()->showMinimized();
	fWindow.Widget()->showNormal();
	QCoreApplication::sendPostedEvents();
	EXPECT_TRUE(widget->isHidden());
}

TEST(eMacControl, KeepsWholePointersOnTheWidget)
{
	eMacControl control;
	int anchor = 0;
	EXPECT_EQ(control.SetPointer("mine", &anchor), -1);  // no widget yet
	ASSERT_EQ(control.SetMacControl(new QWidget(), nullptr, nullptr), 0);
	// The value needs more than 32 bits; cut to that size it would come back as 0x12345678. It is
	// compared but never followed.
	void* far = reinterpret_cast<void*>(uintptr_t(0x7fff12345678));
	ASSERT_EQ(control.SetPointer("far", far), 0);
	ASSERT_EQ(control.SetPointer("mine", &anchor), 0);
	void* out = nullptr;
	ASSERT_EQ(control.GetPointer("far", &out), 0);
	EXPECT_EQ(out, far);
	ASSERT_EQ(control.GetPointer("mine", &out), 0);
	EXPECT_EQ(out, &anchor);
	// The output still holds the anchor's address from the call before, so a null here shows that
	// a failed lookup clears it.
	EXPECT_EQ(control.GetPointer("other", &out), -1);
	EXPECT_EQ(out, nullptr);
}

}  // namespace
