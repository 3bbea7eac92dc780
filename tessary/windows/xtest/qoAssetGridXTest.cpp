// The asset grid on a real X display: an Xvfb of the test's own, Qt on
// xcb, the widget plug-in's kinds, the glass over a list of 200 shots,
// xdotool as the user's hand and the drag-source program as another
// program a file comes from.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "bTestFakes.h"
#include "eGridDrawCell.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eTestFolder.h"
#include "eView.h"
#include "ewGridFlow.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "ewXTestFixture.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoAssetIconService.h"
#include "qoTestSashWindow.h"
#include "roMoldRegistry.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr const char* kWindow =
	"<eFlow name=\"top\" direction=\"v\" gap=\"4\" border=\"6,6,6,6\">"
	"<eFlow name=\"bar\" direction=\"h\" gap=\"6\" weight=\"0\">"
	"<eSearchField name=\"search\" weight=\"1\"/>"
	"<ePopup name=\"filter\" title=\"Filter\" weight=\"0\"/>"
	"<eButton name=\"smaller\" title=\"-\" command=\"cmd_grid_smaller\" weight=\"0\"/>"
	"<eButton name=\"bigger\" title=\"+\" command=\"cmd_grid_bigger\" weight=\"0\"/>"
	"<eSlider name=\"size\" range_min=\"0\" range_max=\"1\" weight=\"0\"/>"
	"</eFlow>"
	"<eStaticText name=\"help\" title=\"\" weight=\"0\"/>"
	"<eGridFlow name=\"grid\" drag_source=\"true\" grow=\"v\" weight=\"1\">"
	"<cell draw_cell=\"eGridDrawCell_PictText\" text_id=\"name\"/>"
	"</eGridFlow>"
	"</eFlow>";

// Shots, with a filter item for the names holding a 7.
zRecord ShotCriteria()
{
	zRecord criteria;
	bCriteriaAccessor accessor(&criteria);
	zRecord base;
	base.SetInt32(kKeyMediaType, kMediaShot);
	accessor.SetBaseCriteria(base);
	zRecord presets;
	auto* all = new zRecord;
	all->SetCString(kKeyName, "filter_all");
	all->AddChild(new zRecord);
	presets.AddChild(all);
	auto* sevens = new zRecord;
	sevens->SetCString(kKeyName, "Sevens");
	auto* criterion = new zRecord;
	criterion->SetCString(kKeyName, "7");
	sevens->AddChild(criterion);
	presets.AddChild(sevens);
	accessor.SetPresetData(presets);
	return criteria;
}

class qoAssetGridX : public ewXTestFixture {};

