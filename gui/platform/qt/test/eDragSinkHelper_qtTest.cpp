/*
 * Feeds mime data and Qt drag events to the sink helper and checks the drag record it builds and
 * the calls that reach the view's sink. The first tests call Enter, Within and Receive directly.
 * The DragEvents tests go through HandleEvent, with a recording sink on a view that counts its
 * lock. The last ones run probe programs on a private X server, where a real drag ends in a file
 * the sink writes. Contents are compared as numbers throughout: 0x1 stands for files, 0x2 for a
 * record and 0x4 for text.
 */
#include "eDragSinkHelper_qt.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "eDrag.h"
#include "eDragMime_qt.h"
#include "eDragRecord.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eTestFolder.h"
#include "eView.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Well-formed, with the path the build test reads back; the bad case in the table breaks off
// before the tag is closed.
constexpr char kGoodRecordXML[] = "<asset name=\"clip\" path=\"/tmp/clip.mov\"/>";

// A drag's mime data from a short description of its flavours.
struct Flavours {
	// The pointers here are borrowed: the strings have to live until make_data has copied them
	// into Qt's types.
	std::vector<const char*> urls;
	const char* text = nullptr;
	const char* recordXML = nullptr;
};

std::unique_ptr<QMimeData> make_data(const Flavours& flavours)
{
	auto data = std::make_unique<QMimeData>();
	QList<QUrl> urls;
	for (const char* url : flavours.urls)
		urls.append(QUrl(QString::fromUtf8(url)));
	// A flavour is set only when it is described, so null means the format is absent and not that
	// it is present but empty.
	if (!urls.isEmpty())
		data->setUrls(urls);
	if (flavours.text != nullptr)
		data->setData(eDragMime_qt::kTextFormat, QByteArray(flavours.text));
	if (flavours.recordXML != nullptr)
		data->setData(eDragMime_qt::kRecordFormat, QByteArray(flavours.recordXML));
	return data;
}

struct BuildCase {
	const char* name;
	Flavours flavours;
	bool fromThisProcess;
	uint32_t content;
	std::vector<std::string> files;
	const char* text;       // null: no text expected
	// Kept apart from content because the two can differ: bad XML from this process gives 0x2 and
	// yet no record.
	bool hasRecord;
};

// 5 + 2000 = 2005 bytes. It has to stand before the table, which copies it while the file's
// globals are initialised in order.
const std::string kLongPath = "/tmp/" + std::string(2000, 'p');

// Content is the sum of the flavours that were kept, so files and text give 0x1 + 0x4 = 0x5. The
// null URL in the long-path case is a placeholder that the test fills in from kLongPath.
const BuildCase kBuildCases[] = {
	{"files and text", {{"file:///tmp/a.mov", "file:///tmp/b%20c.png"}, "two", nullptr}, false, 0x5,
		{"/tmp/a.mov", "/tmp/b c.png"}, "two", false},
	{"only file URLs are files", {{"http://example.com/x.mov", "file:///tmp/a.mov", "ftp://h/y"}, nullptr, nullptr},
		false, 0x1, {"/tmp/a.mov"}, nullptr, false},
	{"web links alone give no file", {{"http://example.com/x.mov"}, nullptr, nullptr}, false, 0x0, {}, nullptr,
		false},
	{"a path longer than 1024 bytes stays whole", {{nullptr}, nullptr, nullptr}, false, 0x1, {kLongPath}, nullptr,
		false},
	{"text that only lists the URLs is not text", {{"file:///tmp/a%20b.mov", "http://h/x"}, "file:///tmp/a b.mov\r\nhttp://h/x\n", nullptr},
		false, 0x1, {"/tmp/a b.mov"}, nullptr, false},
	{"line feeds become carriage returns", {{}, "one\ntwo\n", nullptr}, false, 0x4, {}, "one\rtwo\r", false},
	{"a record from this process", {{}, nullptr, kGoodRecordXML}, true, 0x2, {}, nullptr, true},
	{"bad record XML: the flag without a record", {{}, nullptr, "<asset name=\"clip\""}, true, 0x2, {}, nullptr,
		false},
	{"a record from elsewhere is refused", {{}, nullptr, kGoodRecordXML}, false, 0x0, {}, nullptr, false},
};

