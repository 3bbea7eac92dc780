/*
 * Binds the modules that the glass tests run on, loads the page format plug-ins, and keeps what
 * they report through moTestProbe_Note until a test takes it with qoTakeFormatNotes.
 */
#include "qoGlassTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "bModule.h"
#include "eRuk.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moPilt.h"
#include "moTestProbe.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

// The modules the glasses run on, bound as the application binds them.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

std::mutex gNotesLock;
std::vector<std::string> gNotes;  // guarded by gNotesLock

}  // namespace

extern "C" void moTestProbe_Note(const char* plugin, const char* event)
{
	std::lock_guard<std::mutex> hold(gNotesLock);
	gNotes.push_back(std::string(plugin) + ":" + event);
}

std::vector<std::string> qoTakeFormatNotes()
{
	std::lock_guard<std::mutex> hold(gNotesLock);
	std::vector<std::string> taken;
	// The swap leaves gNotes empty under the same lock, so each note is handed out once.
	taken.swap(gNotes);
	return taken;
}

void qoLoadPageFormats()
{
	// The lambda runs on the first call only; the manager is never deleted, so the plug-ins stay
	// with it for the whole process.
	static jigManager* manager = [] {
		auto* made = new jigManager;
		const std::string folder = zTestPath("MO_TEST_PAGE_FORMATS_DIR");
		for (const char* name : {"/KiteFormat.so", "/LarkFormat.so"}) {
			auto* plugin = new jigPlugin;
			EXPECT_EQ(plugin->Open((folder + name).c_str()), 0) << name;
			made->Add(plugin);
		}
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}
