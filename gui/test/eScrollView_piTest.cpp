#include <gtest/gtest.h>

#include <memory>

#include "ePurse.h"
#include "eRuk.h"
#include "eScrollView_pi.h"

namespace {

// Scroll bars 15 wide on the right and at the bottom.
class TestScrollView : public eScrollView_pi {
public:
	using eScrollView_pi::eScrollView_pi;

protected:
	void ScrollContentArea(zRect& rect) override
	{
		rect.right -= 15;
		rect.bottom -= 15;
	}
};

zRecord scroll_description(const char* expand)
{
	zRecord description;
	description.SetCString(kRukScroll, "hv");
	if (expand != nullptr)
		description.SetCString(kRukExpandChild, expand);
	return description;
}

eView* content_of(ePurse& purse, int32_t width, int32_t height)
{
	zRecord description;
	description.SetCString(kRukPin, "lt");
	description.SetRect(kRukFrame, zRect(0, 0, width - 1, height - 1));
	description.SetInt32(kRukMinWidth, width);
	description.SetInt32(kRukMinHeight, height);
	auto* content = new eView(purse, description);
	content->AttachToWindow();
	return content;
}

}  // namespace

TEST(eScrollView_pi, ClampsOffsetsAtLayout)
{
	ePurse purse;
	TestScrollView scroll(purse, scroll_description(nullptr));
	EXPECT_TRUE(scroll.HasVScroll());
	EXPECT_TRUE(scroll.HasHScroll());
	eView* content = content_of(purse, 100, 500);
	scroll.AddChildView(content);
	scroll.AttachToWindow();
	EXPECT_EQ(scroll.MinMax(), zRect(0, 0, eView::kUnlimited, eView::kUnlimited));  // not the content's

	// Visible area 200 high (215 less the bar): 500 of content scrolled
	// to -400 comes back to -300 so its end meets the visible end.
	scroll.SetFrame(zRect(0, 0, 214, 214));
	scroll.ScrollTo(-50, -400);
	scroll.Layout(scroll.Frame());
	EXPECT_EQ(scroll.VerticalOffset(), -300);
	EXPECT_EQ(content->Frame().top, -300);
	EXPECT_EQ(content->Frame().bottom, 199);
	// Content narrower than the visible area: the horizontal offset is 0
	// whatever was asked.
	EXPECT_EQ(scroll.HorizontalOffset(), 0);
	EXPECT_EQ(content->Frame().left, 0);
}

TEST(eScrollView_pi, ExpandsTheContentAcross)
{
	ePurse purse;
	TestScrollView scroll(purse, scroll_description("h"));
	eView* content = content_of(purse, 100, 500);
	scroll.AddChildView(content);
	scroll.AttachToWindow();
	scroll.SetFrame(zRect(0, 0, 314, 214));
	EXPECT_EQ(content->Width(), 300);
	EXPECT_EQ(content->Height(), 500);
}

