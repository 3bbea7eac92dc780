/*
 * Wraps an asset grid for a panel: Create builds the asset list, its icon source and the glass
 * that shows them, then embeds the glass in the panel. Until then the pointers are null, so the
 * other methods do nothing or return 0.
 */
#include "qosePanelGrid.h"

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bPrefs.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefs.h"
#include "qosePanelGlass.h"
#include "zRecord.h"

qosePanelGrid::qosePanelGrid() = default;

qosePanelGrid::~qosePanelGrid()
{
	// The source was given the list as a plain pointer, so it goes before the list is released.
	fSource.reset();
	if (fList != nullptr)
		fList->Release();
}

void qosePanelGrid::Create(qosePanelGlass& panel, const Views& views)
{
	bAssetManager* assets = panel.AssetManager();
	// A second call, or a panel without assets, changes nothing; otherwise the first list and
	// glass would be replaced and lost.
	if (assets == nullptr || fGlass != nullptr)
		return;
	qoDocumentSession* session = panel.Session();
	fList = new bAssetList(assets);
	fSource = std::make_unique<qoAssetGridSource>(*panel.Purse(), assets,
		session != nullptr ? session->AssetIconService() : nullptr);
	const qoDocument* document = panel.GetDocument();
	fSource->SetDocumentExtension(document != nullptr && document->IsServiceDocument() ? "hqtz" : "kbrt");
	fSource->SetAssetList(fList);
	fGlass = new qoAssetGridGlass(*panel.Purse());
	fGlass->Configure(fList, fSource.get(), views.grid, views.search, views.popup, views.bigger, views.smaller,
		views.help, nullptr);
	panel.EmbedGlass(fGlass);
}

int32_t qosePanelGrid::SelectedAsset() const
{
	int32_t id = 0;
	if (fGlass == nullptr || fGlass->GetSelectedAssetID(&id) != 0)
		return 0;
	return id;
}

void qosePanelGrid::Select(int32_t assetID)
{
	if (fGlass != nullptr)
		fGlass->SelectAsset(assetID);
}

void qosePanelGrid::CriteriaFromTab(const zRecord* tab)
{
	if (fGlass != nullptr && tab != nullptr)
		fGlass->SetCriteria(*tab);
}

void qosePanelGrid::CriteriaToTab(zRecord* tab) const
{
	// Nothing while the grid has no criteria of its own.
	if (fGlass != nullptr && tab != nullptr)
		fGlass->GetCriteria(tab);
}

void qosePanelGrid::ApplyPrefs(zRecord& prefs)
{
	// Create sets the source and the glass together, so this test covers both.
	if (fSource == nullptr)
		return;
	bPrefsSection performance;
	qoPrefs(prefs).Performance(performance);
	fSource->SetOptions(performance.GetIconFlags(fSource->Options()));
	fGlass->RedrawAsset(0);
}
