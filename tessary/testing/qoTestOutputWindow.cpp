/*
 * Sets up painters, view kinds and a session in the constructor; Open then loads the descriptions,
 * builds the sash, embeds the glass over the session and shows it.
 */
#include "qoTestOutputWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "bTestFakes.h"
#include "ewGridList.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "qoActions.h"
#include "qoOutputWindowGlass.h"

qoTestOutputWindow::qoTestOutputWindow()
	: fSession({new bFakeMold("file"), new bFakeMold("capture"), new bFakeMold("veil"), new bFakeMold("transition"),
		  new bFakeMold("filter"), new bFakeMold("border")})
{
	fPainters.RegisterFrameworkPainters();
	// The purse keeps a plain pointer; fPainters is declared before fPurse and so outlives it.
	fPurse.drawCells = &fPainters;
	fPhoenix.RegisterBuiltInViews();
	for (const auto& [tag, make] : {std::pair{"eStaticText", &ewStaticText::Make}, {"eButton", &ewButton::Make},
			 {"ePopup", &ewPopup::Make}, {"eTextField", &ewTextField::Make}, {"eGridList", &ewGridList::Make}})
		fPhoenix.RegisterView(tag, make);
}

void qoTestOutputWindow::Open(const char* resources, bool addOutput, int32_t width, int32_t height)
{
	const std::string descriptions = std::string(resources) + "/export_gui.xml";
	ASSERT_EQ(fPhoenix.Load(zString(descriptions.c_str()), "pro"), 0) << descriptions;
	// A fatal failure only leaves the function it happens in; the wrapper makes this one return
	// too, before a null sash is used.
	ASSERT_NO_FATAL_FAILURE(fWindow.Open(fPurse, fPhoenix, "output_gui"));
	fGlass = new qoOutputWindowGlass(fOwner, fSession.fSession.get(), qoActions::kJobBroadcast, addOutput,
		qoOutputWindowSettings());
	fWindow.Embed(fGlass);
	ASSERT_NO_FATAL_FAILURE(fWindow.Show(width, height));
}
