// The shot editor's maker: OpenShotEditor embeds a shot editor window
// glass for the session, the shot and the layer it opens on.
#include "qoApp.h"
#include "qoGlassMakers.h"
#include "qoseWindowGlass.h"

void qoApp::install_shot_editor_maker()
{
	qoGlassMakers::Default().shotEditor = [this](qoDocumentSession* session, int32_t assetID, bool inspector,
											  uint32_t layer) -> eGlass* {
		return new qoseWindowGlass(Purse(), session, assetID, inspector, layer);
	};
}
