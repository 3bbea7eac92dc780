#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "eLayoutViews.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRuk.h"

namespace {

// Builds a container from description text, measures it bottom-up and
// lays it out in the frame.
class LayoutFixture : public ::testing::Test {
protected:
	void SetUp() override { fPhoenix.RegisterBuiltInViews(); }

	eView* build(const std::string& xml, const zRect& frame)
	{
		eView* view = nullptr;
		EXPECT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString(xml.c_str()), &view), 0) << xml;
		fView.reset(view);
		if (view != nullptr) {
			view->AttachToWindow();
			view->SetFrame(frame);
		}
		return view;
	}

	// The children's lengths along, in order.
	std::vector<int32_t> lengths(bool vertical) const
	{
		std::vector<int32_t> out;
		for (int32_t i = 0; i < fView->ChildViewCount(); i++)
			out.push_back(vertical ? fView->ChildView(i)->Height() : fView->ChildView(i)->Width());
		return out;
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<eView> fView;
};

}  // namespace

TEST_F(LayoutFixture, FlowSharesByWeight)
{
	const struct {
		const char* name;
		const char* children;
		int32_t width;
		std::vector<int32_t> expected;
	} kCases[] = {
		{"even thirds", "<eView/><eView/><eView/>", 300, {100, 100, 100}},
		{"the carried fraction", "<eView/><eView/><eView/>", 301, {100, 101, 100}},
		{"weight 0 keeps its minimum", "<eView weight=\"0\" min_width=\"37\"/><eView/>", 300, {37, 263}},
		{"weights 1 and 2", "<eView/><eView weight=\"2\"/>", 300, {100, 200}},
		// Capped at 50, then a new pass caps the second at 110.
		{"capped, then re-checked", "<eView max_width=\"50\"/><eView max_width=\"110\"/><eView/>", 300, {50, 110, 140}},
		{"the second capped", "<eView/><eView max_width=\"50\"/>", 300, {250, 50}},
		// The only weighted child is never fixed by the passes: it is
		// allotted 290, and its own frame clamps that to its maximum.
		{"the last is not fixed", "<eView weight=\"0\" min_width=\"10\"/><eView max_width=\"50\"/>", 300, {10, 50}},
		{"hidden children take nothing", "<eView/><eView visible=\"false\"/><eView/>", 300, {150, 0, 150}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		eView* flow = build(std::string("<eFlow gap=\"0\">") + c.children + "</eFlow>", zRect(0, 0, c.width - 1, 49));
		ASSERT_NE(flow, nullptr);
		std::vector<int32_t> got = lengths(false);
		for (size_t i = 0; i < got.size(); i++)
			if (!flow->ChildView(int32_t(i))->IsVisible(false))
				got[i] = 0;
		EXPECT_EQ(got, c.expected);
	}
}

TEST_F(LayoutFixture, CentredFlowsAndNarrowContainers)
{
	eView* flow = build("<eFlow direction=\"v\" center=\"true\"><eView weight=\"0\" min_height=\"20\"/></eFlow>",
		zRect(0, 0, 99, 99));
	EXPECT_EQ(flow->ChildView(0)->Frame().top, 39);
	flow = build("<eFlow direction=\"v\" center=\"true\" gap=\"10\"><eView weight=\"0\" min_height=\"20\"/></eFlow>",
		zRect(0, 0, 99, 99));
	EXPECT_EQ(flow->ChildView(0)->Frame().top, 34);

	// Minima far above the room (a parent laying out in a frame measured
	// before the minima grew): every child gets its minimum, in order,
	// starting inside the container; nothing wraps round.
	flow = build("<eFlow gap=\"4\"><eView min_width=\"80\"/><eView min_width=\"90\" max_width=\"10\"/>"
		"<eView min_width=\"70\"/></eFlow>", zRect(10, 0, 299, 19));
	flow->Layout(zRect(10, 0, 59, 19));
	const int32_t kMinima[] = {80, 90, 70};
	int32_t expectedLeft = 10;
	for (int32_t i = 0; i < 3; i++) {
		const zRect& frame = flow->ChildView(i)->Frame();
		EXPECT_TRUE(frame.Valid()) << i;
		EXPECT_EQ(frame.left, expectedLeft) << i;
		EXPECT_EQ(flow->ChildView(i)->Width(), kMinima[i]) << i;
		EXPECT_EQ(frame.top, 0);
		EXPECT_EQ(frame.bottom, 19);
		expectedLeft += kMinima[i] + 4;
	}
}

TEST_F(LayoutFixture, Tables)
{
	// Even distribution: the last column its own minimum, not the rest.
	eView* table = build("<eTable even_distribution=\"true\"><eRow>"
		"<eView/><eView/><eView min_width=\"7\"/></eRow></eTable>", zRect(0, 0, 299, 99));
	eView* row = table->ChildView(0);
	EXPECT_EQ(row->ChildView(0)->Width(), 100);
	EXPECT_EQ(row->ChildView(1)->Width(), 100);
	EXPECT_EQ(row->ChildView(1)->Frame().left, 100);
	EXPECT_EQ(row->ChildView(2)->Width(), 7);

	// Rows of weight 0 keep their minima; the free height stays below.
	table = build("<eTable row_gap=\"5\"><eRow><eView min_height=\"10\"/></eRow><eRow><eView min_height=\"20\"/></eRow>"
		"</eTable>", zRect(0, 0, 99, 199));
	EXPECT_EQ(table->ChildView(0)->Frame(), zRect(0, 0, 99, 9));
	EXPECT_EQ(table->ChildView(1)->Frame(), zRect(0, 15, 99, 34));

	// A weighted row takes the free height.
	table = build("<eTable><eRow><eView min_height=\"10\"/></eRow><eRow weight=\"1\"><eView/></eRow></eTable>",
		zRect(0, 0, 99, 199));
	EXPECT_EQ(table->ChildView(1)->Frame(), zRect(0, 10, 99, 199));

	table = build("<eTable/>", zRect(0, 0, 99, 99));
	EXPECT_EQ(table->MinMax(), zRect(0, 0, eView::kUnlimited, eView::kUnlimited));
	table->AttachToWindow();
	EXPECT_EQ(table->MinMax().left, 0);
}

// A ragged row and a container smaller than its minima: cells side by
// side and rows one below another, none overlapping, every cell placed.
TEST_F(LayoutFixture, RaggedTablesDoNotOverlap)
{
	eView* table = build("<eTable gap=\"2\">"
		"<eRow><eView min_width=\"30\" min_height=\"12\"/><eView min_width=\"40\"/></eRow>"
		"<eRow><eView min_height=\"25\"/><eView/><eView min_width=\"50\"/><eView min_width=\"9\"/></eRow>"
		"<eRow><eView min_width=\"45\" min_height=\"5\"/></eRow>"
		"</eTable>", zRect(0, 0, 299, 99));
	table->Layout(zRect(0, 0, 59, 19));  // smaller than its minima
	std::vector<zRect> cells;
	for (int32_t i = 0; i < table->ChildViewCount(); i++) {
		eView* row = table->ChildView(i);
		for (int32_t j = 0; j < row->ChildViewCount(); j++) {
			const zRect& frame = row->ChildView(j)->Frame();
			EXPECT_TRUE(frame.Valid()) << i << "," << j;
			EXPECT_GE(frame.left, 0);
			EXPECT_GE(frame.top, 0);
			for (const zRect& other : cells)
				EXPECT_FALSE(frame.Intersects(other)) << i << "," << j;
			cells.push_back(frame);
		}
	}
	EXPECT_EQ(cells.size(), 7u);
	EXPECT_EQ(table->ChildView(1)->ChildView(3)->Width(), 9);  // a fourth column of its own
	EXPECT_EQ(table->ChildView(1)->Frame().top, 14);           // 12 high, then the gap
}

TEST_F(LayoutFixture, SplitterBars)
{
	const struct {
		const char* name;
		const char* bar;
		int32_t paneMinimum;
		bool paneVisible;
		int32_t barLeft;
	} kCases[] = {
		{"value places the bar", "value=\"0.25\"", 0, true, 100},
		{"a closable pane collapses", "value=\"0.25\" can_close=\"true\"", 150, false, 0},
		{"a pane not closable keeps its minimum", "value=\"0.25\"", 150, true, 150},
		{"a toggle opens to its size", "value=\"0.6\" toggle=\"true\" open_size=\"200\"", 0, true, 200},
		{"a toggle below half closes", "value=\"0.2\" toggle=\"true\" open_size=\"200\"", 0, false, 0},
		{"far beyond the end", "value=\"1e30\"", 0, true, 396},
		{"NaN is 0", "value=\"nan\"", 0, false, 0},
		{"negative is 0", "value=\"-3\"", 0, false, 0},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string xml = "<eSplitter splitter_sets_bar_value=\"true\"><eView min_width=\""
			+ std::to_string(c.paneMinimum) + "\"/><eView min_width=\"4\" " + c.bar + "/><eView/></eSplitter>";
		eView* splitter = build(xml, zRect(0, 0, 399, 99));
		ASSERT_NE(splitter, nullptr);
		eView* pane = splitter->ChildView(0);
		eView* bar = splitter->ChildView(1);
		EXPECT_EQ(bar->Frame().left, c.barLeft);
		EXPECT_EQ(bar->Width(), 4);
		EXPECT_EQ(pane->IsVisible(false), c.paneVisible);
		EXPECT_FLOAT_EQ(bar->AsFloat(kRukValue, -1), float(c.barLeft) / 400.0f);
		EXPECT_EQ(splitter->ChildView(2)->Frame().left, std::min(c.barLeft + 4, 399));
		EXPECT_EQ(splitter->ChildView(2)->Frame().right, 399);
	}
}

TEST_F(LayoutFixture, SplitterWithoutLengthWritesNothing)
{
	eView* splitter = build("<eSplitter splitter_sets_bar_value=\"true\" border=\"5,0,5,0\"><eView/>"
		"<eView value=\"0.5\"/></eSplitter>", zRect(0, 0, 9, 9));
	ASSERT_NE(splitter, nullptr);
	EXPECT_FLOAT_EQ(splitter->ChildView(1)->AsFloat(kRukValue, -1), 0.5f);
	EXPECT_STREQ(splitter->TypeName(), "eSplitter");
}
