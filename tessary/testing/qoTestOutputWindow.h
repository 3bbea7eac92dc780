#pragma once
#include <cstdint>

#include "eGridDrawCell.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "qoTestSashWindow.h"
#include "qoTestSession.h"

class qoOutputWindowGlass;

// The application's output window on a window of the test's own, over a
// document session of the document library's six fake molds, with the
// framework's cell painters, the widget kinds of the window's description
// and the application as the window's owner. A test that wants more kinds
// registers them on fPhoenix before Open.
class qoTestOutputWindow {
public:
	qoTestOutputWindow();

	// Loads "export_gui.xml" of the resources folder and opens the window
	// for a broadcast's outputs, adding one at once when addOutput says so;
	// shows it at width x height pixels once the glass's notes are served.
	// What fails on the way fails the test.
	void Open(const char* resources, bool addOutput, int32_t width, int32_t height);

	eSash* Sash() const { return fWindow.Sash(); }
	void Pump() { fWindow.Pump(); }

	eGridDrawCellManager fPainters;
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoTestOwner fOwner{fPurse, fPhoenix};
	qoTestSession fSession;
	qoTestSashWindow fWindow{"output window"};
	qoOutputWindowGlass* fGlass = nullptr;  // the sash's, from Open on
};
