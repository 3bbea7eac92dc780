/*
 * Builds views from XML with real Qt widgets behind them and checks both directions: user events
 * sent to a widget must arrive as attribute writes on its view, and writes on a view must move the
 * widget without coming back as a second write. Several tests share one layout that holds the
 * common kinds, and find views and widgets in it by name. Views of the ewRecorded type log their
 * writes, so a test can count them. Worker threads write under the GUI write lock, and the widgets
 * follow when this thread runs its events.
 */
#include "ewKinds.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <thread>

#include "clTovar.h"
#include "eIconGroups.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "ewPopup.h"
#include "ewTestWindow.h"
#include "zQuonStrings.h"

namespace {

// The tests count on the numbers in here. A range of 10 to 20 with 11 ticks becomes widget
// positions 0 to 10, so the value 15 stands at 5. The field keeps four characters, and radio_a is
// the button of its group that starts switched on.
const char* kEveryKind =
	"<eFlow name=\"column\" direction=\"v\" gap=\"2\">"
	"<eStaticText name=\"label\" title=\"Level\" justification=\"right\" weight=\"0\"/>"
	"<eButton name=\"button\" title=\"Apply\" command=\"cmd_apply\" weight=\"0\"/>"
	"<eCheckBox name=\"check\" title=\"Loop\" command=\"cmd_loop\" weight=\"0\"/>"
	"<eRadioButton name=\"radio_a\" title=\"A\" radio_group=\"g\" value=\"1\" weight=\"0\"/>"
	"<eRadioButton name=\"radio_b\" title=\"B\" radio_group=\"g\" weight=\"0\"/>"
	"<eSlider name=\"slider\" range_min=\"10\" range_max=\"20\" range_ticks=\"11\" value=\"15\" weight=\"0\"/>"
	"<eSlider name=\"upright\" vertical=\"true\" min_height=\"80\" weight=\"0\"/>"
	"<eTextField name=\"field\" text_limit=\"4\" weight=\"0\"/>"
	"<ePopup name=\"popup\" command=\"cmd_popup\" weight=\"0\"/>"
	"</eFlow>";

using ewWidgets = ewWindow;

TEST_F(ewWidgets, OneOfEachKindShowsLaidOutAndGrabsIntoAValidPNG)
{
	Build(kEveryKind);
	// In the order of the layout, because the loop expects each view to start below the one before
	// it.
	const char* names[] = {"label", "button", "check", "radio_a", "radio_b", "slider", "upright", "field", "popup"};
	// -1 lets the first view start at 0.
	int32_t lastBottom = -1;
	for (const char* name : names) {
		SCOPED_TRACE(name);
		auto* view = Find<eCommon_qt>(name);
		ASSERT_NE(view, nullptr);
		QWidget* widget = view->Control().GetMacControl();
		ASSERT_NE(widget, nullptr);
		EXPECT_FALSE(widget->isHidden());
		// A frame holds its last pixel as right and bottom, whereas QRect takes a size, so the
		// comparison uses Width and Height.
		EXPECT_EQ(widget->geometry(), QRect(view->Frame().left, view->Frame().top, view->Width(), view->Height()));
		EXPECT_GT(view->Frame().top, lastBottom);
		lastBottom = view->Frame().bottom;
	}
	EXPECT_EQ(WidgetOf<QLabel>("label")->text(), QString("Level"));
	// The mask drops the vertical flags, which would make the comparison fail.
	EXPECT_EQ(WidgetOf<QLabel>("label")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
	EXPECT_TRUE(WidgetOf<QRadioButton>("radio_a")->isChecked());
	EXPECT_FALSE(WidgetOf<QRadioButton>("radio_b")->isChecked());
	// 11 ticks have 10 steps between them, so the widget runs from 0 to 10 whatever the range in
	// the attributes.
	EXPECT_EQ(WidgetOf<QSlider>("slider")->maximum(), 10);
	EXPECT_EQ(WidgetOf<QSlider>("slider")->value(), 5);
	EXPECT_EQ(WidgetOf<QSlider>("slider")->orientation(), Qt::Horizontal);
	EXPECT_EQ(WidgetOf<QSlider>("upright")->orientation(), Qt::Vertical);

	eTestFolder folder;
	const std::string path = folder / "widgets.png";
	ASSERT_TRUE(fWindow.Widget()->grab().save(QString::fromStdString(path), "PNG"));
	// pngcheck is run through the shell; without it the status is not 0 and the test fails.
	EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null 2>&1").c_str()), 0);
}

// Check boxes and radio buttons take clicks on their indicator and label
// only, not on the whole width the layout gives them.
void ClickIndicator(QWidget* button)
{
	QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// The point of the slider's handle, for dragging it.
QPoint handle_of(QSlider* slider)
{
	// QSlider keeps its own way of filling this option protected, so the fields the style needs to
	// place the handle are copied by hand.
	QStyleOptionSlider option;
	option.initFrom(slider);
	option.orientation = slider->orientation();
	option.minimum = slider->minimum();
	option.maximum = slider->maximum();
	option.sliderPosition = slider->sliderPosition();
	option.sliderValue = slider->value();
	return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

TEST_F(ewWidgets, UserActionsWriteTheirAttributes)
{
	Build(kEveryKind);
	auto* button = Find<ewRecorded<ewButton>>("button");
	// Two clicks, so that a counter that goes up can be told from a flag that is merely set: the
	// attribute has to read 2 and be written twice.
	QTest::mouseClick(WidgetOf<QPushButton>("button"), Qt::LeftButton);
	QTest::mouseClick(WidgetOf<QPushButton>("button"), Qt::LeftButton);
	EXPECT_EQ(button->AsInt32(kRukClicks, 0), 2);
	EXPECT_EQ(button->Count(kRukClicks), 2);
	// The command is sent once per click and stays the view's own.
	EXPECT_EQ(button->Count(kRukCommand), 2);
	EXPECT_STREQ(button->AsCString(kRukCommand, ""), "cmd_apply");

	auto* check = Find<ewRecorded<ewCheckBox>>("check");
	ClickIndicator(WidgetOf<QCheckBox>("check"));
	EXPECT_TRUE(check->AsBool(kRukValue, false));
	// The space key toggles the box as a click does, and the click count below includes it.
	QTest::keyClick(WidgetOf<QCheckBox>("check"), Qt::Key_Space);
	EXPECT_FALSE(check->AsBool(kRukValue, true));
	EXPECT_EQ(check->Count(kRukValue), 2);
	// Each click counts and sends the box's command, which stays its own.
	EXPECT_EQ(check->AsInt32(kRukClicks, 0), 2);
	EXPECT_EQ(check->Count(kRukClicks), 2);
	EXPECT_EQ(check->Count(kRukCommand), 2);
	EXPECT_STREQ(check->AsCString(kRukCommand, ""), "cmd_loop");

	// A click on B turns A off; a click on B when on keeps it on.
	auto* radioA = Find<ewRecorded<ewCheckBox>>("radio_a");
	auto* radioB = Find<ewRecorded<ewCheckBox>>("radio_b");
	ClickIndicator(WidgetOf<QRadioButton>("radio_b"));
	EXPECT_TRUE(radioB->AsBool(kRukValue, false));
	EXPECT_FALSE(radioA->AsBool(kRukValue, true));
	EXPECT_FALSE(WidgetOf<QRadioButton>("radio_a")->isChecked());
	ClickIndicator(WidgetOf<QRadioButton>("radio_b"));
	EXPECT_TRUE(radioB->AsBool(kRukValue, false));
	EXPECT_TRUE(WidgetOf<QRadioButton>("radio_b")->isChecked());
	// The second click on B changes no value but still counts as a click. A was switched off by
	// the group and not by the user, so it counts none.
	EXPECT_EQ(radioB->Count(kRukClicks), 2);
	EXPECT_EQ(radioA->Count(kRukClicks), 0);

	auto* field = Find<ewRecorded<ewTextField>>("field");
	// Six letters against a limit of 4: the attribute and the widget both have to stop at the
	// fourth.
	QTest::keyClicks(WidgetOf<QLineEdit>("field"), "abcdef");
	EXPECT_STREQ(field->AsCString(kRukText, ""), "abcd");
	EXPECT_EQ(WidgetOf<QLineEdit>("field")->text(), QString("abcd"));
}

TEST_F(ewWidgets, ASliderDragMarksItsStartPointsAndEnd)
{
	Build(kEveryKind);
	auto* slider = Find<ewRecorded<ewSlider>>("slider");
	QSlider* widget = WidgetOf<QSlider>("slider");
	// Writes made while the layout was built are dropped, so that the first entry in the log
	// belongs to the drag.
	slider->writes.clear();

	const QPoint start = handle_of(widget);
	// The press has to hit the handle; on the groove beside it the style could step the slider
	// instead of starting a drag.
	QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, start);
	QTest::mouseMove(widget, QPoint(widget->width() - 2, start.y()));
	QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(widget->width() - 2, start.y()));
	EXPECT_EQ(slider->Count(kRukTrackBegin), 1);
	// How many points a drag reports depends on the move events that arrive, so only the least
	// number is checked.
	EXPECT_GE(slider->Count(kRukTrackPoint), 1);
	EXPECT_EQ(slider->Count(kRukTrackEnd), 1);
	EXPECT_DOUBLE_EQ(slider->AsDouble(kRukValue, 0), 20.0);
	ASSERT_FALSE(slider->writes.empty());
	// The modifiers are written ahead of the begin mark, so whoever hears the mark can already
	// read them.
	EXPECT_EQ(slider->writes.front().id, kRukModifiers);
	EXPECT_EQ(slider->AsInt32(kRukModifiers, 0), 2);  // shift

	// Keys step without a drag: no track marks.
	slider->writes.clear();
	QTest::keyClick(widget, Qt::Key_Home);
	// Home goes to widget position 0, which is the lower end of the range, 10.
	EXPECT_DOUBLE_EQ(slider->AsDouble(kRukValue, 0), 10.0);
	EXPECT_EQ(slider->Count(kRukTrackBegin) + slider->Count(kRukTrackPoint) + slider->Count(kRukTrackEnd), 0);
}

TEST_F(ewWidgets, ProgramWritesMoveTheWidgetWithoutAnEcho)
{
	Build(kEveryKind);
	// Each case pairs a write on the view with what the widget must show afterwards. The order
	// matters, because all cases work on one layout. The slider first gets 12, which is position 2
	// at one unit a step; raising the maximum to 30 makes a step (30 - 10) / 10 = 2 units, so the
	// same 12 moves to position 1.
	const struct Case {
		const char* name;
		std::function<void(eView*)> write;
		std::function<bool(ewWindow&)> moved;
	} kCases[] = {
		{"check", [](eView* v) { v->SetBool(kRukValue, true, kNotifyNever); },
			[](ewWindow& w) { return w.WidgetOf<QCheckBox>("check")->isChecked(); }},
		{"slider", [](eView* v) { v->SetDouble(kRukValue, 12.0, kNotifyNever); },
			[](ewWindow& w) { return w.WidgetOf<QSlider>("slider")->value() == 2; }},
		{"slider", [](eView* v) { v->SetDouble(kRukRangeMax, 30.0); },
			[](ewWindow& w) { return w.WidgetOf<QSlider>("slider")->value() == 1; }},
		{"field", [](eView* v) { v->SetCString(kRukText, "wxyz!!", kNotifyNever); },
			[](ewWindow& w) { return w.WidgetOf<QLineEdit>("field")->text() == "wxyz"; }},
		{"field", [](eView* v) { v->SetBool(kRukPassword, true); },
			[](ewWindow& w) { return w.WidgetOf<QLineEdit>("field")->echoMode() == QLineEdit::Password; }},
		{"button", [](eView* v) { v->SetCString(kTovarTitle, "Go"); },
			[](ewWindow& w) { return w.WidgetOf<QPushButton>("button")->text() == "Go"; }},
		{"label", [](eView* v) { v->SetCString(kRukJustification, "center"); },
			[](ewWindow& w) { return (w.WidgetOf<QLabel>("label")->alignment() & Qt::AlignHCenter) != 0; }},
		{"label", [](eView* v) { v->SetColor(kVarColor, zColor(0xc0, 0x20, 0x10, 0xff)); },
			[](ewWindow& w) {
				return w.WidgetOf<QLabel>("label")->palette().color(QPalette::WindowText) == QColor(0xc0, 0x20, 0x10);
			}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		auto* view = fRoot->ChildByName(c.name, true);
		ASSERT_NE(view, nullptr);
		c.write(view);
		// Checked right after the write, with no events run in between: a write on the widget's
		// own thread takes effect at once.
		EXPECT_TRUE(c.moved(*this));
	}
	// Each program write was heard once: the widgets did not write back.
	auto* check = Find<ewRecorded<ewCheckBox>>("check");
	// The log holds writes made with kNotifyNever too, so the program's own write is the one
	// counted here, and an echo from the widget would make it 2.
	EXPECT_EQ(check->Count(kRukValue), 1);
	// A text set beyond the limit is stored cut to it.
	EXPECT_STREQ(Find<eView>("field")->AsCString(kRukText, ""), "wxyz");
}

// A limit of 0 means no limit, and a text just as long as its limit is kept whole. A character of
// four UTF-8 bytes takes two units in a QString but counts as one, so a limit of 2 keeps "a" and
// that whole character; a cut by units would split it.
TEST(ewTextFieldLimit, CountsCharactersNotUnits)
{
	// The last text is written as two literals because a hex escape takes in every hex digit that
	// follows, and the "b" would become part of it.
	const struct {
		const char* text;
		int32_t limit;
		const char* kept;
	} kCases[] = {
		{"abcdef", 0, "abcdef"},
		{"abcdef", 6, "abcdef"},
		{"abcdef", 3, "abc"},
		{"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
		{"a\xF0\x9F\x8E\xAC" "b", 2, "a\xF0\x9F\x8E\xAC"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(ewTextField::Limit(QString::fromUtf8(c.text), c.limit), QString::fromUtf8(c.kept));
	}
}

TEST_F(ewWidgets, AWorkerThreadsWritesReachTheWidgetThroughTheQueue)
{
	Build(kEveryKind);
	auto* slider = Find<ewRecorded<ewSlider>>("slider");
	auto* check = Find<ewRecorded<ewCheckBox>>("check");
	// Switched off before the worker starts, so that its writes do not go into a log that belongs
	// to this thread.
	slider->fLogging = false;
	check->fLogging = false;
	std::atomic<bool> done{false};
	std::thread worker([&] {
		// Eleven rounds, 0 to 10. The last one writes 20.0, which is slider position 10, and true,
		// since 10 is even; the wait below looks for this end state.
		for (int32_t i = 0; i <= 10; i++) {
			// The lock is taken anew in each round, and both writes of a round are made under it.
			fRoot->GUI_LockWrite();
			slider->SetDouble(kRukValue, 10.0 + i, kNotifyNever);
			check->SetBool(kRukValue, i % 2 == 0, kNotifyNever);
			fRoot->GUI_UnlockWrite();
		}
		done = true;
	});
	// Each widget drains its own mailbox: both are waited for.
	EXPECT_TRUE(eProcessEventsUntil([&] {
		return done.load() && WidgetOf<QSlider>("slider")->value() == 10 && WidgetOf<QCheckBox>("check")->isChecked();
	}));
	// The wait above is an EXPECT so that this join is reached even when it fails; a thread
	// destroyed while still joinable ends the program.
	worker.join();
}

// A worker's write still waits for the widget's thread when that thread
// writes the attribute again: the later write is what the widget keeps.
TEST_F(ewWidgets, AWriteOnTheWidgetThreadComesAfterAWorkersWaitingWrite)
{
	Build(kEveryKind);
	// The two writes of a case differ, so the widget shows which of them it kept.
	const struct Case {
		const char* name;
		std::function<void(eView*)> first;
		std::function<void(eView*)> last;
		std::function<bool(ewWindow&)> kept;
	} kCases[] = {
		{"check", [](eView* v) { v->SetBool(kRukValue, true, kNotifyNever); },
			[](eView* v) { v->SetBool(kRukValue, false, kNotifyNever); },
			[](ewWindow& w) { return !w.WidgetOf<QCheckBox>("check")->isChecked(); }},
		{"field", [](eView* v) { v->SetCString(kRukText, "one", kNotifyNever); },
			[](eView* v) { v->SetCString(kRukText, "two", kNotifyNever); },
			[](ewWindow& w) { return w.WidgetOf<QLineEdit>("field")->text() == "two"; }},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		auto* view = fRoot->ChildByName(c.name, true);
		ASSERT_NE(view, nullptr);
		std::thread worker([&] {
			fRoot->GUI_LockWrite();
			c.first(view);
			fRoot->GUI_UnlockWrite();
		});
		// No events run between the worker's end and the next write, so the worker's write is
		// still waiting when this thread makes its own.
		worker.join();
		fRoot->GUI_LockWrite();
		c.last(view);
		fRoot->GUI_UnlockWrite();
		// Delivers the waiting call now. If it carried out the worker's old value, the widget
		// would go back to the first write and the check would fail.
		QCoreApplication::sendPostedEvents();
		EXPECT_TRUE(c.kept(*this));
	}
}

TEST_F(ewWidgets, QueuedWritesToAGoneWidgetAreSkipped)
{
	Build(kEveryKind);
	auto* check = Find<ewRecorded<ewCheckBox>>("check");
	check->fLogging = false;
	std::thread worker([&] {
		fRoot->GUI_LockWrite();
		// Made while the widget still exists, so a call for it is waiting when the view is
		// detached.
		check->SetBool(kRukValue, true, kNotifyNever);
		fRoot->GUI_UnlockWrite();
	});
	worker.join();
	// The widget goes before the queued call runs.
	check->DetachFromWindow();
	// The waiting call runs here, after the widget is gone, and has to find that out by itself.
	QCoreApplication::processEvents();
	EXPECT_EQ(check->Control().GetMacControl(), nullptr);
}

TEST_F(ewWidgets, AButtonShowsThePicturesOfItsIconGroup)
{
	eTestFolder folder;
	// One picture is named without an extension and one with it; both have to be found as .png
	// files.
	folder.Write("icons.xml", "<icon_groups><group name=\"play\" normal=\"play_n\" disabled=\"play_x.png\"/></icon_groups>");
	const struct {
		const char* file;
		Qt::GlobalColor colour;
	} kPictures[] = {{"play_n.png", Qt::green}, {"play_x.png", Qt::red}};
	// Each picture is a single flat colour, so one pixel is enough to tell which file an icon
	// state came from.
	for (const auto& p : kPictures) {
		QImage picture(16, 16, QImage::Format_RGB32);
		picture.fill(p.colour);
		ASSERT_TRUE(picture.save(QString::fromStdString(folder / p.file), "PNG"));
	}
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	eIconGroups icons(&resources);
	// Set before Build, so that the button finds the icon group when it is made.
	fPurse.resources = &resources;
	fPurse.iconGroups = &icons;
	Build("<eButton name=\"button\" icon=\"play\"/>");
	const QIcon icon = WidgetOf<QPushButton>("button")->icon();
	ASSERT_FALSE(icon.isNull());
	EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::green));
	EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::red));
	// The resources and icon groups are locals and go before the fixture does, so the widgets are
	// taken down and the purse's pointers cleared while both still exist.
	fRoot->DetachFromWindow();
	fPurse.iconGroups = nullptr;
	fPurse.resources = nullptr;
}

// A label with "max_width" wraps its text there and is as tall as the
// lines it takes; one with "icon" shows that picture at its own size.
TEST_F(ewWidgets, ALabelWrapsAtItsMaxWidthOrShowsItsIcon)
{
	eTestFolder folder;
	QImage picture(48, 40, QImage::Format_RGB32);
	picture.fill(Qt::blue);
	ASSERT_TRUE(picture.save(QString::fromStdString(folder / "app_icon.png"), "PNG"));
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	eIconGroups icons(&resources);
	fPurse.resources = &resources;
	fPurse.iconGroups = &icons;
	Build("<eFlow name=\"flow\" direction=\"v\">"
		  "<eStaticText name=\"wrapped\" max_width=\"120\" weight=\"0\"/>"
		  "<eStaticText name=\"short\" max_width=\"120\" weight=\"0\"/>"
		  "<eStaticText name=\"icon\" icon=\"app_icon.png\" weight=\"0\"/></eFlow>");
	const char* kLong = "A shot you pick now goes to the preview. Click the Go button to take it live.";
	auto* wrapped = Find<eView>("wrapped");
	auto* line = Find<eView>("short");
	wrapped->SetCString(kTovarTitle, kLong);
	line->SetCString(kTovarTitle, "OK?");
	// Build laid the labels out while they had no title, so they are measured again with their
	// texts.
	for (eView* view : {wrapped, line})
		view->compute_min_max();
	// Taken from the label's own font, so that the limits below hold whatever font the machine
	// has.
	const int lineHeight = WidgetOf<QLabel>("short")->fontMetrics().height();
	EXPECT_TRUE(WidgetOf<QLabel>("wrapped")->wordWrap());
	// In MinMax, left is the least width and top the least height. The long text may use up to the
	// 120 pixels and has to grow downwards instead.
	EXPECT_LE(wrapped->MinMax().left, 120);
	EXPECT_GE(wrapped->MinMax().top, 3 * lineHeight) << "the long text takes several lines";
	EXPECT_LT(line->MinMax().left, 120) << "a short text keeps its own width";
	EXPECT_LT(line->MinMax().top, 2 * lineHeight);
	const QPixmap shown = WidgetOf<QLabel>("icon")->pixmap();
	EXPECT_EQ(shown.size(), QSize(48, 40));
	EXPECT_EQ(shown.toImage().pixelColor(10, 10), QColor(Qt::blue));
	fRoot->DetachFromWindow();
	fPurse.iconGroups = nullptr;
	fPurse.resources = nullptr;
}

// A layer tab: the box turns its layer on or off and sends the tab's
// command; the item beside it only reports a click, and shows the
// selection the window writes.
TEST_F(ewWidgets, ATabCheckBoxSendsItsCommandFromTheBoxAndAPartClickFromTheItem)
{
	Build("<eTabCheckBox name=\"tab\" title=\"Foreground\" command=\"cmd_layer_foreground\"/>");
	auto* tab = Find<ewRecorded<ewTabCheckBox>>("tab");
	ASSERT_NE(tab, nullptr);
	QWidget* widget = tab->Control().GetMacControl();
	// The view's widget is a container, so the two parts are looked up among its children by their
	// type.
	auto* box = widget->findChild<QCheckBox*>();
	auto* item = widget->findChild<QToolButton*>();
	ASSERT_NE(box, nullptr);
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(item->text(), QString("Foreground"));

	QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->width() / 2, box->height() / 2));
	EXPECT_TRUE(tab->AsBool(kRukValue, false));
	EXPECT_EQ(tab->Count(kRukCommand), 1);
	EXPECT_EQ(tab->Count(kRukPartClick), 0);

	QTest::mouseClick(item, Qt::LeftButton);
	QTest::mouseClick(item, Qt::LeftButton);
	EXPECT_EQ(tab->Count(kRukPartClick), 2);
	// Here the attribute is a running count of clicks, unlike on the layer button, where it names
	// the part.
	EXPECT_EQ(tab->AsInt32(kRukPartClick, 0), 2);
	EXPECT_EQ(tab->Count(kRukCommand), 1);
	// Until the window selects the tab, its item does not stay pressed.
	EXPECT_FALSE(item->isChecked());
	// The item follows a write from the program, and so does the box below; neither sends the
	// command again, so its count stays at 1.
	tab->SetInt32(kRukSelected, 1, kNotifyNever);
	EXPECT_TRUE(item->isChecked());
	tab->SetBool(kRukValue, false, kNotifyNever);
	EXPECT_FALSE(box->isChecked());
	EXPECT_EQ(tab->Count(kRukCommand), 1);
}

