/*
 * Checks the basic view: reading pins, measuring children, placing a view in a container, moving
 * focus, and looking up settings through parents. Rectangles include their right and bottom edges,
 * so 0 to 99 is 100 wide. A measurement is also held in a rectangle, with the minimum width and
 * height in left and top and the maximum in right and bottom. The tests allocate child views with
 * new and leave them to the parent they are added to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ePurse.h"
#include "eRuk.h"
#include "eView.h"

namespace {

// Exposes the children's measure and counts the calls a test looks for.
class TestView : public eView {
public:
	using eView::compute_children_min_max;
	explicit TestView(ePurse& purse) : eView(purse) {}
	TestView(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	// Counts each call before passing it on, which lets a test prove that an unchanged position
	// never gets this far.
	void SetFrame(const zRect& frame) override
	{
		fSetFrames++;
		eView::SetFrame(frame);
	}
	int32_t TakeFocus(int32_t part) override
	{
		fFocusTaken++;
		return eView::TakeFocus(part);
	}

	int fSetFrames = 0;
	int fFocusTaken = 0;
};

// A child view with a minimum and maximum on one axis.
struct ChildSize {
	int32_t minimum;
	int32_t maximum;
	bool visible;
};

// Sets limits on the tested axis only, so the other one keeps its defaults and should measure as
// unlimited.
TestView* make_child(ePurse& purse, const ChildSize& size, bool vertical)
{
	auto* child = new TestView(purse);
	child->SetInt32(vertical ? kRukMinHeight : kRukMinWidth, size.minimum);
	child->SetInt32(vertical ? kRukMaxHeight : kRukMaxWidth, size.maximum);
	child->SetBool(kRukVisible, size.visible);
	return child;
}

}  // namespace

TEST(eView, PinTexts)
{
	// The bits are left 1, top 2, right 4, bottom 8, h 0x100 and v 0x200. A direction that isn't
	// named gets both its edges: "t" gives 2 + 1 + 4 = 0x7 and "h" gives 0x100 + 2 + 8 = 0x10a.
	// Text with no known letter, or null, pins all four edges, 0xf.
	const struct {
		const char* text;
		uint32_t flags;
	} kCases[] = {
		{"t", 0x7}, {"h", 0x10a}, {"", 0xf}, {"xyz", 0xf}, {nullptr, 0xf},
		{"ltrb", 0xf}, {"v", 0x205}, {"hv", 0x300}, {"lb", 0x9},
	};
	for (const auto& c : kCases)
		EXPECT_EQ(eView::ParsePinFlags(c.text), c.flags) << (c.text != nullptr ? c.text : "null");

	ePurse purse;
	eView view(purse);
	// The way back: 0x30a is 0x200 + 0x100 + 8 + 2, written out in the order t, b, h, v.
	view.SetPinFlags(0x30a);
	EXPECT_STREQ(view.AsCString(kRukPin, ""), "tbhv");
}

TEST(eView, MeasuresChildrenAlongTheDirection)
{
	constexpr int32_t U = eView::kUnlimited;
	// Gaps count towards the minimum only: 20 + 30 + 5 is 55, while maxima of 100 and 200 make
	// 300. A hidden child adds neither its size nor a gap. One unlimited maximum makes the sum
	// unlimited, and two sizes of 0x40000000, whose sum doesn't fit in an int32_t, give the
	// unlimited value instead of turning negative.
	const struct {
		const char* name;
		const char* direction;
		int32_t gap;
		std::vector<ChildSize> children;
		int32_t minimum;  // along the direction
		int32_t maximum;
	} kCases[] = {
		{"two minima and a gap", "v", 5, {{20, U, true}, {30, U, true}}, 55, U},
		{"a hidden child adds nothing", "v", 5, {{20, U, true}, {30, U, true}, {40, U, false}}, 55, U},
		{"maxima add without gaps", "vertical", 5, {{0, 100, true}, {0, 200, true}}, 5, 300},
		{"one unlimited maximum", "v", 0, {{0, 100, true}, {0, U, true}, {0, 50, true}}, 0, U},
		{"sums saturate", "v", 0, {{0x40000000, 0x40000000, true}, {0x40000000, 0x40000000, true}}, U, U},
		{"horizontal", "h", 2, {{10, 10, true}, {20, 20, true}}, 32, 30},
		{"no children", "v", 3, {}, 0, 0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		ePurse purse;
		// The first letter is enough to tell the axis here, for "v" and "vertical" alike.
		const bool vertical = c.direction[0] == 'v';
		TestView parent(purse);
		parent.SetCString(kRukDirection, c.direction);
		parent.SetInt32(kRukGap, c.gap);
		for (const ChildSize& size : c.children)
			parent.AddChildView(make_child(purse, size, vertical));
		parent.AttachToWindow();

		zRect children;
		parent.compute_children_min_max(&children);
		EXPECT_EQ(vertical ? children.top : children.left, c.minimum);
		EXPECT_EQ(vertical ? children.bottom : children.right, c.maximum);
		EXPECT_EQ(vertical ? children.right : children.bottom, U);  // across: unlimited
		// The view's own minimum is the children's; its maximum starts unlimited.
		EXPECT_EQ(vertical ? parent.MinMax().top : parent.MinMax().left, c.minimum);
		EXPECT_EQ(parent.MinMax().bottom, U);
	}
}

TEST(eView, MinimumWinsOverMaximum)
{
	ePurse purse;
	TestView parent(purse);
	auto* child = new TestView(purse);
	child->SetInt32(kRukMinWidth, 50);
	child->SetInt32(kRukMaxWidth, 30);
	parent.AddChildView(child);
	parent.AttachToWindow();
	parent.SetFrame(zRect(10, 10, 209, 109));
	// The minimum 50 and the maximum 30 contradict each other; the minimum is applied last or
	// otherwise preferred, in a parent with 200 to give.
	EXPECT_EQ(child->Width(), 50);
	EXPECT_EQ(child->Frame().left, 10);
	EXPECT_EQ(parent.Width(), 200);
	EXPECT_EQ(parent.MinMax().left, 50);
}

TEST(eView, WidthAndBorderMakeTheMinimum)
{
	ePurse purse;
	zRecord description;
	description.SetRect(kRukBorder, zRect(1, 2, 3, 4));
	description.SetInt32(kRukWidth, 80);
	TestView view(purse, description);
	view.AttachToWindow();
	// The width 80 is both minimum and maximum, and the border's 1 + 3 isn't added to it. No
	// height is given, so the minimum height is the border's 2 + 4 = 6 and the maximum stays
	// unlimited.
	EXPECT_EQ(view.MinMax(), zRect(80, 6, 80, eView::kUnlimited));
	// The fixed width is also written back into the view's record as its minimum.
	EXPECT_EQ(view.AsInt32(kRukMinWidth, 0), 80);

	// With this key set, the border 1, 2, 3, 4 given above is not what the view reports.
	description.SetCString(kRukOsWindowBorder, "yes");
	TestView window(purse, description);
	EXPECT_EQ(window.Border(), zRect(20, 12, 20, 20));
}

TEST(eView, PinsAndAspect)
{
	// A view 50 wide glued to the right edge 399 starts at 350; centred in 400 it starts at (400 -
	// 50) / 2 = 175. The ratio is width over height: 400 by 100 at 2.0 is limited by the height
	// and gives 200 by 100, while 150 by 100 is limited by the width and gives 150 by 75.
	const struct {
		const char* name;
		const char* pin;
		float ratio;
		zRect start;
		zRect container;
		zRect expected;
	} kCases[] = {
		{"stretched", "ltrb", 0, zRect(0, 0, 9, 9), zRect(0, 0, 399, 99), zRect(0, 0, 399, 99)},
		{"glued right", "rt", 0, zRect(0, 0, 49, 9), zRect(0, 0, 399, 99), zRect(350, 0, 399, 9)},
		{"centred", "hv", 0, zRect(0, 0, 49, 19), zRect(0, 0, 399, 99), zRect(175, 40, 224, 59)},
		{"wide container: height decides", "lt", 2.0f, zRect(0, 0, 9, 9), zRect(0, 0, 399, 99), zRect(0, 0, 199, 99)},
		{"narrow container: width decides", "lt", 2.0f, zRect(0, 0, 9, 9), zRect(0, 0, 149, 99), zRect(0, 0, 149, 74)},
		{"aspect, centred", "hv", 0.5f, zRect(0, 0, 9, 9), zRect(0, 0, 399, 99), zRect(175, 0, 224, 99)},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		ePurse purse;
		zRecord description;
		description.SetCString(kRukPin, c.pin);
		description.SetRect(kRukFrame, c.start);
		// 0 marks a case without a ratio, where the key is left out altogether.
		if (c.ratio != 0)
			description.SetFloat(kRukProportional, c.ratio);
		TestView child(purse, description);
		zRect out;
		eView::PinView(&child, &out, c.container);
		EXPECT_EQ(out, c.expected);
	}
}

TEST(eView, MovesAndResizesOnlyOnChange)
{
	ePurse purse;
	TestView view(purse);
	view.SetFrame(zRect(10, 20, 109, 69));
	// Forgets the call made by the setup.
	view.fSetFrames = 0;
	// The frame 10 to 109 by 20 to 69 is already 100 by 50 at (10, 20), so neither call may reach
	// SetFrame.
	view.ResizeTo(100, 50);
	view.MoveTo(10, 20);
	EXPECT_EQ(view.fSetFrames, 0);
	view.MoveTo(0, 0);
	EXPECT_EQ(view.Frame(), zRect(0, 0, 99, 49));
	view.ResizeTo(30, 40);
	EXPECT_EQ(view.Frame(), zRect(0, 0, 29, 39));
	// The record's frame has to follow the view's own.
	EXPECT_EQ(view.AsRect(kRukFrame, zRect()), zRect(0, 0, 29, 39));
	EXPECT_EQ(view.fSetFrames, 2);
}

TEST(eView, FocusWrapsWithinItsGroup)
{
	ePurse purse;
	TestView root(purse);
	TestView* views[5];
	// The first two views sit under the root and the other three under views[1], so group "a"
	// spans two levels of the tree. Order 9 in group "b" is the highest of all and must not be
	// picked when "a" wraps; the last view has neither group nor order.
	const struct {
		const char* group;
		int32_t order;
	} kViews[] = {{"a", 1}, {"a", 2}, {"b", 9}, {"a", 3}, {nullptr, -1}};
	for (int i = 0; i < 5; i++) {
		views[i] = new TestView(purse);
		if (kViews[i].group != nullptr)
			views[i]->SetCString(kRukTabGroup, kViews[i].group);
		if (kViews[i].order >= 0)
			views[i]->SetInt32(kRukTabOrder, kViews[i].order);
		(i < 2 ? root : *views[1]).AddChildView(views[i]);
	}
	views[0]->AdvanceFocus(false);  // from 1 backwards: the group's highest
	EXPECT_EQ(views[3]->fFocusTaken, 1);
	EXPECT_EQ(views[2]->fFocusTaken, 0);
	views[3]->AdvanceFocus(true);  // past the highest: back to 1
	EXPECT_EQ(views[0]->fFocusTaken, 1);
	views[0]->AdvanceFocus(true);
	EXPECT_EQ(views[1]->fFocusTaken, 1);
}

TEST(eView, VisibilityGhostingAndFonts)
{
	ePurse purse;
	eRootView root(purse);
	auto* middle = new eView(purse);
	auto* leaf = new eView(purse);
	root.AddChildView(middle);
	middle->AddChildView(leaf);
	// Neither the leaf nor its parent names a font, so the default is found. Once the middle view
	// names one, the leaf takes it from there.
	EXPECT_STREQ(leaf->FindFontID(), "gui_default");
	middle->SetCString("font_id", "small_font");
	EXPECT_STREQ(leaf->FindFontID(), "small_font");

	EXPECT_TRUE(leaf->IsVisible(true));
	middle->SetVisibility(false);
	EXPECT_FALSE(leaf->IsVisible(true));
	// With false only the view's own setting counts, and the leaf itself was never hidden.
	// Ghosting works the same way below.
	EXPECT_TRUE(leaf->IsVisible(false));
	root.SetGhosted(true);
	EXPECT_TRUE(leaf->IsGhosted(true));
	EXPECT_FALSE(leaf->IsGhosted(false));
	middle->SetCString("size", "small");
	// The leaf takes the size from its parent; the root, above that setting, still has the default
	// 3.
	EXPECT_EQ(leaf->GetWidgetSize(), 2);
	EXPECT_EQ(root.GetWidgetSize(), 3);
}

TEST(eView, ScriptingAndPlatformDataWithoutAWindow)
{
	ePurse purse;
	eView view(purse);
	zString old("untouched");
	// A null name is refused before the old value is written or any variable is added.
	EXPECT_EQ(view.Hiero_Set(&old, nullptr, "1"), -1);
	EXPECT_STREQ(old, "untouched");
	EXPECT_EQ(view.VariableCount(), 0);
	EXPECT_EQ(view.Hiero_Set(&old, "width", "120"), 0);
	// A successful set does overwrite the old value, here with nothing, as no width was set
	// before.
	EXPECT_STREQ(old, "");
	EXPECT_EQ(view.AsInt32(kRukWidth, 0), 120);
	zString value;
	EXPECT_EQ(view.Hiero_Get(&value, "width"), 0);
	EXPECT_STREQ(value, "120");

	eOSData data;
	// A marker that shows whether the calls below write to the data: asking for the root succeeds
	// and still leaves it alone.
	data.words[1] = 7;
	EXPECT_EQ(view.GetOSData_Parent(&data), -1);
	EXPECT_EQ(view.GetOSData_Root(&data), 0);
	EXPECT_EQ(data.words[1], 7u);
	// Starts out non-null, so the check shows that a failed query clears it.
	void* out = &data;
	EXPECT_EQ(view.QueryInterface("eView", &out), -1);
	EXPECT_EQ(out, nullptr);
	zRecord values;
	EXPECT_EQ(view.DataToWidget(values), -1);
	EXPECT_EQ(view.WidgetToData(values), -1);
}
