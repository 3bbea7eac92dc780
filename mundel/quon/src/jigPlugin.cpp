#include "jigPlugin.h"

#include "zErrors.h"
#include "zLibrary.h"

jigPlugin::~jigPlugin()
{
	if (fInfo != nullptr)
		fInfo->Release();
	if (fObject != nullptr && fShutdown != nullptr)
		fShutdown(fObject);
	delete fLibrary;
}

int32_t jigPlugin::give_up(int32_t result)
{
	delete fLibrary;
	fLibrary = nullptr;
	fQuery = nullptr;
	fStartup = nullptr;
	fShutdown = nullptr;
	fObject = nullptr;
	fInfo = nullptr;
	return result;
}

int32_t jigPlugin::Open(const char* path)
{
	if (fLibrary != nullptr)
		return zerr_failed;
	fLibrary = zLibrary::Factory();
	if (fLibrary == nullptr)
		return zerr_no_memory;
	if (int32_t err = fLibrary->Open(path); err != 0)
		return give_up(err);

	fStartup = reinterpret_cast<StartupProc>(fLibrary->Find("jigPlugin_Startup"));
	fShutdown = reinterpret_cast<ShutdownProc>(fLibrary->Find("jigPlugin_Shutdown"));
	fQuery = reinterpret_cast<QueryProc>(fLibrary->Find("jigPlugin_QueryInterface"));
	if (fStartup == nullptr || fShutdown == nullptr || fQuery == nullptr)
		return give_up(zerr_failed);

	if (int32_t err = fStartup(&fObject); err != 0)
		return give_up(err);
	// A start-up that claims success without an object cannot be asked
	// anything, nor shut down.
	if (fObject == nullptr)
		return give_up(zerr_failed);

	void* info = nullptr;
	int32_t err = fQuery(fObject, kjigXIPluginInfo, &info);
	if (err == 0 && info != nullptr) {
		fInfo = static_cast<jigXIPluginInfo*>(info);
		return 0;
	}
	if (err == 0)
		err = zerr_failed;  // answered without handing the interface out
	fShutdown(fObject);
	return give_up(err);
}

int32_t jigPlugin::Info(const char** name, const char** maker, const char** notice)
{
	if (fInfo == nullptr)
		return zerr_failed;
	return fInfo->Info(name, maker, notice);
}

int32_t jigPlugin::QueryInterface(const char* name, void** out)
{
	if (fQuery == nullptr || fObject == nullptr) {
		if (out != nullptr)
			*out = nullptr;
		return zerr_failed;
	}
	return fQuery(fObject, name, out);
}
