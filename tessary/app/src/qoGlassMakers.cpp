// The makers of the glasses whose windows the application opens: the
// shot editor window for a session, a shot and the layer it opens on,
// the shots panel of a layer window, the camera selector,
// the preferences window and the device manager.
#include "qoApp.h"
#include "qoExcludeDevicesGlass.h"
#include "qoGlassMakers.h"
#include "qoPrefsGlass.h"
#include "qomShotGlass.h"
#include "qoxAliasSelectorGlass.h"
#include "qoseWindowGlass.h"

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
	makers.preferences = [](const qoGlassServices& services) -> eGlass* {
		return new qoPrefsGlass(*services.purse, services.app, services.library);
	};
	makers.deviceManager = [](const qoGlassServices& services) -> eGlass* {
		return new qoExcludeDevicesGlass(*services.purse, services.library, services.registry);
	};
}
