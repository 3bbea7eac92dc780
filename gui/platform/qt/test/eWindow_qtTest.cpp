#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eGlass.h"
#include "eOSData.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "ePurse.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// A glass that gives every view a tip naming it.
class TipGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool TooltipForView(eView& view, zString& text, zRect&, zPoint&) override
	{
		text = (std::string(view.Name()) + " tip").c_str();
		return true;
	}
};

class eWindow_qtFixture : public ::testing::Test {
protected:
	eWindow_qtFixture()
	{
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		zRecord element;
		fWindow = static_cast<eWindow_qt*>(fManager->NewWindow(element, zRecord(), 0));
		char pattern[] = "/tmp/ruk_qt_tests.XXXXXX";
		fFolder = mkdtemp(pattern);
	}
	~eWindow_qtFixture() override
	{
		fManager->CloseWindow(fWindow);
		fManager.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}

	ePurse fPurse;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow_qt* fWindow = nullptr;
	std::string fFolder;
};

}  // namespace

TEST_F(eWindow_qtFixture, ADocumentIsFollowedThroughRenamesButNotDeletes)
{
	const std::string first = fFolder + "/first.doc";
	const std::string second = fFolder + "/second.doc";
	std::ofstream(first) << "x";
	zString location;
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
	fWindow->SetWindowDocumentInfo(first.c_str());
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));  // unchanged

	ASSERT_EQ(std::rename(first.c_str(), second.c_str()), 0);
	ASSERT_TRUE(fWindow->GetWindowCurrentDocumentLocation(location));
	EXPECT_EQ(std::string(location.String()), second);
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));  // reported once

	ASSERT_EQ(std::remove(second.c_str()), 0);
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
	fWindow->SetWindowDocumentInfo((fFolder + "/absent.doc").c_str());
	EXPECT_FALSE(fWindow->GetWindowCurrentDocumentLocation(location));
}

TEST_F(eWindow_qtFixture, AGlassGivesTheToolTipAndTheModifiedMarkIsQts)
{
	auto* ok = new eView(fPurse);
	ok->SetName("ok");
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(ok);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	fWindow->EmbedGlass(new TipGlass(fPurse));
	fWindow->LockWrite();
	fWindow->RootView()->ChildView(0)->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->Layout(zRect(0, 0, 99, 49));
	fWindow->RootView()->SetVisibility(true);
	fWindow->UnlockWrite();
	fWindow->Show(true);

	QWidget* widget = fWindow->Widget();
	QHelpEvent help(QEvent::ToolTip, QPoint(30, 20), widget->mapToGlobal(QPoint(30, 20)));
	QCoreApplication::sendEvent(widget, &help);
	QTextDocument tip;
	tip.setHtml(QToolTip::text());
	EXPECT_EQ(tip.toPlainText(), QString("ok tip"));

	// The title the window system is given carries the mark while the
	// window is modified; a "[*]" of the title's own text stays as it is.
	QWindow* shown = widget->windowHandle();
	ASSERT_NE(shown, nullptr);
	fWindow->SetWindowTitle(zString("Report"));
	EXPECT_EQ(shown->title(), QString("Report"));
	fWindow->SetAsDirty(true);
	EXPECT_TRUE(widget->isWindowModified());
	EXPECT_EQ(shown->title(), QString("Report*"));
	fWindow->SetWindowTitle(zString("Notes [*] 2"));
	EXPECT_EQ(shown->title(), QString("Notes [*] 2*"));
	fWindow->SetAsDirty(false);
	EXPECT_FALSE(widget->isWindowModified());
	EXPECT_EQ(shown->title(), QString("Notes [*] 2"));
	zString title;
	fWindow->WindowTitle(&title);
	EXPECT_STREQ(title.String(), "Notes [*] 2");
}

namespace {

// A glass that keeps only the window's position in the preferences.
class PositionGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool WindowPositionIsPointInPrefs() const override { return true; }
};

zRecord frame_record(const zRect& frame)
{
	zRecord info;
	info.SetRect(kRukFrame, frame);
	return info;
}

}  // namespace

