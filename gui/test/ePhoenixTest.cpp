/*
 * Takes ePhoenix from loading XML descriptions to building view trees out of them. Load adds a
 * file's elements to a store, a path such as gui_path makes picks one of them, and NewGUI turns it
 * into views through the registered factories, following references to other elements. The fixture
 * registers the built-in views but loads no file, so a test loads its own first. A build can
 * return an error together with a partial tree, which is why build() reports both the result and
 * the shape.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eView.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kFolder = zTestPath("Z_TEST_DATA_DIR", "phoenix/");

zString fixture(const char* name)
{
	return zString((kFolder + name).c_str());
}

zString gui_path(const char* name)
{
	return zString((std::string("/app/gui/*[@name='") + name + "']").c_str());
}

// The tree's shape as text: "name(child,child)".
std::string shape(eView* view)
{
	std::string text = view->Name();
	// A leaf is its bare name without empty parentheses, so "b(b1)" is a view b with the single
	// child b1.
	if (view->ChildViewCount() == 0)
		return text;
	text += "(";
	for (int32_t i = 0; i < view->ChildViewCount(); i++) {
		text += i > 0 ? "," : "";
		text += shape(view->ChildView(i));
	}
	return text + ")";
}

class ePhoenixFixture : public ::testing::Test {
protected:
	void SetUp() override { fPhoenix.RegisterBuiltInViews(); }

	// Builds the gui element; the view is the test's whatever the result.
	int32_t build(const char* name, std::string* treeShape)
	{
		// Starts as null so that a build that makes nothing yields the empty shape. The shape has
		// to be taken before the tree is deleted.
		eView* view = nullptr;
		const int32_t result = fPhoenix.NewGUI(fPurse, gui_path(name), &view);
		*treeShape = view != nullptr ? shape(view) : "";
		delete view;
		return result;
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
};

}  // namespace

TEST(ePhoenixFixtures, AreWellFormed)
{
	for (const char* name : {"pruning.xml", "first.xml", "second.xml", "not_app.xml"})
		EXPECT_EQ(std::system(("xmllint --noout " + kFolder + name).c_str()), 0) << name;
}

TEST_F(ePhoenixFixture, PrunesWhatIsNotForUs)
{
	// A null variant filters nothing by variant, so only_pro and only_lite both stay, while "pro"
	// drops only_lite.
	const struct {
		const char* variant;
		const char* element;
		bool kept;
	} kCases[] = {
		{"pro", "plain", true},
		{"pro", "removed_for_mac", false},
		{"pro", "removed_for_release", false},
		{"pro", "removed_for_other", true},
		{"pro", "only_mac", true},
		{"pro", "only_windows", false},
		{"pro", "both_mac", false},
		{"pro", "only_pro", true},
		{"pro", "only_lite", false},
		{nullptr, "only_pro", true},
		{nullptr, "only_lite", true},
		{nullptr, "kept_child", true},
		{nullptr, "dropped_child", false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(std::string(c.variant != nullptr ? c.variant : "null") + " " + c.element);
		// A fresh store for each case: elements already loaded win over later ones, so a store
		// kept from the case before would still answer with that variant's elements.
		ePhoenix phoenix;
		ASSERT_EQ(phoenix.Load(fixture("pruning.xml"), c.variant), 0);
		bool found = phoenix.BorrowDNA(gui_path(c.element)) != nullptr;
		// The path reaches only direct children of gui, so kept_child and dropped_child are
		// searched for inside "nested". If "nested" itself were gone, dropped_child would still
		// pass, but kept_child would fail and show it.
		if (!found) {
			zRecord* nested = phoenix.BorrowDNA(gui_path("nested"));
			found = nested != nullptr
				&& nested->FindChildByStrVariable(kRukName, c.element, false, 1, zRecord::kMatchEqual) != nullptr;
		}
		EXPECT_EQ(found, c.kept);
	}
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	ASSERT_EQ(phoenix.Load(fixture("pruning.xml"), nullptr), 0);
	zString menuBar;
	zString keymap;
	ASSERT_TRUE(phoenix.GetAppInfo(menuBar, keymap));
	EXPECT_STREQ(menuBar, "main_menu");
	EXPECT_STREQ(keymap, "main_keys");
}

TEST_F(ePhoenixFixture, TheFirstFileWins)
{
	ASSERT_EQ(fPhoenix.Load(fixture("first.xml"), nullptr), 0);
	ASSERT_EQ(fPhoenix.Load(fixture("second.xml"), nullptr), 0);
	zRecord dna;
	ASSERT_EQ(fPhoenix.GetDNA(gui_path("shared"), &dna), 0);
	// Both files describe "shared"; 10 is the width from the file loaded first. The view built
	// from it below must carry the same minimum.
	EXPECT_EQ(dna.AsInt32(kRukMinWidth, 0), 10);
	EXPECT_NE(fPhoenix.BorrowDNA(gui_path("only_in_second")), nullptr);
	EXPECT_EQ(fPhoenix.GetDNA(gui_path("nowhere"), &dna), -1);

	eView* view = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, gui_path("shared"), &view), 0);
	view->AttachToWindow();
	EXPECT_EQ(view->MinMax().left, 10);
	delete view;

	zString menuBar;
	zString keymap;
	ASSERT_TRUE(fPhoenix.GetAppInfo(menuBar, keymap));
	EXPECT_STREQ(menuBar, "second_menu");  // a later app root replaces the names

	EXPECT_EQ(fPhoenix.Load(fixture("missing.xml"), nullptr), -1);
}

TEST_F(ePhoenixFixture, ARootOtherThanAppSetsNoMenuBar)
{
	ASSERT_EQ(fPhoenix.Load(fixture("not_app.xml"), nullptr), 0);
	zString menuBar;
	zString keymap;
	EXPECT_FALSE(fPhoenix.GetAppInfo(menuBar, keymap));
	EXPECT_NE(fPhoenix.BorrowDNA(zString("/descriptions/gui/*[@name='from_not_app']")), nullptr);
}

TEST_F(ePhoenixFixture, BuildsTreesAndCutsWhatFails)
{
	ASSERT_EQ(fPhoenix.Load(fixture("first.xml"), nullptr), 0);
	// A reference that comes round to one still being expanded is refused with -1, and what was
	// built so far is kept. For loop_a that is loop_b, then loop_a once more, whose own reference
	// to loop_b is the repeat. Using "shared" twice side by side is no loop and succeeds. An
	// unknown tag, as in "cut", costs its level the rest of its children but is no error.
	const struct {
		const char* name;
		int32_t result;
		const char* shape;
	} kCases[] = {
		// The unknown element and its later sibling go; the level above carries on.
		{"cut", 0, "cut(a,b(b1),c)"},
		{"missing", -1, "missing(kept)"},
		{"selfref", -1, "selfref(before,selfref(before))"},
		{"loop_a", -1, "loop_a(loop_b(loop_a))"},
		{"twice", 0, "twice(shared,shared)"},
		{"nowhere", -1, ""},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		std::string treeShape;
		EXPECT_EQ(build(c.name, &treeShape), c.result);
		EXPECT_EQ(treeShape, c.shape);
	}
}

TEST_F(ePhoenixFixture, FactoriesByTagFirstRegisteredWins)
{
	// SetUp has already registered a factory for "eView", so this later one must not be called and
	// the count stays 0. Being static, the counter can be used by a lambda without a capture.
	static int sCalls = 0;
	fPhoenix.RegisterView("eView", [](ePurse& purse, const char*, const zRecord& description) -> eView* {
		sCalls++;
		return new eView(purse, description);
	});
	zRecord description("eView");
	eView* view = fPhoenix.NewView(fPurse, description);
	ASSERT_NE(view, nullptr);
	delete view;
	EXPECT_EQ(sCalls, 0);

	// A record without a tag names no factory, so no view is made.
	zRecord untagged;
	EXPECT_EQ(fPhoenix.NewView(fPurse, untagged), nullptr);
	// Empties the factories too: the description that gave a view above now gives null.
	fPhoenix.MakeEmpty();
	EXPECT_EQ(fPhoenix.NewView(fPurse, description), nullptr);
}

// Fifty-three views, three levels of rows and columns, laid out by the
// root: every frame lies inside its parent's.
TEST_F(ePhoenixFixture, LaidOutTreesStayInsideTheirParents)
{
	const char* kPins[] = {"ltrb", "lt", "hv", "rb", "h", "v", "t", "lb"};
	int made = 0;
	// Writes one element and, by calling itself, those below it. Even depths are eCol and odd ones
	// eRow, and the closing tag must follow the same test. The root has 4 children, the next two
	// depths 3 each, and depth 3 is the leaves: 1 + 4 + 12 + 36 = 53. The index drives pins and
	// minimum sizes, so they vary across the tree.
	std::function<std::string(int)> element = [&](int depth) {
		const int index = made++;
		std::string text = std::string(depth % 2 == 0 ? "<eCol" : "<eRow") + " name=\"v" + std::to_string(index)
			+ "\" pin=\"" + kPins[index % 8] + "\" border=\"2,2,2,2\" min_width=\"" + std::to_string(index % 7)
			+ "\" min_height=\"" + std::to_string(index % 5) + "\"";
		if (depth == 3)
			return text + "/>";
		text += ">";
		for (int i = 0; i < (depth == 0 ? 4 : 3); i++)
			text += element(depth + 1);
		return text + (depth % 2 == 0 ? "</eCol>" : "</eRow>");
	};
	const std::string xml = element(0);
	ASSERT_EQ(made, 53);

	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUIFromXML(fPurse, zString(xml.c_str()), &tree), 0);
	eRootView root(fPurse);
	root.AddChildView(tree);
	root.AttachToWindow();
	root.SetFrame(zRect(0, 0, 799, 599));

	// Counts one check per parent and child pair. With the root view on top, each of the 53 made
	// views is a child exactly once, so equal counts prove that the walk missed none.
	int checked = 0;
	std::function<void(eView*)> check = [&](eView* view) {
		for (int32_t i = 0; i < view->ChildViewCount(); i++) {
			eView* child = view->ChildView(i);
			const zRect& inner = view->Frame();
			const zRect& frame = child->Frame();
			EXPECT_TRUE(frame.left >= inner.left && frame.right <= inner.right && frame.top >= inner.top
				&& frame.bottom <= inner.bottom && frame.Valid())
				<< child->Name();
			checked++;
			check(child);
		}
	};
	check(&root);
	EXPECT_EQ(checked, made);
}

namespace {

// A view plug-in double that counts its references and the views it made.
class TestPlugin : public eXIPlugin {
public:
	explicit TestPlugin(const char* name) : fName(name) {}

	int32_t QueryInterface(const char*, void** out) override
	{
		*out = nullptr;
		return -1;
	}
	int32_t AddRef() override { return ++fCount; }
	// Only counts and never deletes, since the doubles live on the test's stack and are inspected
	// after the store is gone.
	int32_t Release() override { return --fCount; }
	const char* EViewName() override { return fName; }
	eView* EViewFactory(ePurse& purse, const char*, const zRecord& description) override
	{
		fMade++;
		return new eView(purse, description);
	}

	const char* fName;
	// Starts at 1 for the reference the test itself holds.
	int32_t fCount = 1;
	int fMade = 0;
};

}  // namespace

TEST_F(ePhoenixFixture, PluginEntriesComeAfterTheBuiltInOnes)
{
	TestPlugin glview("glview");
	// Claims a tag that a built-in view already has. The built-in entry was registered first, so
	// this factory must stay unused.
	TestPlugin impostor("eView");
	{
		ePhoenix phoenix;
		phoenix.RegisterBuiltInViews();
		// This extra reference is the one the entry takes over. The count goes from 1 to 2, is
		// still 2 while the store lives, and is back at 1 once the block ends and the store is
		// destroyed.
		glview.AddRef();
		impostor.AddRef();
		phoenix.RegisterEntry(new ePluginPhoenix(&glview));
		phoenix.RegisterEntry(new ePluginPhoenix(&impostor));

		eView* view = nullptr;
		ASSERT_EQ(phoenix.NewGUIFromXML(fPurse, zString("<eView name=\"top\"><glview name=\"video\"/></eView>"), &view), 0);
		EXPECT_EQ(shape(view), "top(video)");
		delete view;
		EXPECT_EQ(glview.fMade, 1);
		EXPECT_EQ(impostor.fMade, 0);
		EXPECT_EQ(glview.fCount, 2);
	}
	EXPECT_EQ(glview.fCount, 1);  // the store released its references
	EXPECT_EQ(impostor.fCount, 1);
}

namespace {

// A description file of `levels` gui elements below the first, each
// referring to the next `fanOut` times: 2 and 24 make 33.5 million views
// from two kilobytes.
zString expanding_description(int32_t levels, int32_t fanOut)
{
	// Both numbers go into the file name, so the cases do not overwrite each other's files.
	const std::string path = ::testing::TempDir() + "phoenix_fan_" + std::to_string(levels) + "_"
		+ std::to_string(fanOut) + ".xml";
	std::ofstream file(path);
	file << "<app><gui>\n";
	for (int32_t level = 0; level < levels; ++level) {
		file << "<eCol name=\"l" << level << "\">";
		for (int32_t i = 0; i < fanOut; ++i)
			file << "<eReference reference=\"l" << level + 1 << "\"/>";
		file << "</eCol>\n";
	}
	// The last level is a plain view that refers to nothing and ends the expansion. With 2 levels
	// and a fan-out of 2 the tree has 1 + 2 + 4 = 7 views.
	file << "<eView name=\"l" << levels << "\"/>\n</gui></app>\n";
	// The stream is closed as the function returns, so the caller loads a complete file.
	return zString(path.c_str());
}

int32_t count_views(eView* view)
{
	int32_t count = 1;
	for (int32_t i = 0; i < view->ChildViewCount(); i++)
		count += count_views(view->ChildView(i));
	return count;
}

}  // namespace

TEST_F(ePhoenixFixture, ExpansionPastItsBoundsIsRefusedWhole)
{
	// A fan-out of 2 over 12 levels gives 2^13 - 1 = 8191 views and is allowed; a fan-out of 3
	// would give 797161 and is refused. A chain has one view more than its levels, hence the -1 in
	// the last case. Unlike a loop, a refused expansion leaves no partial tree, so its view count
	// is 0.
	const struct {
		const char* what;
		int32_t levels;
		int32_t fanOut;
		int32_t result;
		int32_t views;  // of the tree built
	} kCases[] = {
		{"fan-out of 2, 24 levels", 24, 2, zerr_no_memory, 0},
		{"fan-out of 3, 12 levels", 12, 3, zerr_no_memory, 0},
		{"fan-out of 2, 12 levels", 12, 2, 0, 8191},
		{"a chain past the nesting bound", ePhoenix::kMaxBuildDepth, 1, zerr_xml_too_deep, 0},
		{"a chain within it", ePhoenix::kMaxBuildDepth / 2 - 1, 1, 0, ePhoenix::kMaxBuildDepth / 2},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		// The files all use the names l0, l1 and so on, and the first one loaded wins, so the
		// cases cannot share a store.
		ePhoenix phoenix;
		phoenix.RegisterBuiltInViews();
		ASSERT_EQ(phoenix.Load(expanding_description(c.levels, c.fanOut), nullptr), 0);
		eView* view = nullptr;
		EXPECT_EQ(phoenix.NewGUI(fPurse, gui_path("l0"), &view), c.result);
		EXPECT_EQ(view != nullptr ? count_views(view) : 0, c.views);
		delete view;
	}
}
