#pragma once

#include "ePhoenix.h"
#include "ePurse.h"
#include "qoTestSashWindow.h"

// The application's encoder details window for one preset, on a window of
// the test's own, with the widget kinds of the window's description and
// the application as the window's owner. The test registers the kinds of
// its pages on fPhoenix before Open, and shows the window when it is done
// with the sash.
class qoTestEncoderDetailsWindow {
public:
	qoTestEncoderDetailsWindow();

	// Loads "export_gui.xml" of the resources folder and opens the window
	// on the preset of that name; what fails on the way fails the test.
	void Open(const char* resources, const char* preset);

	ePurse fPurse;
	ePhoenix fPhoenix;
	qoTestOwner fOwner{fPurse, fPhoenix};
	qoTestSashWindow fWindow{"encoder details"};
};