TEST_F(eWindow_qtFixture, WindowInformationSavesAndRestoresTheContentFrame)
{
	zRecord root;
	root.SetInt32(kRukMinWidth, 120);
	root.SetInt32(kRukMinHeight, 90);
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(fPurse, root));
	fWindow->InstallSash(sash);

	fWindow->SetWindowInformation(frame_record(zRect(40, 50, 339, 249)));
	EXPECT_EQ(fWindow->ContentRect(), zRect(40, 50, 339, 249));
	zRecord saved;
	fWindow->GetWindowInformation(saved);
	EXPECT_EQ(saved.AsRect(kRukFrame, zRect()), zRect(40, 50, 339, 249));

	// Below the minimum the frame grows to it; without a frame nothing moves.
	fWindow->SetWindowInformation(frame_record(zRect(10, 20, 59, 39)));
	EXPECT_EQ(fWindow->ContentRect(), zRect(10, 20, 129, 109));
	fWindow->SetWindowInformation(zRecord());
	EXPECT_EQ(fWindow->ContentRect(), zRect(10, 20, 129, 109));
}

TEST_F(eWindow_qtFixture, AGlassKeepingThePositionRestoresOnlyThePosition)
{
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(fPurse));
	fWindow->InstallSash(sash);
	fWindow->EmbedGlass(new PositionGlass(fPurse));
	const zRect description = fWindow->Frame();

	fWindow->SetWindowInformation(frame_record(zRect(70, 80, 569, 479)));
	const zRect content = fWindow->ContentRect();
	EXPECT_EQ(content.left, 70);
	EXPECT_EQ(content.top, 80);
	EXPECT_EQ(content.Width(), description.Width());
	EXPECT_EQ(content.Height(), description.Height());
	zRecord saved;
	fWindow->GetWindowInformation(saved);
	EXPECT_EQ(saved.AsRect(kRukFrame, zRect()), zRect(70, 80, 569, 479));  // the size restored, kept
}

TEST_F(eWindow_qtFixture, ZoomMaximisesAndPutsBack)
{
	fWindow->Show(true);
	EXPECT_TRUE(fWindow->HandleCommand("cmd_window_zoom"));
	EXPECT_TRUE(fWindow->Widget()->isMaximized());
	EXPECT_TRUE(fWindow->HandleCommand("cmd_window_zoom"));
	EXPECT_FALSE(fWindow->Widget()->isMaximized());
	EXPECT_FALSE(fWindow->HandleCommand("cmd_not_here"));
}

TEST(eWindow_qt, PinsBelowTheAvailableTopOfItsOwnScreen)
{
	// Two screens side by side; the right one has a 40-pixel top panel.
	const QList<QRect> screens = {QRect(0, 24, 1024, 744), QRect(1024, 40, 1280, 984)};
	const struct {
		const char* name;
		QRect frame;
		QRect pinned;
	} kCases[] = {
		{"below the left panel", QRect(100, 30, 300, 200), QRect(100, 30, 300, 200)},
		{"into the left panel", QRect(100, 10, 300, 200), QRect(100, 24, 300, 200)},
		{"into the right panel", QRect(1200, 30, 300, 200), QRect(1200, 40, 300, 200)},
		{"above both, mostly on the right", QRect(1000, -50, 300, 200), QRect(1000, 40, 300, 200)},
		{"on no screen", QRect(5000, -50, 300, 200), QRect(5000, -50, 300, 200)},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(eWindow_qt::PinBelowAvailableTop(c.frame, screens), c.pinned);
	}
}

TEST_F(eWindow_qtFixture, WordZeroIsTheTopLevelAndNativeChildrenEmbedInWordOne)
{
	auto* button = new eTestButton(fPurse, zRecord());
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(button);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	fWindow->Show(true);

	eOSData data;
	fWindow->OSData(&data);
	// Word 0 is the top level (what a panel asks whether it is modal),
	// word 1 the content below the window's bars, the parent of native
	// children and the origin of window coordinates.
	auto* top = reinterpret_cast<QWidget*>(data.words[0]);
	auto* content = reinterpret_cast<QWidget*>(data.words[1]);
	ASSERT_NE(content, nullptr);
	EXPECT_EQ(top, fWindow->Widget());
	EXPECT_TRUE(top->isWindow());
	EXPECT_EQ(content, fWindow->Content());
	EXPECT_EQ(content->window(), top);
	QWidget* control = button->Control().GetMacControl();
	ASSERT_NE(control, nullptr);
	EXPECT_EQ(control->parentWidget(), content);
	EXPECT_EQ(control->window(), top);
}