TEST(eDragSinkHelper_qt, BuildsTheDragRecordFromTheFlavours)
{
	for (const BuildCase& c : kBuildCases) {
		SCOPED_TRACE(c.name);
		// A copy, because the table is const and the placeholder URL is patched below.
		Flavours flavours = c.flavours;
		// Declared in the loop body so that the pointer put into urls[0] stays valid until
		// make_data has read it.
		const std::string longURL = QUrl::fromLocalFile(QString::fromStdString(kLongPath)).toString().toStdString();
		if (!flavours.urls.empty() && flavours.urls[0] == nullptr)
			flavours.urls[0] = longURL.c_str();
		auto data = make_data(flavours);
		eDragSinkHelper_qt helper;
		ASSERT_EQ(helper.Enter(data.get(), c.fromThisProcess, eDragSinkHelper_qt::kDetailFiles), 0);
		const zRecord* record = helper.Record();
		ASSERT_NE(record, nullptr);
		EXPECT_EQ(eDragRecord::GetContents(*record), c.content);
		ASSERT_EQ(eDragRecord::GetFileCount(*record), int32_t(c.files.size()));
		for (size_t i = 0; i < c.files.size(); i++)
			EXPECT_EQ(eDragRecord::GetFile(*record, int32_t(i), ""), c.files[i]);
		// The null default tells missing text from empty text, which a default of "" could not.
		if (c.text != nullptr)
			EXPECT_STREQ(eDragRecord::GetText(*record, nullptr), c.text);
		else
			EXPECT_EQ(eDragRecord::GetText(*record, nullptr), nullptr);
		const zRecord* dragged = eDragRecord::GetRecord(*record, nullptr);
		EXPECT_EQ(dragged != nullptr, c.hasRecord);
		if (dragged != nullptr) {
			EXPECT_STREQ(dragged->AsCString("path", ""), "/tmp/clip.mov");
		}
	}
}

TEST(eDragSinkHelper_qt, OversizedRecordsAreNotParsed)
{
	// The value alone is as long as the limit and the markup adds 16 bytes, so the XML is just too
	// long. It is well-formed and sent as from this process, which leaves its size as the reason
	// to refuse it.
	std::string xml = "<asset note=\"" + std::string(size_t(eDragMime_qt::kMaxRecordBytes), 'x') + "\"/>";
	Flavours flavours;
	flavours.recordXML = xml.c_str();
	auto data = make_data(flavours);
	eDragSinkHelper_qt helper;
	ASSERT_EQ(helper.Enter(data.get(), true, eDragSinkHelper_qt::kDetailFiles), 0);
	EXPECT_EQ(eDragRecord::GetRecord(*helper.Record(), nullptr), nullptr);
}

TEST(eDragSinkHelper_qt, RebuildsOnlyForANewDragOrAHigherDetail)
{
	auto data = make_data({{"file:///tmp/a.mov"}, "t", nullptr});
	eDragSinkHelper_qt helper;
	ASSERT_EQ(helper.Enter(data.get(), false, eDragSinkHelper_qt::kDetailFlags), 0);
	EXPECT_EQ(eDragRecord::GetContents(*helper.Record()), 0x5u);
	EXPECT_EQ(eDragRecord::GetFileCount(*helper.Record()), 0);  // paths are read at detail 2 only

	// Asking for more detail in the same drag has to rebuild the record: the file count goes from
	// 0 to 1.
	ASSERT_EQ(helper.Within(data.get(), false, eDragSinkHelper_qt::kDetailFiles), 0);
	const zRecord* built = helper.Record();
	EXPECT_EQ(eDragRecord::GetFileCount(*built), 1);
	// Less detail than the record already holds is served by the same record, hence the equal
	// pointer.
	ASSERT_EQ(helper.Within(data.get(), false, eDragSinkHelper_qt::kDetailFlags), 0);
	EXPECT_EQ(helper.Record(), built);

	// The same mime data after a drop is a new drag.
	ASSERT_EQ(helper.Receive(data.get(), false, eDragSinkHelper_qt::kDetailFiles), 0);
	// After Receive the record can still be read, though the helper no longer counts the drag as
	// inside.
	EXPECT_EQ(helper.Record(), built);
	EXPECT_FALSE(helper.IsInside());
	// Same data and lower detail would have reused the record, as in the Within call above, had
	// Receive not ended the drag.
	ASSERT_EQ(helper.Enter(data.get(), false, eDragSinkHelper_qt::kDetailFlags), 0);
	EXPECT_NE(helper.Record(), built);
	EXPECT_TRUE(helper.IsInside());
	EXPECT_EQ(helper.Enter(nullptr, false, eDragSinkHelper_qt::kDetailFlags), -1);
}

