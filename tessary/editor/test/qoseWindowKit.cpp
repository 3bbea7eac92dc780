/*
 * Builds a shot editor window over a document session for a test and takes it down again. Open
 * makes the session, the shot and then the window, as each step uses what earlier ones left in the
 * fixture's fields; the helpers add shots and scene assets to that same document.
 */
#include "qoseWindowKit.h"

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eWindow.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoShotFactory.h"
#include "qoseWindowGlass.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zTestPaths.h"

// A failed ASSERT leaves only this function, so the caller runs on unless it checks for fatal
// failures.
void qoseWindowFixture::Open(uint32_t groupFlags, bool inspector, uint32_t openingLayer,
	const std::function<void(bShotAccessor&)>& fill)
{
	MakeSession(groupFlags, 'ntsc');
	fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	fPurse.resources = &fResources;
	fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);
	fShotAsset = NewShot(&fShotEvent);
	// Runs before the glass is made, so the editor opens on a shot already filled.
	if (fill) {
		bShotAccessor shot;
		AttachShot(&shot, fShotEvent);
		fill(shot);
	}
	qoseRegisterKinds(fPhoenix);
	ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "edit_gui.xml").c_str()), "pro"), 0);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='edit_gui']"), &tree), 0);
	fWindow = std::make_unique<qoseWindow>(tree, fPurse, 900, 720);
	ASSERT_TRUE(fWindow->IsBuilt());
	fGlass = new qoseWindowGlass(fPurse, fSession.get(), fShotAsset, inspector, openingLayer);
	fWindow->Embed(fGlass);
}

void qoseWindowFixture::TearDown()
{
	fWindow.reset();
	qoseSessionFixture::TearDown();
}

// EXPECT, since ASSERT's bare return does not compile in a function returning a value.
int32_t qoseWindowFixture::NewShot(int32_t* outEventID)
{
	int32_t asset = 0;
	EXPECT_EQ(qoShotFactory::NewShot(fSession->Document()->AssetManager(), fSession->Document()->LiveModel(),
				  outEventID, &asset, 0, false, false),
		0);
	return asset;
}

int32_t qoseWindowFixture::NewScene(int32_t inputs)
{
	bAssetManager* assets = fSession->Document()->AssetManager();
	zRecord description;
	description.SetCString(kKeyType, "shot");
	description.SetInt32(kKeyMediaType, kMediaShot);
	int32_t id = 0;
	EXPECT_EQ(assets->AddAsset(description, &id, nullptr, false), 0);
	// The update turns the added shot into a scene: NewScene(3) ends as kMediaScene with input
	// count 3.
	zRecord update;
	update.SetInt32(kKeyMediaType, kMediaScene);
	update.SetInt32(kKeyInputCount, inputs);
	EXPECT_EQ(assets->UpdateAsset(id, update), 0);
	return id;
}

void qoseWindowFixture::AttachShot(bShotAccessor* shot, int32_t eventID)
{
	shot->Attach(eventID, fSession->Document()->Theater(), roEventAccessor::kLockPerCall, nullptr);
}