namespace {

// Runs a program to its end on the display, waiting at most the time
// given; its standard output, or nothing when it failed or ran longer.
std::optional<std::string> run_tool(const QProcessEnvironment& environment, const char* program, const QStringList& args,
	std::chrono::milliseconds deadline)
{
	QProcess tool;
	tool.setProcessEnvironment(environment);
	tool.start(program, args);
	if (!eProcessEventsUntil([&] { return tool.state() == QProcess::NotRunning; }, deadline) || tool.exitCode() != 0)
		return std::nullopt;
	return tool.readAllStandardOutput().toStdString();
}

// The value after "key" up to the end of its line.
std::string field(const std::string& text, const std::string& key)
{
	const size_t at = text.find(key);
	if (at == std::string::npos)
		return "";
	const size_t start = at + key.size();
	return QString::fromStdString(text.substr(start, text.find('\n', start) - start)).trimmed().toStdString();
}

// How a helper process ended, for a failure message.
std::string ending_of(QProcess& process)
{
	return "exit code " + std::to_string(process.exitCode()) + ", " + process.errorString().toStdString() + ": "
		+ process.readAllStandardError().toStdString();
}

// An X server of its own with a window manager, and a window probe on it.
// On a loaded machine each step may take tens of seconds, so the steps of
// one test share a single deadline, well inside CTest's limit: a step that
// runs out of it, or a helper that dies, fails the test naming that step
// instead of leaving it to the CTest timeout.
class eWindowProbeOnX11 : public ::testing::Test {
protected:
	static constexpr auto kWholeTest = std::chrono::minutes(4);

