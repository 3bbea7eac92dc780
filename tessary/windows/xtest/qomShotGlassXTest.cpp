// The layer window on a real X display: an Xvfb of the test's own, Qt on
// xcb, the widget plug-in's kinds over the application's own "qom_layer_gui"
// description, a session over the document library's fakes, and xdotool as
// the user's hand on the shot grid. With auto-live on, a click cues the
// shot and asks for the take 200 ms later; a double click opens the shot
// editor and the take does not happen.
#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bAssetList.h"
#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eGridDrawCell.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "ewGridFlow.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qoShotFactory.h"
#include "qomShotGlass.h"
#include "qomShotGridSource.h"
#include "qoTestWindowFixture.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// The application side: the shot editors asked for.
class EditorApp : public qoPrefsApp {
public:
	int32_t OpenShotEditor(qoDocumentSession*, int32_t assetID, bool, uint32_t, const zRecord*) override
	{
		// Only the asset is noted, in the order of the calls; 0 reports success, as if an editor
		// had opened.
		fEditors.push_back(assetID);
		return 0;
	}
	std::vector<int32_t> fEditors;
};

class qomShotGlassX : public qoTestWindowFixture {
protected:
	void SetUp() override
	{
		qoTestWindowFixture::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		// fAssets is itself a test fixture but only a member here, so the test runner does not
		// call its SetUp and TearDown; this class does.
		fAssets.SetUp();
		fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
		fPurse.resources = &fResources;
		fPainters.RegisterFrameworkPainters();
		fPurse.drawCells = &fPainters;
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
		fPhoenix.RegisterView("eButton", &ewButton::Make);
		fPhoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
		fPhoenix.RegisterView("eLayerButton", &ewLayerButton::Make);
		fPhoenix.RegisterView("eTextField", &ewTextField::Make);
		fPhoenix.RegisterView("eSlider", &ewSlider::Make);
		fPhoenix.RegisterView("ePopup", &ewPopup::Make);
		fPhoenix.RegisterView("eGridFlow", &ewGridFlow::Make);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "qom_layer_gui.xml").c_str()), "pro"), 0);

		// The session keeps working with the bare pointer to these clocks, so they are made before
		// it and, in TearDown, reset after it.
		fClocks = std::make_unique<qoClockController>(fAssets.fGroup.Get(), nullptr, 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), fAssets.NewDocument<qoDocument>(),
			&fAssets.fHandler, std::make_unique<qoAssetIconService>(), nullptr);
		fSession->AttachApplication(&fPurse, &fApp, nullptr, nullptr);
		fSession->Actions()->SetTakeWatcher([this](const qoActions::TakeArgs&) {
			// The count is raised and read under the same lock, so the watcher may be called from
			// another thread.
			std::lock_guard<std::mutex> hold(fLock);
			fTakes++;
		});
		qoDocument* document = fSession->Document();
		for (const char* name : {"first", "second", "third"}) {
			int32_t shot = 0;
			int32_t asset = 0;
			ASSERT_EQ(qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &shot, &asset,
						  kLayerNormal, false, false),
				0);
			document->AssetManager()->SetAssetName(asset, name);
			// The asset's number is kept, not the shot's, because the selection and the editor
			// request are compared by asset. The order of creation is the order of the grid's
			// cells: fShots[1] is cell 1.
			fShots.push_back(asset);
		}
		document->SetAutoLive(true);
	}
	void TearDown() override
	{
		Close();
		// Session, clocks, then the fakes they were built on: each goes before what it uses. The
		// watcher captured this fixture, so the session also has to end before the lock and the
		// count are destroyed.
		fSession.reset();
		fClocks.reset();
		fAssets.TearDown();
		qoTestWindowFixture::TearDown();
	}

	void Show(int width, int height)
	{
		fGlass = new qomShotGlass(fPurse, fSession.get(), false);
		OpenWindow("layer window", fPurse, fPhoenix, "qom_layer_gui", fGlass, width, height);
	}
	// The window's notes and the document's.
	void Pump() override
	{
		qoTestWindowFixture::Pump();
		fAssets.Pump();
	}
	// The screen point of the middle of the grid's cell, found through
	// the grid's own hit test.
	bool CellCentre(int32_t wanted, QPoint* out)
	{
		auto* grid = dynamic_cast<ewGridFlow*>(fSash->ViewFindByName("qom_gridflow"));
		// Without a grid or its area the answer is plain false, so Until can go on asking while
		// the window is being laid out.
		if (grid == nullptr || grid->Area() == nullptr)
			return false;
		QWidget* cells = grid->Area()->viewport();
		// The visible area is probed every 4 pixels, starting at 2, so a cell at least 4 pixels
		// wide and high cannot slip between the points. A cell outside the viewport is not found.
		for (int y = 2; y < cells->height(); y += 4) {
			for (int x = 2; x < cells->width(); x += 4) {
				int32_t index = -1;
				zRect rect;
				if (grid->CellAtPoint(zPoint(x, y), &index, &rect) == 0 && index == wanted) {
					*out = cells->mapToGlobal(QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
					return true;
				}
			}
		}
		return false;
	}
	int32_t OneShotAsked()
	{
		// The delay the glass asked the window for, or 0 when it asked for none.
		return fWindow->SashRow().AsInt32(kSashOneShot, 0);
	}
	int32_t Takes()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fTakes;
	}
	int32_t Selected()
	{
		int32_t asset = 0;
		// 0 stands for no selection.
		return fGlass->SelectedShot(&asset) == 0 ? asset : 0;
	}

	// The document library's fakes, set up and torn down by hand.
	struct Assets : bDocumentFixture {
		void SetUp() override { bDocumentFixture::SetUp(); }
		void TearDown() override { bDocumentFixture::TearDown(); }
		// A gtest fixture is abstract without a test body, so an empty one is needed to make an
		// object of it.
		void TestBody() override {}
		using bDocumentFixture::fGroup;
		using bDocumentFixture::fHandler;
		using bDocumentFixture::NewDocument;
		using bDocumentFixture::Pump;
	} fAssets;
	// The purse points to the resources and the painters, which are declared before it and so
	// outlive it.
	eResources fResources;
	eGridDrawCellManager fPainters;
	ePurse fPurse;
	ePhoenix fPhoenix;
	EditorApp fApp;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::vector<int32_t> fShots;
	qomShotGlass* fGlass = nullptr;  // the sash's
	std::mutex fLock;
	int32_t fTakes = 0;
};

