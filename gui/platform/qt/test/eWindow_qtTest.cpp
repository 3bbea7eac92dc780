#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "eGlass.h"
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
