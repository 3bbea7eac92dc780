#include "ewScrollView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>

#include "ewTestWindow.h"

namespace {

const char* kScroll =
	"<eScrollView name=\"scroll\" scroll=\"v\">"
	"<eStaticText name=\"content\" title=\"tall\"/>"
	"</eScrollView>";

using ewScroll = ewWindow;

TEST_F(ewScroll, ContentTallerThanTheViewScrollsWithTheBarAndClamps)
{
	Build(kScroll);
	auto* scroll = Find<ewScrollView>("scroll");
	auto* content = Find<eCommon_qt>("content");
	ASSERT_NE(scroll, nullptr);
	ASSERT_NE(content, nullptr);
	const int32_t extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
	// 200 high and 100 + a bar wide; the content 500 high.
	scroll->SetFrame(zRect(10, 10, 109 + extent, 209));
	content->SetFrame(zRect(10, 10, 109, 509));
	scroll->Layout(scroll->Frame());

	auto* bar = qobject_cast<QScrollBar*>(scroll->VerticalBar().GetMacControl());
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(scroll->HorizontalBar().GetMacControl(), nullptr);
	EXPECT_EQ(bar->geometry(), QRect(110, 10, extent, 200));
	EXPECT_EQ(bar->maximum(), 300);
	EXPECT_EQ(bar->pageStep(), 200);
	EXPECT_EQ(bar->value(), 0);

	// Moving the bar scrolls the content; its widget is clipped by the
	// viewport it lives in.
	bar->setValue(120);
	EXPECT_EQ(scroll->VerticalOffset(), -120);
	EXPECT_EQ(content->Frame().top, 10 - 120);
	QWidget* label = content->Control().GetMacControl();
	EXPECT_EQ(label->parentWidget()->geometry(), QRect(10, 10, 100, 200));
	EXPECT_EQ(label->geometry(), QRect(0, -120, 100, 500));

	// Scrolled past the end, the next layout clamps to the content's end
	// and the bar follows.
	scroll->ScrollTo(0, -400);
	EXPECT_EQ(bar->value(), 300);  // the bar keeps to its own range meanwhile
	scroll->Layout(scroll->Frame());
	EXPECT_EQ(scroll->VerticalOffset(), -300);
	EXPECT_EQ(content->Frame().bottom, 209);
	EXPECT_EQ(bar->value(), 300);
}

}  // namespace
