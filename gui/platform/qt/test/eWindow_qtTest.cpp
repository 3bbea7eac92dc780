#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "eGlass.h"
#include "eOSData.h"
#include "eQtTestKit.h"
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
	auto* top = reinterpret_cast<QWidget*>(data.words[0]);
	auto* content = reinterpret_cast<QWidget*>(data.words[1]);
	ASSERT_NE(top, nullptr);
	ASSERT_NE(content, nullptr);
	EXPECT_TRUE(top->isWindow());
	EXPECT_EQ(content->window(), top);
	QWidget* control = button->Control().GetMacControl();
	ASSERT_NE(control, nullptr);
	EXPECT_EQ(control->parentWidget(), content);
	EXPECT_EQ(control->window(), top);
}
