#include "qoApp.h"
#include "qoGlassMakers.h"
#include "qoPrefsGlass.h"

void qoInstallGlassMakers()
{
	qoGlassMakers& makers = qoGlassMakers::Default();
	makers.preferences = [](const qoGlassServices& services) -> eGlass* {
		return new qoPrefsGlass(*services.purse, services.app, services.library);
	};
}