// A layer button of the shot grid: the icon part and the label each
// report their own part in 'pclk', every click; neither changes its look
// until the window writes the layer's visibility and selection.
TEST_F(ewWidgets, ALayerButtonReportsWhichPartWasPressed)
{
	Build("<eLayerButton name=\"layer\" title=\"Foreground\"/>");
	auto* layer = Find<ewRecorded<ewLayerButton>>("layer");
	ASSERT_NE(layer, nullptr);
	QWidget* widget = layer->Control().GetMacControl();
	auto* icon = widget->findChild<QCheckBox*>();
	auto* label = widget->findChild<QToolButton*>();
	ASSERT_NE(icon, nullptr);
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), QString("Foreground"));
	EXPECT_TRUE(icon->isChecked()) << "a layer shows until the window says otherwise";

	QTest::mouseClick(label, Qt::LeftButton);
	QTest::mouseClick(label, Qt::LeftButton);
	// Both clicks report the same part, so the value does not change the second time, but it still
	// has to be written again for a listener to hear it.
	EXPECT_EQ(layer->Count(kRukPartClick), 2);
	EXPECT_EQ(layer->As4CCCC(kRukPartClick, 0), ewLayerButton::kLabelPart);
	EXPECT_FALSE(label->isChecked());
	QTest::mouseClick(icon, Qt::LeftButton, Qt::NoModifier, QPoint(icon->width() / 2, icon->height() / 2));
	EXPECT_EQ(layer->Count(kRukPartClick), 3);
	EXPECT_EQ(layer->As4CCCC(kRukPartClick, 0), ewLayerButton::kIconPart);
	// An ordinary QCheckBox would have switched itself off at this click; this one must still show
	// the state the window last gave it.
	EXPECT_TRUE(icon->isChecked());
	// The default is true, so this also holds when the click wrote no value at all.
	EXPECT_TRUE(layer->AsBool(kRukValue, true)) << "the window, not the click, hides the layer";
	EXPECT_EQ(layer->Count(kRukCommand), 0);

	// Now the window's side writes the two states, and each part follows its own: selection sets
	// the label, the value sets the icon.
	layer->SetInt32(kRukSelected, 1, kNotifyNever);
	layer->SetBool(kRukValue, false, kNotifyNever);
	EXPECT_TRUE(label->isChecked());
	EXPECT_FALSE(icon->isChecked());
}

}  // namespace
