#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QToolTip>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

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
	EXPECT_EQ(QToolTip::text(), QString("ok tip"));

	fWindow->SetWindowTitle(zString("Report"));
	fWindow->SetAsDirty(true);
	EXPECT_TRUE(widget->isWindowModified());
	EXPECT_EQ(widget->windowTitle(), QString("Report"));
	fWindow->SetAsDirty(false);
	EXPECT_FALSE(widget->isWindowModified());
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

TEST_F(eWindow_qtFixture, NativeChildrenEmbedInTheWidgetOfWordOne)
{
	auto* button = new eTestButton(fPurse, zRecord());
	eSash* sash = eSash::Factory(fPurse, fManager->SashData(), fManager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(button);
	fManager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	fWindow->InstallSash(sash);
	fWindow->Show(true);

	eOSData data;
	fWindow->OSData(&data);
	// Word 0, the origin of window coordinates, and word 1, the parent of
	// native children, are both the content below the window's bars.
	auto* origin = reinterpret_cast<QWidget*>(data.words[0]);
	auto* content = reinterpret_cast<QWidget*>(data.words[1]);
	ASSERT_NE(content, nullptr);
	EXPECT_EQ(origin, content);
	QWidget* top = content->window();
	EXPECT_NE(top, content);
	QWidget* control = button->Control().GetMacControl();
	ASSERT_NE(control, nullptr);
	EXPECT_EQ(control->parentWidget(), content);
	EXPECT_EQ(control->window(), top);
}

namespace {

// Runs a program to its end on the display; its standard output, or
// nothing when it failed or outlived the test deadline.
std::optional<std::string> run_tool(const QProcessEnvironment& environment, const char* program, const QStringList& args)
{
	QProcess tool;
	tool.setProcessEnvironment(environment);
	tool.start(program, args);
	if (!eProcessEventsUntil([&] { return tool.state() == QProcess::NotRunning; }) || tool.exitCode() != 0)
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

}  // namespace

// Under a window manager the frame Qt reports is the manager's frame
// window, and the content is the client window, as X itself sees them.
TEST(eWindow_qtOnX11, TheFrameAndContentAgreeWithTheWindowManagers)
{
	QProcess server;
	server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
	ASSERT_TRUE(eProcessEventsUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }));
	const QString display = ":" + QString::fromUtf8(server.readLine().trimmed());
	QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
	environment.insert("DISPLAY", display);
	environment.insert("QT_QPA_PLATFORM", "xcb");
	QProcess manager;
	manager.setProcessEnvironment(environment);
	manager.start("openbox", {});
	ASSERT_TRUE(eProcessEventsUntil(
		[&] { return run_tool(environment, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).has_value(); }));

	char pattern[] = "/tmp/ruk_qt_tests.XXXXXX";
	const std::string folder = mkdtemp(pattern);
	QProcess probe;
	probe.setProcessEnvironment(environment);
	probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	probe.start(RUK_QT_WINDOW_PROBE, {QString::fromStdString(folder + "/trace.txt")});
	ASSERT_TRUE(eProcessEventsUntil([&] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }));
	const QStringList ready = QString::fromUtf8(probe.readLine()).split(' ', Qt::SkipEmptyParts);
	ASSERT_EQ(ready.size(), 10);
	ASSERT_EQ(ready[0], "ready");
	const QString id = ready[1];
	const auto number = [&ready](int i) { return ready[i].trimmed().toStdString(); };

	const auto tree = run_tool(environment, "xwininfo", {"-tree", "-id", id});
	ASSERT_TRUE(tree.has_value());
	const std::string parentLine = field(*tree, "Parent window id:");  // "0x200261 (has no name)"
	const std::string parent = parentLine.substr(0, parentLine.find(' '));
	const auto frame = run_tool(environment, "xdotool", {"getwindowgeometry", "--shell", QString::fromStdString(parent)});
	ASSERT_TRUE(frame.has_value());
	EXPECT_EQ(field(*frame, "X="), number(2));
	EXPECT_EQ(field(*frame, "Y="), number(3));
	EXPECT_EQ(field(*frame, "WIDTH="), number(4));
	EXPECT_EQ(field(*frame, "HEIGHT="), number(5));
	const auto client = run_tool(environment, "xwininfo", {"-id", id});
	ASSERT_TRUE(client.has_value());
	EXPECT_EQ(field(*client, "Absolute upper-left X:"), "100");
	EXPECT_EQ(field(*client, "Absolute upper-left Y:"), "120");
	EXPECT_EQ(field(*client, "Width:"), "300");
	EXPECT_EQ(field(*client, "Height:"), "200");
	EXPECT_EQ(number(6) + " " + number(7) + " " + number(8) + " " + number(9), "100 120 300 200");

	probe.kill();
	probe.waitForFinished();
	manager.kill();
	manager.waitForFinished();
	server.terminate();
	EXPECT_TRUE(eProcessEventsUntil([&] { return server.state() == QProcess::NotRunning; }));
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
}