TEST_F(qomShotGlassX, AClickTakesLiveAfterTheDelayAndADoubleClickEdits)
{
	ASSERT_NO_FATAL_FAILURE(Show(520, 420));
	QPoint second;
	// Cells count from 0, so 1 is the second. The first call that succeeds also leaves the point
	// to click in second.
	ASSERT_TRUE(Until([&] { return CellCentre(1, &second); })) << "the grid shows no second cell";

	const std::string at = std::to_string(second.x()) + " " + std::to_string(second.y());
	RunInBackground("xdotool mousemove " + at + " click 1");
	ASSERT_TRUE(Until([&] { return Selected() == fShots[1]; })) << "the click picked nothing";
	EXPECT_EQ(fSession->Document()->LayerSelection('norm', 0), fShots[1]) << "cued on its layer";
	// The click has only asked for the delay so far; no take may have happened yet.
	EXPECT_EQ(OneShotAsked(), qomShotGlass::kTakeDelayMs);
	EXPECT_EQ(Takes(), 0);
	// The test ends the delay by hand, so the result does not hang on real time.
	fGlass->OneShot_Fire();
	EXPECT_TRUE(Until([&] { return Takes() == 1; })) << "the delay's end takes the shot";
	if (const char* folder = std::getenv("QO_SHOT_DIR")) {
		fWindow->Widget()->repaint();
		// The widget draws itself into the picture here, so no screen tool is needed.
		fWindow->Widget()->grab().save(QString::fromStdString(std::string(folder) + "/layer_window.png"));
	}

	QPoint third;
	ASSERT_TRUE(CellCentre(2, &third));
	// 60 ms between the clicks is well inside Qt's usual double-click interval, and shorter than
	// the take's delay, so the second click comes before the first one's take would be due.
	RunInBackground("xdotool mousemove " + std::to_string(third.x()) + " " + std::to_string(third.y()) +
		" click --repeat 2 --delay 60 1");
	ASSERT_TRUE(Until([&] { return !fApp.fEditors.empty(); })) << "the double click opened no editor";
	// Firing the delay after the double click must do nothing. Pump then serves whatever was
	// posted, so a take that was still pending would show in the count, which has to stay at the 1
	// from the single click.
	fGlass->OneShot_Fire();
	Pump();
	EXPECT_EQ(fApp.fEditors.front(), fShots[2]);
	EXPECT_EQ(Takes(), 1) << "the double click cancelled the take";
}

}  // namespace
