/*
 * Builds the main window's contents inside a sash and previews the first listed shot. The shorter
 * embedding overload makes a shots panel and passes it to the longer one, which embeds the service
 * and status glasses before the main glass. The panel and the main glass both need a session with
 * a purse; without one the result is null.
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

qomShotGlass* qomNewShotsPanel(qoDocumentSession* session)
{
	if (session == nullptr || session->Purse() == nullptr)
		return nullptr;
	auto* shots = new qomShotGlass(*session->Purse(), session, true);
	if (session->Document()->IsServiceDocument()) {
		zRecord info;
		info.SetFloat("asset_icon_scale", kServiceIconScale);
		shots->SetWindowInformation(info);
	}
	return shots;
}

qomWindowGlass* qomEmbedMainWindowGlasses(eSash& sash, qoDocumentSession* session, qomShotGlass* shots,
	eGlass* serviceGlass, eGlass* statusGlass)
{
	if (serviceGlass != nullptr)
		sash.EmbedGlass(serviceGlass);
	if (statusGlass != nullptr)
		sash.EmbedGlass(statusGlass);
	if (session == nullptr || session->Purse() == nullptr) {
		// The panel would have gone to the main glass; with none to take it, it is freed here.
		// Deleting null is harmless.
		delete shots;
		return nullptr;
	}
	auto* main = new qomWindowGlass(*session->Purse(), session, shots);
	sash.EmbedGlass(main);
	return main;
}

qomWindowGlass* qomEmbedMainWindowGlasses(eSash& sash, qoDocumentSession* session, eGlass* serviceGlass,
	eGlass* statusGlass)
{
	return qomEmbedMainWindowGlasses(sash, session, qomNewShotsPanel(session), serviceGlass, statusGlass);
}

void qomCueFirstShot(qomWindowGlass& glass)
{
	bAssetList* shots = glass.GetShotList();
	qoActions* actions = glass.Session()->Actions();
	if (shots == nullptr || actions == nullptr || shots->Count() == 0)
		return;
	actions->PreviewAsset(shots->AssetAt(0), 'norm');
}
