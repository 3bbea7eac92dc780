// The makers of the glasses whose windows the application opens: the
// shot editor window for a session, a shot and the layer it opens on, and
// the preferences window, the transition editor.
#include "bTransitionGlass.h"
#include "qoApp.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoGlassMakers.h"
#include "qoPrefsGlass.h"
#include "qoseWindowGlass.h"
#include "zRecord.h"

void qoApp::install_glass_makers()
{
	qoGlassMakers& makers = qoGlassMakers::Default();
	makers.shotEditor = [this](qoDocumentSession* session, int32_t assetID, bool inspector,
							uint32_t layer) -> eGlass* {
		return new qoseWindowGlass(Purse(), session, assetID, inspector, layer);
	};
	makers.preferences = [](const qoGlassServices& services) -> eGlass* {
		return new qoPrefsGlass(*services.purse, services.app, services.library);
	};
	// The document's settings of every effect transition; the
	// preselection names the transition asset in 'rsid'.
	makers.transition = [this](qoDocumentSession* session, const zRecord* preselection) -> eGlass* {
		if (session == nullptr || session->Document() == nullptr || Phoenix() == nullptr)
			return nullptr;
		auto* glass = new bTransitionGlass(Purse(), *Phoenix(), *session->Document(), bTransitionGlass::kModeDocument,
			bTransitionGlass::kFlagEffects);
		glass->SetOptions(0, 0, 0, preselection != nullptr ? preselection->AsInt32('rsid', 0) : 0, 0);
		return glass;
	};
}
