#include "vnTestPresenter.h"

#include "vnSnapshot_x11.h"

vnTestPresenter::vnTestPresenter(const char* xDisplayName)
	: fLock(zCritical::Factory(1)), fFocus(xDisplayName)
{
	fSource.AddDevice("Screen", new vnSnapshot_x11(xDisplayName, 0));
	fSource.SetCurrentDeviceByIndex(0);
	fSource.SetFocus(&fFocus);
	fSource.Open();
	fFocus.FocusRect()->SetMaximumRect(fSource.DeviceSnapshotByIndex(0)->MaximumRect());
	fFocus.FocusRect()->SetCurrent(fFocus.FocusRect()->Presets()[0]);

	fMouse = new vnRPC_SnapshotMouse(fLock.get(), &fSource, kInstance);
	fSnapshot = new vnRPC_Snapshot(fLock.get(), &fSource, fMouse, nullptr);
	fHandler = new cHttpHandlerRPC("presenter");
	fHandler->InstallExecutor(*fSnapshot);
	fHandler->InstallExecutor(*fMouse);
	cHttpServerSettings settings;
	settings.port = 0;
	fServer = std::make_unique<cHttpServer>(settings);
	fServer->InstallHandler(*fHandler);
}

vnTestPresenter::~vnTestPresenter()
{
	fServer.reset();
	fHandler->Release();
	fSnapshot->Release();
	fMouse->Release();
	fSource.Close();
}