// A sink that answers as told and notes every call with the lock depth
// the view saw.
class RecordingSink : public eDragSink {
public:
	// The return value says whether the sink takes the drag; action and highlight are filled in
	// even when it refuses.
	int32_t Drag_Enter(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t,
		bool* highlight) override
	{
		note("enter", viewID, drag, point);
		*action = fAction;
		*highlight = true;
		return fAccept ? 0 : -1;
	}
	int32_t Drag_Over(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t,
		bool* highlight) override
	{
		note("over", viewID, drag, point);
		*action = fAction;
		*highlight = true;
		return 0;
	}
	int32_t Drag_Leave(int32_t viewID, zRecord* drag, const zPoint& point, uint32_t) override
	{
		note("leave", viewID, drag, point);
		return 0;
	}
	int32_t Drag_Drop(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t,
		int32_t position) override
	{
		note("drop", viewID, drag, point);
		fDropPosition = position;
		*action = fAction;
		return 0;
	}

	bool fAccept = true;
	int32_t fAction = kDragCopy;
	// Starts at a value no test expects, so a drop that never arrived cannot pass for one at a
	// real position.
	int32_t fDropPosition = -2;
	// Points into the view and must be set before the first call, because note reads through it
	// unchecked.
	int32_t* fLockDepth = nullptr;
	std::vector<std::string> fCalls;
	std::vector<uint32_t> fContents;
	std::vector<zPoint> fPoints;

private:
	void note(const char* call, int32_t viewID, zRecord* drag, const zPoint& point)
	{
		// The bare name is recorded only at lock depth 1 and with view ID 7. Otherwise a suffix
		// such as "over unlocked" makes the comparison of fCalls fail; a depth of 2 gets that
		// suffix as well.
		fCalls.push_back(std::string(call) + (*fLockDepth == 1 ? "" : " unlocked") + (viewID == 7 ? "" : " bad id"));
		// Read during the call, since the helper may build another record later.
		fContents.push_back(eDragRecord::GetContents(*drag));
		fPoints.push_back(point);
	}
};

// A view that counts its lock and answers insert positions.
class LockView : public eView {
public:
	// The ID that note compares with, to show that the helper passes on the view's own.
	explicit LockView(ePurse& purse) : eView(purse) { set_id(7); }
	void GUI_LockWrite() override { fDepth++; }
	void GUI_UnlockWrite() override { fDepth--; }
	int32_t Drag_InsertInfoByPoint(const zPoint& point, int32_t& position) override
	{
		// Lets a test read the insert position off its event: a point of (8, 9) gives 9.
		position = point.y;
		return 0;
	}
	int32_t fDepth = 0;
};

// Joins a helper, a view with its widget and a recording sink, and prepares a drag with one file
// and one text, whose contents are 0x5. The sink gets its lock pointer before it is registered, so
// no call can find it null.
class DragEvents : public ::testing::Test {
protected:
	DragEvents() : fView(fPurse)
	{
		fSink.fLockDepth = &fView.fDepth;
		fView.DragSink_Register(&fSink);
		fData = make_data({{"file:///tmp/a.mov"}, "t", nullptr});
	}

	bool Send(QEvent* event) { return fHelper.HandleEvent(&fView, &fWidget, event); }

	// The order of the members matters: the view is built on the purse, so the purse is made
	// before it and destroyed after it.
	ePurse fPurse;
	LockView fView;
	RecordingSink fSink;
	QWidget fWidget;
	std::unique_ptr<QMimeData> fData;
	eDragSinkHelper_qt fHelper;
};

