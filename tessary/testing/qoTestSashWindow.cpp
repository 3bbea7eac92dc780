/*
 * Loads texts into the language tables and runs one sash on a test window. Open builds the view
 * tree, gives it to a new sash and connects the sash to the handler and the window; Embed, Pump
 * and Show all rely on that having succeeded. Notes are delivered only when the test pumps.
 */
#include "qoTestSashWindow.h"

#include <gtest/gtest.h>

#include <QWindow>
#include <string>

#include "eCommon_qt.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "zRecord.h"
#include "zXML.h"

void qoLoadTexts(const char* folder, const char* file)
{
	const std::string path = std::string(folder) + "/" + file;
	zRecord texts;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts, path.c_str()), 0) << path;
	// The tables take the first child of the parsed record, not the record itself.
	ePatois::Default()->Load(*texts.Child(0));
}

void qoLoadDialogButtons()
{
	zRecord buttons;
	const std::string text =
		"<patois><language id=\"en\"><dialog_ok s=\"OK\"/><dialog_cancel s=\"Cancel\"/></language></patois>";
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &buttons, text.c_str(), int32_t(text.size())), 0);
	ePatois::Default()->Load(*buttons.Child(0));
}

QWidget* qoWidgetOf(eSash* sash, const char* name)
{
	auto* view = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(name));
	return view != nullptr ? view->Control().GetMacControl() : nullptr;
}

qoTestSashWindow::~qoTestSashWindow()
{
	// Open was not called or failed before it made the sash.
	if (fSash == nullptr)
		return;
	fSash->DetachFromWindow();
	// The observer ID is read from the sash, so this has to come before the delete.
	fHandler.RemoveObserver(fSash->ObserverID());
	delete fSash;
}

void qoTestSashWindow::Open(ePurse& purse, ePhoenix& phoenix, const char* gui)
{
	const std::string path = std::string("/app/gui/*[@name='") + gui + "']";
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUI(purse, zString(path.c_str()), &tree), 0) << path;
	fSashID = fSashes.AddSash();
	fSash = eSash::Factory(purse, &fSashes, fSashID, zRecord());
	fSash->CreateHierarchy(tree);
	fHandler.AddObserver(fSash);
	fSash->AttachToWindow(&fWindow);
}

zRecord qoTestSashWindow::SashRow()
{
	fSashes.Table().LockRead();
	const zRecord* row = fSashes.Table().GetRecord(fSashID);
	zRecord copy = row != nullptr ? zRecord(*row) : zRecord();
	fSashes.Table().UnlockRead();
	return copy;
}

void qoTestSashWindow::Embed(eGlass* glass)
{
	fSash->EmbedGlass(glass);
	Pump();
}

void qoTestSashWindow::Pump()
{
	// Notes posted while another is being served are delivered in the same loop, so notes that
	// keep posting new ones would hold it here.
	while (fHandler.ObserveOneMessage() == 0) {
	}
}

void qoTestSashWindow::Show(int32_t width, int32_t height)
{
	fSash->LockWrite();
	fSash->RootView()->SetVisibility(true);
	fSash->RootView()->compute_min_max();
	// The rectangle's right and bottom edges are inclusive: 640 x 480 becomes 0, 0, 639, 479.
	fSash->RootView()->SetFrame(zRect(0, 0, width - 1, height - 1));
	fSash->UnlockWrite();
	QWidget* widget = fWindow.Widget();
	widget->move(0, 0);
	widget->resize(width, height);
	widget->show();
	// The widget may have no native window handle yet, so that is tested before asking for
	// exposure.
	ASSERT_TRUE(eProcessEventsUntil(
		[widget] { return widget->windowHandle() != nullptr && widget->windowHandle()->isExposed(); }));
}
