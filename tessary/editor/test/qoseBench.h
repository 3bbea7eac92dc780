#pragma once
#include "roBufferGroup.h"
#include "xRef.h"
#include <QWidget>
#include <cstdint>
#include <memory>

#include "eQtTestKit.h"
#include "qoSessionFixture.h"
#include "eSashData.h"
#include "zObserverHandler.h"
#include "zStringID.h"

class ePhoenix;
class eGlass;
class eSash;
class eView;
struct ePurse;

// The shot editor bench: windows of the Qt layer (offscreen) whose views
// come from the widget plug-in RukWidgets.so and the video view kind, a
// glass embedded in each, and a user's hand that changes view variables.
// Main thread only.

// Registers the built-in view kinds, the video view kind "glview" and the
// kinds of RukWidgets.so, loaded once per process from the build tree.
void qoseRegisterKinds(ePhoenix& phoenix);
// The kinds of RukWidgets.so alone.
void qoseRegisterWidgetKinds(ePhoenix& phoenix);

// One window showing the view tree of a description (XML text whose root
// element is the view) at a fixed size.
class qoseWindow {
public:
	qoseWindow(ePhoenix& phoenix, ePurse& purse, const char* xml, int32_t width, int32_t height);
	// The same over a view tree already built (the window takes it).
	qoseWindow(eView* tree, ePurse& purse, int32_t width, int32_t height);
	~qoseWindow();  // detaches the views and deletes the sash with its glasses
	qoseWindow(const qoseWindow&) = delete;
	qoseWindow& operator=(const qoseWindow&) = delete;

	bool IsBuilt() const { return fSash != nullptr; }
	eSash* Sash() const { return fSash; }
	QWidget* Widget() const { return fWindow.Widget(); }
	eView* View(const char* name);  // null when none
	// The sash takes the glass and installs its handlers.
	void Embed(eGlass* glass);
	// Delivers every notification the window's views have queued.
	void Pump();
	// Lays the tree out again at the window's size.
	void Layout();

	// A user's change: the view variable written with notification mode 0
	// under the window's lock, then delivered to the glasses' handlers.
	void UserSets(const char* view, zVarID variable, double value);
	void UserSetsInt32(const char* view, zVarID variable, int32_t value);

private:
	void show(eView* tree, ePurse& purse);

	eTestWindow fWindow;
	eSashData fSashes;
	zObserverHandler fHandler{ "shot editor bench" };
	eSash* fSash = nullptr;  // owned
	int32_t fWidth;
	int32_t fHeight;
};

// The kernel threads of this process with the name (as /proc shows it).
int32_t qoseThreadsNamed(const char* name);

// A session as the application opens one, over the document library's
// fakes: a video buffer group of the kind asked for (roPlatform's flags:
// 0 the OpenGL group on EGL, kVideoGroupMemory memory displays), opened;
// the clocks on it; a document of the aspect type with its scene source.
// The test's windows go before the session; TearDown stops the clocks and
// ends the session before them.
class qoseSessionFixture : public qoSessionFixture {
protected:
	void MakeSession(uint32_t groupFlags, uint32_t aspectType);
	// The same on a group of the test's own (the fixture takes it).
	void MakeSessionOn(roBufferGroup* group, uint32_t aspectType);
	void TearDown() override;

	// The clocks' audio group when set before the session is made (none
	// by default).
	xRef<roBufferGroup> fAudioGroup;
};