	void SetUp() override
	{
		fDeadline.setRemainingTime(kWholeTest);
		// -noreset: a server that resets each time its last client leaves
		// now and then refuses a client connecting meanwhile. The xprop
		// polls below come and go while openbox connects, and openbox
		// refused that way ends at once.
		fServer.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "800x600x24"});
		ASSERT_TRUE(Wait([&] { return fServer.canReadLine() || fServer.state() == QProcess::NotRunning; }))
			<< "Xvfb gave no display number in " << Elapsed() << " s";
		const QString display = ":" + QString::fromUtf8(fServer.readLine().trimmed());
		ASSERT_NE(display, ":") << "Xvfb ended before it gave a display number (" << ending_of(fServer) << ")";
		fEnvironment = QProcessEnvironment::systemEnvironment();
		fEnvironment.insert("DISPLAY", display);
		fEnvironment.insert("QT_QPA_PLATFORM", "xcb");
		fManager.setProcessEnvironment(fEnvironment);
		fManager.start("openbox", {});
		// The manager publishes its client list last, once it manages the
		// windows already there and hears of new ones; a window mapped
		// before that is framed later without being moved, and Qt never
		// learns of its frame. xprop succeeds whether or not the property
		// is there, so its answer is read.
		bool listed = false;
		ASSERT_TRUE(Wait([&] {
			if (fManager.state() == QProcess::NotRunning)
				return true;
			const auto list = run_tool(fEnvironment, "xprop", {"-root", "_NET_CLIENT_LIST"}, Remaining());
			listed = list.has_value() && list->find("_NET_CLIENT_LIST(WINDOW)") != std::string::npos;
			return listed;
		})) << "openbox published no client list on " << display.toStdString() << " in " << Elapsed() << " s";
		ASSERT_TRUE(listed) << "openbox ended before it published its client list (" << ending_of(fManager) << ")";
		char pattern[] = "/tmp/ruk_qt_tests.XXXXXX";
		fFolder = mkdtemp(pattern);
	}
	void TearDown() override
	{
		fProbe.kill();
		fProbe.waitForFinished();
		fManager.kill();
		fManager.waitForFinished();
		fServer.terminate();
		EXPECT_TRUE(eProcessEventsUntil([&] { return fServer.state() == QProcess::NotRunning; }))
			<< "Xvfb outlived its SIGTERM";
		std::error_code ignored;
		std::filesystem::remove_all(fFolder, ignored);
	}
	// Runs the events until the condition holds; false once the test's
	// deadline has passed.
	bool Wait(const std::function<bool()>& condition) { return eProcessEventsUntil(condition, Remaining()); }
	std::chrono::milliseconds Remaining() const
	{
		return std::chrono::milliseconds(std::max<qint64>(0, fDeadline.remainingTime()));
	}
	int64_t Elapsed() const
	{
		return std::chrono::duration_cast<std::chrono::seconds>(kWholeTest - Remaining()).count();
	}
	// Starts the probe in a mode; the words of the line it prints once its
	// windows are framed. None, with a failure saying why, when it ended
	// without the line (its own message is then above) or the deadline
	// passed.
	QStringList Probe(const char* mode)
	{
		fProbe.setProcessEnvironment(fEnvironment);
		fProbe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
		fProbe.start(zTestPath("RUK_QT_WINDOW_PROBE"), {QString::fromStdString(fFolder + "/trace.txt"), mode});
		if (!Wait([&] { return fProbe.canReadLine() || fProbe.state() == QProcess::NotRunning; })) {
			ADD_FAILURE() << "the window probe (" << mode << ") printed nothing in " << Elapsed() << " s";
			return {};
		}
		if (!fProbe.canReadLine()) {
			ADD_FAILURE() << "the window probe (" << mode << ") ended without its line, exit code "
						  << fProbe.exitCode();
			return {};
		}
		return QString::fromUtf8(fProbe.readLine()).trimmed().split(' ', Qt::SkipEmptyParts);
	}
	// The window manager's frame around a client window, as X sees it.
	std::optional<QRect> Frame(const QString& client)
	{
		const auto tree = run_tool(fEnvironment, "xwininfo", {"-tree", "-id", client}, Remaining());
		if (!tree.has_value())
			return std::nullopt;
		const std::string parentLine = field(*tree, "Parent window id:");  // "0x200261 (has no name)"
		const std::string parent = parentLine.substr(0, parentLine.find(' '));
		const auto frame = run_tool(fEnvironment, "xdotool", {"getwindowgeometry", "--shell", QString::fromStdString(parent)},
			Remaining());
		if (!frame.has_value())
			return std::nullopt;
		const auto number = [&frame](const char* key) { return std::stoi(field(*frame, key)); };
		return QRect(number("X="), number("Y="), number("WIDTH="), number("HEIGHT="));
	}

	QDeadlineTimer fDeadline;
	QProcess fServer;
	QProcess fManager;
	QProcess fProbe;
	QProcessEnvironment fEnvironment;
	std::string fFolder;
};

// The centre of a rectangle, exact to the half pixel.
QPointF centre(const QRect& r)
{
	return QPointF(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0);
}

}  // namespace

// Under a window manager the frame Qt reports is the manager's frame
// window, and the content is the client window, as X itself sees them.
TEST_F(eWindowProbeOnX11, TheFrameAndContentAgreeWithTheWindowManagers)
{
	const QStringList ready = Probe("frame");
	ASSERT_EQ(ready.size(), 10);
	ASSERT_EQ(ready[0], "ready");
	const QString id = ready[1];
	const std::optional<QRect> frame = Frame(id);
	ASSERT_TRUE(frame.has_value()) << "xwininfo and xdotool gave no frame of " << id.toStdString();
	EXPECT_EQ(*frame, QRect(ready[2].toInt(), ready[3].toInt(), ready[4].toInt(), ready[5].toInt()));
	const auto client = run_tool(fEnvironment, "xwininfo", {"-id", id}, Remaining());
	ASSERT_TRUE(client.has_value()) << "xwininfo gave no geometry of " << id.toStdString();
	EXPECT_EQ(field(*client, "Absolute upper-left X:"), "100");
	EXPECT_EQ(field(*client, "Absolute upper-left Y:"), "120");
	EXPECT_EQ(field(*client, "Width:"), "300");
	EXPECT_EQ(field(*client, "Height:"), "200");
	EXPECT_EQ((ready.mid(6, 4).join(' ')).toStdString(), "100 120 300 200");
}

