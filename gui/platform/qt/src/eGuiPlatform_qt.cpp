/*
 * Hooks the Qt windows, menu bar, keyboard, dialogs and file types into the framework, and owns
 * the QApplication when none existed before.
 */
#include "eGuiPlatform_qt.h"

#include <QApplication>
#include <memory>

#include "eDialog_qt.h"
#include "eFileType.h"
#include "eFileType_qt.h"
#include "eGuiPlatform.h"
#include "eKeyBoard.h"
#include "eKeyBoard_qt.h"
#include "eOSMenuBar_qt.h"
#include "eWindowManager_qt.h"

namespace {

std::unique_ptr<QApplication> gApplication;  // main thread

int32_t initialize(int& argc, char** argv)
{
	// QApplication keeps the reference to argc, so argc and argv must live as long as it does.
	if (QCoreApplication::instance() == nullptr)
		gApplication = std::make_unique<QApplication>(argc, argv);
	// An existing application without widget support gives -1.
	return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr ? 0 : -1;
}

eWindowManager* make_window_manager(eApp* app, ePurse& purse)
{
	return new eWindowManager_qt(app, purse);
}

const eGuiPlatform::Layer kLayer = {initialize, make_window_manager};

}  // namespace

void eGuiPlatform_qt::Install()
{
	eGuiPlatform::SetLayer(&kLayer);
	eOSMenuBar::SetMaker(eOSMenuBar_qt::Make);
	eKeyBoard::SetPlatform(eKeyBoard_qt::ReadState, eKeyBoard_qt::ApplicationActive);
	eDialog_qt::Install();
	eFileType_qt::Install();
}

void eGuiPlatform_qt::Shutdown()
{
	// The hooks go while the application still exists. An application made elsewhere is left
	// alone, as gApplication is then null.
	eDialog_qt::Uninstall();
	eFileType::SetJudge(nullptr);
	eOSMenuBar::SetMaker(nullptr);
	eKeyBoard::SetPlatform(nullptr, nullptr);
	gApplication.reset();
}
