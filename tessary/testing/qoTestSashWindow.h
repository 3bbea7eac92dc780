#pragma once
#include <QWidget>
#include <cstdint>

#include "bFakeApp.h"
#include "bGuiHooks.h"
#include "ePatois.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eSashData.h"
#include "zObserverHandler.h"
#include "zRecord.h"

class eGlass;
class ePhoenix;
class ePurse;

// What the X tests of the application's windows share: the application as
// a window's glasses ask it, the texts, and one sash of a description on a
// window of the test's own. Everything runs on the test's thread, which is
// Qt's.

// The application as the glasses ask it: the purse and the descriptions
// the test built, both borrowed.
class qoTestOwner : public bFakeApp {
public:
	qoTestOwner(ePurse& purse, ePhoenix& phoenix) : fPurse(purse), fPhoenix(phoenix) {}
	ePurse& GetPurse() override { return fPurse; }
	ePhoenix* GetPhoenix() override { return &fPhoenix; }

private:
	ePurse& fPurse;
	ePhoenix& fPhoenix;
};

// The library's texts from the language tables, as the application gives
// them, installed for the object's life.
class qoPatoisTexts : public bGuiHooks {
public:
	qoPatoisTexts() { Install(this); }
	~qoPatoisTexts() override { Install(nullptr); }
	zString Lookup(const char* key) override { return zString(ePatois::Default()->Lookup(key)); }
};

// Adds the English texts of folder/file to the language tables; a file
// that does not parse fails the test.
void qoLoadTexts(const char* folder, const char* file);
// Adds the framework's own "OK" and "Cancel".
void qoLoadDialogButtons();

// The widget of the sash's view of that name; null when there is no such
// view or it has no widget.
QWidget* qoWidgetOf(eSash* sash, const char* name);

// One sash of a description's GUI on a window of the test's own, its notes
// served by the test. Whatever the test ends with, the sash is taken off
// the window and deleted before the window goes.
class qoTestSashWindow {
public:
	explicit qoTestSashWindow(const char* handlerName) : fHandler(handlerName) {}
	~qoTestSashWindow();

	// Builds "/app/gui/*[@name='<gui>']" of the descriptions on the
	// window; a GUI the descriptions lack fails the test.
	void Open(ePurse& purse, ePhoenix& phoenix, const char* gui);
	// The glass is the sash's from now on; the notes it posts are served.
	void Embed(eGlass* glass);
	// Serves the notes posted to the window until none is left.
	void Pump();
	// Lays the views out over width x height pixels and shows the window
	// at the screen's corner; fails the test when it is not exposed in time.
	void Show(int32_t width, int32_t height);

	eSash* Sash() const { return fSash; }
	QWidget* Widget() const { return fWindow.Widget(); }
	// The table the sash keeps its commands and requests in, and its row.
	eSashData& Sashes() { return fSashes; }
	int32_t SashID() const { return fSashID; }
	// A copy of that row, taken under the table's read lock; empty before
	// Open.
	zRecord SashRow();

private:
	eTestWindow fWindow;
	eSashData fSashes;
	zObserverHandler fHandler;
	eSash* fSash = nullptr;  // from Open on
	int32_t fSashID = 0;
};
