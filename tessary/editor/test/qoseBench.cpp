/*
 * Puts a view tree into a shown Qt window for tests and plays the user on it. A phoenix gets its
 * view kinds first, then XML or a ready tree goes through show(), which makes the sash, observes
 * it, attaches it and waits for the window to appear. Writes are made under the sash's lock and
 * queue notifications, which Pump delivers once the lock is released. The session fixture at the
 * end opens a buffer group, puts clocks on it and hands a document to a session.
 */
#include "qoseBench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QWindow>
#include <filesystem>
#include <fstream>
#include <string>

#include "OpenGLView_qt.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "roPlatform.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "eXIPlugin.h"
#include "jigManager.h"
#include "xRef.h"
#include "zRecord.h"
#include "zRect.h"
#include "zTestPaths.h"

namespace {

// The widget plug-in, loaded alone from a folder of its own that holds a
// link to the build tree's RukWidgets.so; kept for the process.
jigManager* widget_plugin()
{
	static jigManager* manager = [] {
		auto* made = new jigManager;
		// The process id keeps test programs running side by side out of each other's folder.
		const std::filesystem::path folder =
			std::filesystem::temp_directory_path() / ("qose-plugins-" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		std::error_code ignored;
		std::filesystem::create_symlink(zTestPath("Z_PLUGINS_DIR", "RukWidgets.so"), folder / "RukWidgets.so", ignored);
		EXPECT_EQ(made->LoadFromPath(folder.c_str()), 0);
		// Only the link goes, not its target; a library already loaded stays usable on this
		// platform.
		std::filesystem::remove_all(folder, ignored);
		return made;
	}();
	return manager;
}

}  // namespace

void qoseRegisterKinds(ePhoenix& phoenix)
{
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("glview", &OpenGLView_qt::Make);
	qoseRegisterWidgetKinds(phoenix);
}

void qoseRegisterWidgetKinds(ePhoenix& phoenix)
{
	int32_t kinds = 0;
	jigIterator lists(*widget_plugin(), "eXIPluginList");
	for (lists.Init(); !lists.Done(); lists.Next()) {
		xRef<eXIPluginList> list;
		if (lists.GetInterface(reinterpret_cast<void**>(list.Out())) != 0)
			continue;
		for (int32_t i = 0; i < list->Count(); i++) {
			phoenix.RegisterEntry(new ePluginPhoenix(list->Item(i)));
			kinds++;
		}
	}
	// Also catches a link that could not be made, whose error was ignored.
	EXPECT_GT(kinds, 0) << "RukWidgets.so offers no view kinds";
}

// On failure fSash stays null. Callers check IsBuilt first, because Embed, Layout and the UserSets
// methods use the sash without a test.
qoseWindow::qoseWindow(ePhoenix& phoenix, ePurse& purse, const char* xml, int32_t width, int32_t height)
	: fWidth(width), fHeight(height)
{
	eView* tree = nullptr;
	if (phoenix.NewGUIFromXML(purse, zString(xml), &tree) != 0) {
		delete tree;
		ADD_FAILURE() << "the bench's description builds no view tree";
		return;
	}
	show(tree, purse);
}

qoseWindow::qoseWindow(eView* tree, ePurse& purse, int32_t width, int32_t height) : fWidth(width), fHeight(height)
{
	if (tree == nullptr) {
		ADD_FAILURE() << "no view tree for the bench's window";
		return;
	}
	show(tree, purse);
}

void qoseWindow::show(eView* tree, ePurse& purse)
{
	fSash = eSash::Factory(purse, &fSashes, fSashes.AddSash(), zRecord());
	fSash->CreateHierarchy(tree);
	fHandler.AddObserver(fSash);
	fSash->AttachToWindow(&fWindow);
	// Frames are set before the widget is first shown. The wait below is needed because a widget
	// has no window handle until its native window exists, and exposure arrives as an event.
	Layout();
	fWindow.Widget()->resize(fWidth, fHeight);
	fWindow.Widget()->show();
	EXPECT_TRUE(eProcessEventsUntil([&] {
		return fWindow.Widget()->windowHandle() != nullptr && fWindow.Widget()->windowHandle()->isExposed();
	})) << "the window never shows";
}

qoseWindow::~qoseWindow()
{
	if (fSash == nullptr)
		return;
	// The reverse of show(): views leave the window, the handler forgets the sash, and only then
	// is it deleted. The window member outlives all this.
	fSash->DetachFromWindow();
	fHandler.RemoveObserver(fSash->ObserverID());
	delete fSash;
}

eView* qoseWindow::View(const char* name)
{
	return fSash != nullptr ? fSash->ViewFindByName(name) : nullptr;
}

void qoseWindow::Embed(eGlass* glass)
{
	fSash->EmbedGlass(glass);
	Pump();
}

void qoseWindow::Pump()
{
	// Runs until a call delivers nothing, so messages queued by the handlers themselves go out
	// too.
	while (fHandler.ObserveOneMessage() == 0) {
	}
}

void qoseWindow::Layout()
{
	fSash->LockWrite();
	eView* root = fSash->RootView();
	root->SetVisibility(true);
	root->compute_min_max();
	// The corners are inclusive: a 400 x 300 window gives (0, 0, 399, 299).
	root->SetFrame(zRect(0, 0, fWidth - 1, fHeight - 1));
	fSash->UnlockWrite();
}

void qoseWindow::UserSets(const char* view, zVarID variable, double value)
{
	fSash->LockWrite();
	if (eView* target = View(view))
		target->SetDouble(variable, value, kNotifyIfChanged);
	fSash->UnlockWrite();
	Pump();
}

void qoseWindow::UserSetsInt32(const char* view, zVarID variable, int32_t value)
{
	fSash->LockWrite();
	if (eView* target = View(view))
		target->SetInt32(variable, value, kNotifyIfChanged);
	fSash->UnlockWrite();
	Pump();
}

int32_t qoseThreadsNamed(const char* name)
{
	int32_t count = 0;
	// One folder per thread. The kernel keeps 15 characters of a name, so a longer one matches
	// nothing; a thread that ends meanwhile is not counted.
	for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
		std::ifstream comm(task.path() / "comm");
		std::string line;
		if (std::getline(comm, line) && line == name)
			count++;
	}
	return count;
}

void qoseSessionFixture::MakeSession(uint32_t groupFlags, uint32_t aspectType)
{
	roBufferGroup* group = nullptr;
	ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, groupFlags), 0);
	MakeSessionOn(group, aspectType);
}

void qoseSessionFixture::MakeSessionOn(roBufferGroup* group, uint32_t aspectType)
{
	fGroup.Reset(group);
	ASSERT_EQ(fGroup->Open(), 0);
	fClocks = std::make_unique<qoClockController>(fGroup.Get(), fAudioGroup.Get(), 0);
	auto document = NewDocument<qoDocument>();
	document->SetAspectRatioType(aspectType);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
}

void qoseSessionFixture::TearDown()
{
	// Null when no session was made or its group failed to open.
	if (fClocks != nullptr)
		fClocks->StopClocks();
	qoSessionFixture::TearDown();
}
