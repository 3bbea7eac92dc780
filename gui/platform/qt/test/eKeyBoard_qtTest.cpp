/*
 * Checks the translation of Qt keys and modifiers into the framework's numbers, then follows a key
 * press through a real window. There a keymap entry turns the key into a command string, which
 * ends up at a glass embedded in the window. The second test assembles purse, manager, window,
 * sash and glass by hand, sets the keymap before any key is sent, and closes the window before the
 * manager goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "eGlass.h"
#include "eKeyBoard_qt.h"
#include "eOSMenuBar.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindowManager_fake.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zObserverHandler.h"
#include "zRecord.h"

TEST(eKeyBoard_qt, KeysAndModifiers)
{
	// Shift does not change the key: Key_A with shift is still 'a', and the shift shows as bit 2.
	// Bits add up, so Meta (1) with Alt (8) gives 9. F10 gives 0 where F9 gives 201.
	const struct {
		int qtKey;
		Qt::KeyboardModifiers modifiers;
		int32_t key;
		int32_t bits;
	} kCases[] = {
		{Qt::Key_F1, Qt::NoModifier, 193, 0},
		{Qt::Key_F9, Qt::NoModifier, 201, 0},
		{Qt::Key_F10, Qt::NoModifier, 0, 0},
		{Qt::Key_Left, Qt::NoModifier, 28, 0},
		{Qt::Key_Right, Qt::NoModifier, 29, 0},
		{Qt::Key_Up, Qt::NoModifier, 30, 0},
		{Qt::Key_Down, Qt::NoModifier, 31, 0},
		{Qt::Key_Enter, Qt::KeypadModifier, 3, 0},
		{Qt::Key_Return, Qt::NoModifier, 13, 0},
		{Qt::Key_Escape, Qt::NoModifier, 27, 0},
		{Qt::Key_Backspace, Qt::NoModifier, 8, 0},
		{Qt::Key_Q, Qt::ControlModifier, 'q', 4},
		{Qt::Key_A, Qt::ShiftModifier, 'a', 2},
		{Qt::Key_4, Qt::AltModifier, '4', 8},
		{Qt::Key_W, Qt::MetaModifier | Qt::AltModifier, 'w', 9},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.qtKey);
		EXPECT_EQ(eKeyBoard_qt::KeyForQtKey(c.qtKey), c.key);
		EXPECT_EQ(eKeyBoard_qt::Convert_QtToRuk(c.modifiers), c.bits);
	}
}

namespace {

// A glass that keeps the commands it is asked.
class CommandGlass : public eGlass {
public:
	using eGlass::eGlass;
	void InstallHandlers() override {}
	bool HandleCommand(const char* command) override
	{
		// Stored as a std::string, so the log does not depend on how long the caller's pointer
		// lives.
		fCommands.push_back(command);
		return true;
	}
	std::vector<std::string> fCommands;
};

}  // namespace

TEST(eKeyBoard_qt, AKeyInAWindowRunsItsKeymapCommandAndStillReachesTheWidget)
{
	eOSMenuBar::SetMaker(eOSMenuBar_fake::Make);
	ePurse purse;
	auto manager = std::make_unique<eWindowManager_qt>(nullptr, purse);
	zRecord element;
	auto* window = static_cast<eWindow_qt*>(manager->NewWindow(element, zRecord(), 0));
	eSash* sash = eSash::Factory(purse, manager->SashData(), manager->SashData()->AddSash(), zRecord());
	sash->CreateHierarchy(new eView(purse));
	manager->MainEventLoop_ObserverHandler()->AddObserver(sash);
	window->InstallSash(sash);
	auto* glass = new CommandGlass(purse);
	window->EmbedGlass(glass);
	zRecord keymap;
	auto* entry = new zRecord();
	// The capital Q does not ask for shift: of the three clicks below, plain Control+Q runs the
	// command, while Q alone and Control+Shift+Q do not.
	entry->SetCString("linux", "a-Q");
	entry->SetCString(kRukCommand, "cmd_q");
	keymap.AddChild(entry);
	window->Keymap_Set(keymap);
	window->Show(true);

	QTest::keyClick(window->Widget(), Qt::Key_Q, Qt::ControlModifier);
	QTest::keyClick(window->Widget(), Qt::Key_Q, Qt::NoModifier);
	QTest::keyClick(window->Widget(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
	QCoreApplication::processEvents();
	EXPECT_EQ(glass->fCommands, std::vector<std::string>({"cmd_q"}));

	manager->CloseWindow(window);
	manager.reset();
	// The maker is shared by the whole process, so the fake one must not stay for later tests.
	eOSMenuBar::SetMaker(nullptr);
	// No event loop runs after this, so objects waiting on deleteLater are freed by sending their
	// events here.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