TEST_F(DragEvents, AnAcceptedDragReachesTheSinkUnderTheLockAndIsDropped)
{
	// The drag offers both copy and move, so MoveAction on the events below shows that the sink's
	// choice was carried over.
	fSink.fAction = kDragMove;
	QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction | Qt::MoveAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	EXPECT_TRUE(Send(&enter));
	EXPECT_TRUE(enter.isAccepted());
	EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
	QDragMoveEvent move(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	// False although the sink is told of the move; in these tests true comes back for an accepted
	// enter and for a drop.
	EXPECT_FALSE(Send(&move));
	// The move's y of 6, by way of LockView's insert query.
	EXPECT_EQ(fHelper.LastInsertPosition(), 6);
	QDropEvent drop(QPointF(8, 9), Qt::CopyAction | Qt::MoveAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	EXPECT_TRUE(Send(&drop));
	EXPECT_TRUE(drop.isAccepted());
	EXPECT_EQ(drop.dropAction(), Qt::MoveAction);

	// A drop ends the drag without a leave before it, and the bare names show that the lock was
	// held once in all three calls.
	EXPECT_EQ(fSink.fCalls, (std::vector<std::string>{"enter", "over", "drop"}));
	EXPECT_EQ(fSink.fContents, (std::vector<uint32_t>{0x5, 0x5, 0x5}));
	EXPECT_EQ(fSink.fPoints.back(), zPoint(8, 9));
	EXPECT_EQ(fSink.fDropPosition, 9);
	// Back at zero, so each lock taken for a call was released again.
	EXPECT_EQ(fView.fDepth, 0);
	EXPECT_FALSE(fHelper.IsInside());
}

TEST_F(DragEvents, ARefusedEnterPassesOnAndForgetsTheDrag)
{
	fSink.fAccept = false;
	QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	EXPECT_FALSE(Send(&enter));
	EXPECT_FALSE(enter.isAccepted());
	EXPECT_FALSE(fHelper.IsInside());

	// Forgotten: the same data comes back as a new drag and is rebuilt.
	const zRecord* first = fHelper.Record();
	fSink.fAccept = true;
	QDragEnterEvent again(QPoint(1, 1), Qt::CopyAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	EXPECT_TRUE(Send(&again));
	EXPECT_NE(fHelper.Record(), first);
	QDragLeaveEvent leave;
	EXPECT_FALSE(Send(&leave));
	EXPECT_EQ(fSink.fCalls, (std::vector<std::string>{"enter", "enter", "leave"}));
	// A leave event carries no position, so the sink is given the last point known, that of the
	// enter.
	EXPECT_EQ(fSink.fPoints.back(), zPoint(1, 1));
}

TEST_F(DragEvents, ARecordFromNoSourceIsNotTaken)
{
	auto data = make_data({{}, nullptr, kGoodRecordXML});
	QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
	// An event made by hand has no source widget, just as one that comes from another program, so
	// the helper must treat the record as foreign.
	ASSERT_EQ(enter.source(), nullptr);
	Send(&enter);
	// The sink is still asked about a drag that has nothing usable in it; it sees contents of 0.
	ASSERT_EQ(fSink.fContents.size(), 1u);
	EXPECT_EQ(fSink.fContents[0], 0u);
	EXPECT_EQ(eDragRecord::GetRecord(*fHelper.Record(), nullptr), nullptr);
}

TEST_F(DragEvents, AViewWithoutASinkIsLeftAlone)
{
	fView.DragSink_Unregister(&fSink);
	QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, fData.get(), Qt::LeftButton, Qt::NoModifier);
	EXPECT_FALSE(Send(&enter));
	// Without a sink the helper does not even build a record.
	EXPECT_EQ(fHelper.Record(), nullptr);
}

// An X server of the test's own with the drag probes on it, driven by
// xdotool.
class OnXvfb : public ::testing::Test {
protected:
	void SetUp() override
	{
		// With -displayfd the server picks a free display itself and writes the number to standard
		// output, so parallel runs do not collide.
		fServer.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
		// A server that dies also ends the wait; its line is then empty and the check below fails
		// at once instead of after the deadline.
		ASSERT_TRUE(
			eProcessEventsUntil([&] { return fServer.canReadLine() || fServer.state() == QProcess::NotRunning; }));
		const QString number = QString::fromUtf8(fServer.readLine().trimmed());
		ASSERT_FALSE(number.isEmpty());
		fEnvironment = QProcessEnvironment::systemEnvironment();
		fEnvironment.insert("DISPLAY", ":" + number);
		// The probes inherit the test's environment, which may name another platform, but the drag
		// has to pass through X.
		fEnvironment.insert("QT_QPA_PLATFORM", "xcb");
	}
	void TearDown() override
	{
		// Probes are ended and waited for while their display still exists; the server goes last.
		for (auto& probe : fProbes) {
			probe->kill();
			probe->waitForFinished();
		}
		fServer.terminate();
		EXPECT_TRUE(eProcessEventsUntil([&] { return fServer.state() == QProcess::NotRunning; }));
	}

	// Starts a probe and waits until its window shows.
	bool Start(const char* mode, const std::string& argument)
	{
		auto probe = std::make_unique<QProcess>();
		probe->setProcessEnvironment(fEnvironment);
		// Standard output stays free for the words the test waits for, while a probe's errors show
		// up in the test's own output.
		probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
		probe->start(zTestPath("RUK_QT_DRAG_PROBE"), {mode, QString::fromStdString(argument)});
		// Taken before the move below empties the local pointer; the process object itself stays
		// where it is.
		QProcess* started = probe.get();
		fProbes.push_back(std::move(probe));
		return eProcessEventsUntil([started] {
			return started->canReadLine() || started->state() == QProcess::NotRunning;
		}, kProbeDeadline) && started->readLine().trimmed() == "ready";
	}
	// Presses in the source at (100, 100), drags in steps to the sink at
	// (360, 110) and lets go; the pauses let each program see every step.
	// With a source that says "dragging" as its drag begins, the drag goes
	// on only once it has: a busy machine may start it late.
	bool DragAcross(QProcess* source = nullptr)
	{
		// The short move with the button held down is what lets the source begin its drag.
		const QStringList start = {"mousemove", "100", "100", "mousedown", "1", "sleep", "0.2", "mousemove", "110",
			"100", "sleep", "0.2"};
		const QStringList rest = {"mousemove", "200", "100", "sleep", "0.2", "mousemove", "350", "100", "sleep", "0.3",
			"mousemove", "360", "110", "sleep", "0.3", "mouseup", "1"};
		if (source == nullptr)
			return Xdotool(start + rest);
		// The steps run strictly in this order, and the first one to fail ends the gesture and
		// fails the test.
		return Xdotool(start) && eProcessEventsUntil([source] { return source->canReadLine(); }, kProbeDeadline) &&
			source->readLine().trimmed() == "dragging" && Xdotool(rest);
	}
	bool Xdotool(const QStringList& arguments)
	{
		QProcess tool;
		tool.setProcessEnvironment(fEnvironment);
		tool.start("xdotool", arguments);
		return eProcessEventsUntil([&] { return tool.state() == QProcess::NotRunning; }) && tool.exitCode() == 0;
	}
	// What the sink wrote, once it has; empty after the deadline.
	static std::string Dropped(const std::string& path)
	{
		QFile out(QString::fromStdString(path));
		if (!eProcessEventsUntil([&] { return out.exists(); }) || !out.open(QIODevice::ReadOnly))
			return "";
		return out.readAll().toStdString();
	}

	QProcess fServer;
	QProcessEnvironment fEnvironment;
	std::vector<std::unique_ptr<QProcess>> fProbes;
};

TEST_F(OnXvfb, AFileDraggedFromAnotherProgramArrivesAsAFile)
{
	eTestFolder folder;
	// The space in the name makes the path differ from its URL, so it has to be decoded on the
	// way.
	const std::string file = folder / "a clip.mov";
	folder.Write("a clip.mov", "");
	ASSERT_TRUE(Start("files", file));
	ASSERT_TRUE(Start("sink", folder / "dropped.txt"));
	// The front probe is the source, which was started first and reports "dragging".
	ASSERT_TRUE(DragAcross(fProbes.front().get()));
	// The web link beside it is no file, and the URL list is no text.
	EXPECT_EQ(Dropped(folder / "dropped.txt"), "content=1 file=" + file + " record= text=");
}

TEST_F(OnXvfb, ARecordDraggedInsideOneProgramArrivesWhole)
{
	eTestFolder folder;
	// One probe is both source and sink, so the record counts as coming from this process and is
	// taken: content=2.
	ASSERT_TRUE(Start("inside", folder / "dropped.txt"));
	ASSERT_TRUE(DragAcross());
	EXPECT_EQ(Dropped(folder / "dropped.txt"), "content=2 file= record=clip text=");
}

}  // namespace
