// A file dragged out of another program onto a flow grid in a real X
// window: an Xvfb of the test's own, Qt on xcb at both ends, xdotool as
// the user's hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "eDragRecord.h"
#include "eGridDrawCells.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "ewGridFlow.h"
#include "ewXTestFixture.h"
#include "rukSampleGridSource.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"

namespace {

// Takes every drag and keeps the first file a drop brings.
class FileSink : public rukSampleGridSource {
public:
	using rukSampleGridSource::rukSampleGridSource;
	// Enter and over leave their out arguments unwritten, so the caller's own starting values
	// stand.
	int32_t Drag_Enter(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*) override { return 0; }
	int32_t Drag_Over(int32_t, zRecord*, int32_t*, const zPoint&, uint32_t, bool*) override { return 0; }
	int32_t Drag_Drop(int32_t, zRecord* drag, int32_t*, const zPoint&, uint32_t, int32_t) override
	{
		dropped = eDragRecord::GetFile(*drag, 0, "");
		return 0;
	}
	// Stays empty until a drop delivers a file; the test's wait loop relies on that.
	std::string dropped;
};

class ewGridDropX11 : public ewXTestFixture {};

// The grid lives in this process at the left of the screen and the drag source in a child process
// at x 400, so the windows do not overlap. The path has to cross between the two programs through
// the X server to reach the sink.
TEST_F(ewGridDropX11, AFileDraggedFromAnotherProgramReachesTheGridsSink)
{
	// The registry, resources and sink are declared before the root view, so they are destroyed
	// after it; the purse holds bare pointers to the first two.
	eGridDrawCellManager registry;
	registry.RegisterFrameworkPainters();
	eResources resources;
	resources.SetBasePaths(zString(zTestPath("Z_GRID_TEST_DATA_DIR")), zString());
	ePurse purse;
	purse.drawCells = &registry;
	purse.resources = &resources;
	zRecord notification;
	FileSink sink(purse, 0, notification);
	sink.AddFile("/clips/one.mov");

	eTestWindow window;
	eRootView root(purse);
	root.Initialize(&window);
	root.AttachToWindow();
	zRecord description;
	auto cell = new zRecord();
	cell->SetCString(kVarXMLTag, "cell");
	cell->SetCString("draw_cell", eGridDrawCellManager::kPict);
	description.AddChild(cell);
	auto* flow = new ewGridFlow(purse, description);
	root.AddChildView(flow);
	flow->AttachToWindow();
	flow->compute_min_max();
	flow->SetFrame(zRect(0, 0, 299, 199));
	flow->SetDataSource(purse, &sink);
	flow->DragSink_Register(&sink);
	window.Widget()->setGeometry(0, 0, 300, 200);
	window.Widget()->show();
	// Showing only asks for a window; it reaches the screen while events are served. Pointer moves
	// sent before that would miss it.
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));

	QProcess source;
	// SetUp has already put the test server's name into DISPLAY, so the copied environment sends
	// the child to the same screen.
	source.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
	source.start(zTestPath("Z_DRAG_SOURCE_PROGRAM"), {"/media/take one.mov", "400", "0"});
	ASSERT_TRUE(source.waitForStarted());
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return std::system(OnDisplay("xdotool search --onlyvisible --name ewDragSource").c_str()) == 0;
	}));
	// The middle of the 300 by 200 grid, turned into screen coordinates because those are what
	// xdotool moves in.
	const QPoint target = flow->Area()->viewport()->mapToGlobal(QPoint(150, 100));
	const std::string to = std::to_string(target.x()) + " " + std::to_string(target.y());
	const std::string near = std::to_string(target.x() + 3) + " " + std::to_string(target.y() + 3);
	// The press at 450,50 falls inside the source's 100 by 100 window at 400,0. The pauses let
	// each side handle a step before the next, and the last move of 3 pixels gives the grid one
	// more motion before the release.
	RunInBackground("xdotool mousemove 450 50 mousedown 1 sleep 0.3 mousemove 440 60 sleep 0.3 mousemove " + to
		+ " sleep 0.3 mousemove " + near + " sleep 0.3 mouseup 1");
	EXPECT_TRUE(eProcessEventsUntil([&] { return !sink.dropped.empty(); }));
	EXPECT_EQ(sink.dropped, "/media/take one.mov");
	source.kill();
	source.waitForFinished();
	root.DetachFromWindow();
}

}  // namespace
