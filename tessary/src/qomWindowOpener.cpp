/*
 * Builds the contents of a main window and cues its first shot. The service and status glasses are
 * optional and go into the sash ahead of the main glass, which is returned for qomCueFirstShot to
 * use.
 */
#include "eSash.h"
#include "bAssetList.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qomShotGlass.h"
#include "qomWindowGlass.h"
#include "zRecord.h"

namespace {

constexpr float kServiceIconScale = 0.85f;

}  // namespace

qomWindowGlass* qomEmbedMainWindowGlasses(eSash& sash, qoDocumentSession* session, eGlass* serviceGlass,
	eGlass* statusGlass)
{
	// Checked before anything is created, so a null result leaves the sash unchanged.
	if (session == nullptr || session->Purse() == nullptr)
		return nullptr;
	ePurse& purse = *session->Purse();
	auto* shots = new qomShotGlass(purse, session, true);
	if (session->Document()->IsServiceDocument()) {
		zRecord info;
		info.SetFloat("asset_icon_scale", kServiceIconScale);
		shots->SetWindowInformation(info);
	}
	if (serviceGlass != nullptr)
		sash.EmbedGlass(serviceGlass);
	if (statusGlass != nullptr)
		sash.EmbedGlass(statusGlass);
	auto* main = new qomWindowGlass(purse, session, shots);
	sash.EmbedGlass(main);
	return main;
}

void qomCueFirstShot(qomWindowGlass& glass)
{
	bAssetList* shots = glass.GetShotList();
	qoActions* actions = glass.Session()->Actions();
	// An empty list has no asset 0 to preview.
	if (shots == nullptr || actions == nullptr || shots->Count() == 0)
		return;
	actions->PreviewAsset(shots->AssetAt(0), 'norm');
}