// A window placed on its parent has its frame centred on the parent's, one
// placed otherwise is centred on the screen (the manager keeps no panel),
// and the first view that takes the focus by the keyboard has it (the
// label before it does not).
TEST_F(eWindowProbeOnX11, AWindowCentresOnItsParentOrTheScreenAndFocusesItsFirstControl)
{
	const QStringList placed = Probe("place");
	ASSERT_EQ(placed.size(), 5);
	ASSERT_EQ(placed[0], "placed");
	const std::optional<QRect> parent = Frame(placed[1]);
	const std::optional<QRect> child = Frame(placed[2]);
	const std::optional<QRect> alone = Frame(placed[3]);
	ASSERT_TRUE(parent.has_value() && child.has_value() && alone.has_value())
		<< "xwininfo and xdotool gave no frame of one of " << placed.mid(1, 3).join(' ').toStdString();
	EXPECT_LT(child->width(), parent->width());
	const QPointF offCentre = centre(*child) - centre(*parent);
	EXPECT_LE(std::abs(offCentre.x()), 1.0) << offCentre.x();
	EXPECT_LE(std::abs(offCentre.y()), 1.0) << offCentre.y();
	const QPointF offScreen = centre(*alone) - QPointF(400, 300);
	EXPECT_LE(std::abs(offScreen.x()), 1.0) << offScreen.x();
	EXPECT_LE(std::abs(offScreen.y()), 1.0) << offScreen.y();
	EXPECT_EQ(placed[4], "first");
}

namespace {

// The lines of the file that begin with the prefix.
std::vector<std::string> lines_of(const std::string& path, const std::string& prefix)
{
	std::vector<std::string> found;
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);)
		if (line.rfind(prefix, 0) == 0)
			found.push_back(line);
	return found;
}

std::string frame_line(const char* kind, const char* name, const QRect& r)
{
	return std::string(kind) + "\t" + name + "\t" + std::to_string(r.left()) + "\t" + std::to_string(r.top()) + "\t"
		+ std::to_string(r.width()) + "\t" + std::to_string(r.height());
}

}  // namespace

// With RUK_LAYOUT_DIR set, a window writes its named views' screen frames
// (and their titles, on one line) when it shows and again when it is laid
// out at another size; without it nothing is written.
TEST_F(eWindow_qtFixture, TheLayoutHookWritesTheViewsScreenFrames)
{
	auto* ok = new eView(fPurse);
	ok->SetName("ok");
	ok->SetCString(kTovarTitle, "Port 7070 is taken.\nQuit\tthat program.");
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(ok);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	const std::string path = fFolder + "/window-" + std::to_string(fWindow->WindowID()) + ".txt";

	for (bool wanted : { false, true }) {
		SCOPED_TRACE(wanted);
		if (wanted) {
			ASSERT_EQ(setenv("RUK_LAYOUT_DIR", fFolder.c_str(), 1), 0);
		}
		fWindow->Widget()->resize(wanted ? 160 : 150, 90);
		fWindow->Show(true);
		ASSERT_TRUE(eProcessEventsUntil([&] { return fWindow->RootView()->Width() == (wanted ? 160 : 150); }));
		EXPECT_EQ(std::filesystem::exists(path), wanted);
		fWindow->Show(false);
	}
	fWindow->Show(true);
	QWidget* content = fWindow->Content();
	const QRect shown(content->mapToGlobal(QPoint(0, 0)), content->size());
	EXPECT_EQ(lines_of(path, "view\tok\t"), std::vector<std::string>{ frame_line("view", "ok", shown) });
	EXPECT_EQ(lines_of(path, "title\tok\t"),
		std::vector<std::string>{ "title\tok\tPort 7070 is taken. Quit that program." });

	fWindow->Widget()->resize(200, 120);
	ASSERT_TRUE(eProcessEventsUntil([&] { return content->width() == 200; }));
	const QRect resized(content->mapToGlobal(QPoint(0, 0)), content->size());
	EXPECT_TRUE(eProcessEventsUntil([&] {
		return lines_of(path, "view\tok\t") == std::vector<std::string>{ frame_line("view", "ok", resized) };
	})) << lines_of(path, "view\tok\t").front();
	EXPECT_EQ(lines_of(path, "window\t").size(), 1u);
	EXPECT_FALSE(std::filesystem::exists(path + ".part"));
	unsetenv("RUK_LAYOUT_DIR");
}
