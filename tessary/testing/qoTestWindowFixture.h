#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "ewXTestFixture.h"
#include "qoTestSashWindow.h"

class eGlass;
class ePhoenix;
class ePurse;

// A test of the application's windows on a real X display, one window at a
// time. A fixture whose window posts more than its own notes (commands to
// run, a document's notes) serves them in its own Pump. The window is
// closed before the X display goes.
class qoTestWindowFixture : public ewXTestFixture {
protected:
	void TearDown() override;

	// Opens the GUI of the descriptions on a new window whose notes go to
	// the handler of that name, embeds the glass (the sash's from now on),
	// serves the notes with Pump and shows the window at width x height
	// pixels at the screen's corner. What fails on the way fails the test.
	void OpenWindow(const char* handlerName, ePurse& purse, ePhoenix& phoenix, const char* gui, eGlass* glass,
		int32_t width, int32_t height);
	// Takes the sash off the window and deletes both; nothing when none is
	// open.
	void Close();
	// Serves the notes posted to the window until none is left.
	virtual void Pump();
	// Runs the application's events and Pump until the condition holds;
	// false after the test deadline.
	bool Until(const std::function<bool()>& condition);

	std::unique_ptr<qoTestSashWindow> fWindow;
	eSash* fSash = nullptr;  // fWindow's, while it is open
};
