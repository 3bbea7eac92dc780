// The makers of the glasses whose windows the application opens: the
// shot editor window for a session, a shot and the layer it opens on,
// the shots panel of a layer window, the camera and media selectors, the
// preferences window, the transition editor and the device manager.
#include "bTransitionGlass.h"
#include "qoApp.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoExcludeDevicesGlass.h"
#include "qoGlassMakers.h"
#include "qoPrefsGlass.h"
#include "qomShotGlass.h"
#include "qoxAliasSelectorGlass.h"
#include "qoseWindowGlass.h"
#include "zRecord.h"

void qoApp::install_glass_makers()
{
	qoGlassMakers& makers = qoGlassMakers::Default();
	makers.shotEditor = [this](qoDocumentSession* session, int32_t assetID, bool inspector,
							uint32_t layer) -> eGlass* {
		return new qoseWindowGlass(Purse(), session, assetID, inspector, layer);
	};
	makers.layerWindow = [this](qoDocumentSession* session, uint32_t layer) -> eGlass* {
		auto* glass = new qomShotGlass(Purse(), session, false);
		glass->SetGridLayerCode(layer);
		return glass;
	};
	makers.cameraAliasSelector = [this](qoDocumentSession* session) -> eGlass* {
		return new qoxAliasSelectorGlass(Purse(), session);
	};
	makers.mediaAliasSelector = [this](qoDocumentSession* session) -> eGlass* {
		return new qoxAliasSelectorGlass(Purse(), session);
	};
	makers.preferences = [](const qoGlassServices& services) -> eGlass* {
		return new qoPrefsGlass(*services.purse, services.app, services.library);
	};
	// The document's settings of every effect transition; the
	// preselection names the transition asset in 'rsid'.
	makers.transition = [this](qoDocumentSession* session, const zRecord* preselection) -> eGlass* {
		if (session == nullptr || session->Document() == nullptr || Phoenix() == nullptr)
			return nullptr;
		auto* glass = new bTransitionGlass(*this, Purse(), *Phoenix(), *session->Document(),
			bTransitionGlass::kModeDocument, bTransitionGlass::kFlagEffects);
		glass->SetOptions(0, 0, 0, preselection != nullptr ? preselection->AsInt32('rsid', 0) : 0, 0);
		return glass;
	};
	makers.deviceManager = [](const qoGlassServices& services) -> eGlass* {
		return new qoExcludeDevicesGlass(*services.purse, services.library, services.registry);
	};
}