TEST_F(qoAssetGridX, TwoHundredAssetsAnswerSearchFilterAndADroppedFile)
{
	eGridDrawCellManager painters;
	painters.RegisterFrameworkPainters();
	ePurse purse;
	purse.drawCells = &painters;
	zObserverHandler handler("grid window");
	roMoldRegistry molds;
	molds.AddMold(new bFakeMold("file"));
	bAssetManager assets(&molds, &handler);
	for (int32_t i = 0; i < 200; i++) {
		zRecord shot;
		shot.SetInt32(kKeyMediaType, kMediaShot);
		char name[24];
		std::snprintf(name, sizeof name, "shot %03d", int(i));
		shot.SetCString(kKeyName, name);
		ASSERT_EQ(assets.AddAsset(shot, nullptr, nullptr, false), 0);
	}
	bAssetList* list = assets.NewFilledList(zRecord());
	ASSERT_NE(list, nullptr);
	qoAssetIconService icons;
	qoAssetGridSource source(purse, &assets, &icons);
	source.SetAssetList(list);
	source.SetDocumentExtension("kbrt");
	list->Release();

	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("eStaticText", &ewStaticText::Make);
	phoenix.RegisterView("eButton", &ewButton::Make);
	phoenix.RegisterView("eSlider", &ewSlider::Make);
	phoenix.RegisterView("eSearchField", &ewTextField::Make);
	phoenix.RegisterView("ePopup", &ewPopup::Make);
	phoenix.RegisterView("eGridFlow", &ewGridFlow::Make);
	eTestWindow window;
	eSashData sashes;
	eSash* sash = eSash::Factory(purse, &sashes, sashes.AddSash(), zRecord());
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUIFromXML(purse, zString(kWindow), &tree), 0);
	sash->CreateHierarchy(tree);
	handler.AddObserver(sash);
	sash->AttachToWindow(&window);
	// However the test ends, the window closes as a window does.
	struct Closer {
		eSash* sash;
		zObserverHandler& handler;
		~Closer()
		{
			sash->DetachFromWindow();
			handler.RemoveObserver(sash->ObserverID());
			delete sash;
		}
	} closer{sash, handler};
	auto* glass = new qoAssetGridGlass(purse);
	glass->Configure(list, &source, "grid", "search", "filter", "bigger", "smaller", "help", "size");
	sash->EmbedGlass(glass);
	sash->LockWrite();
	glass->SetCriteria(ShotCriteria());
	sash->RootView()->SetVisibility(true);
	sash->RootView()->compute_min_max();
	sash->RootView()->SetFrame(zRect(0, 0, 479, 359));
	sash->UnlockWrite();
	auto pump = [&] {
		while (handler.ObserveOneMessage() == 0) {
		}
	};
	pump();
	window.Widget()->move(0, 0);
	window.Widget()->resize(480, 360);
	window.Widget()->show();
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));
	EXPECT_EQ(list->Count(), 200);

	// Typing in the search field narrows the grid.
	QWidget* search = qoWidgetOf(sash, "search");
	ASSERT_NE(search, nullptr);
	search->activateWindow();
	search->setFocus();
	const QPoint into = search->mapToGlobal(search->rect().center());
	RunInBackground("xdotool mousemove " + std::to_string(into.x()) + " " + std::to_string(into.y()) +
		" click 1 sleep 0.2 type 'shot 1'");
	EXPECT_TRUE(eProcessEventsUntil([&] {
		pump();
		return list->Count() == 100;
	})) << list->Count();

	// The filter's second item keeps the names with a 7.
	sash->LockWrite();
	sash->ViewFindByName("filter")->SetInt32(kRukSelected, 1, kNotifyAlways);
	sash->UnlockWrite();
	EXPECT_TRUE(eProcessEventsUntil([&] {
		pump();
		return list->Count() == 19;
	})) << list->Count();
	if (const char* shot = std::getenv("QO_SHOT_PATH"))
		window.Widget()->grab().save(QString::fromUtf8(shot));

	// A file dragged in from another program becomes one asset.
	eTestFolder folder;
	folder.Write("take one.mov", "not really a movie");
	const std::string path = folder / "take one.mov";
	QProcess dragger;
	struct Stopper {
		QProcess& process;
		~Stopper()
		{
			process.kill();
			process.waitForFinished();
		}
	} stopper{dragger};
	dragger.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
	dragger.start(zTestPath("Z_DRAG_SOURCE_PROGRAM"), {QString::fromStdString(path), "500", "0"});
	ASSERT_TRUE(dragger.waitForStarted());
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return std::system(OnDisplay("xdotool search --onlyvisible --name ewDragSource").c_str()) == 0;
	}));
	auto* grid = dynamic_cast<ewGridFlow*>(sash->ViewFindByName("grid"));
	ASSERT_NE(grid, nullptr);
	QWidget* cells = grid->Area()->viewport();
	const QPoint target = cells->mapToGlobal(cells->rect().center());
	const std::string to = std::to_string(target.x()) + " " + std::to_string(target.y());
	const std::string near = std::to_string(target.x() + 3) + " " + std::to_string(target.y() + 3);
	assets.LockRead();
	const int32_t before = assets.CountChildren(assets.AssetsRootID());
	assets.UnlockRead();
	RunInBackground("xdotool mousemove 550 50 mousedown 1 sleep 0.3 mousemove 540 60 sleep 0.3 mousemove " + to +
		" sleep 0.3 mousemove " + near + " sleep 0.3 mouseup 1");
	EXPECT_TRUE(eProcessEventsUntil([&] {
		pump();
		return assets.FindByUrl(path.c_str()) != 0;
	}));
	assets.LockRead();
	EXPECT_EQ(assets.CountChildren(assets.AssetsRootID()), before + 1);
	assets.UnlockRead();
}

}  // namespace
