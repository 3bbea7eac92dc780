/*
 * Test support for export formats: loads the plug-ins once per process, collects the events
 * reported through moTestProbe_Note, and supplies texts from a resource file. A bTextHooks
 * installs itself when built and clears the hook when destroyed, so two must not overlap.
 */
#include "bFormatTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moTestProbe.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

std::mutex gNotesLock;
std::vector<std::string> gNotes;  // guarded by gNotesLock

}  // namespace

// C linkage keeps the name unmangled. Both strings are copied, giving notes like "plugin:event".
extern "C" void moTestProbe_Note(const char* plugin, const char* event)
{
	std::lock_guard<std::mutex> hold(gNotesLock);
	gNotes.push_back(std::string(plugin) + ":" + event);
}

std::vector<std::string> bFormatNotes()
{
	std::lock_guard<std::mutex> hold(gNotesLock);
	return gNotes;
}

void bClearFormatNotes()
{
	std::lock_guard<std::mutex> hold(gNotesLock);
	gNotes.clear();
}

void bLoadTestFormats()
{
	// A static initialiser runs once, even with several callers; the manager is never deleted, so
	// the plug-ins stay loaded.
	static jigManager* manager = [] {
		auto* made = new jigManager;
		const std::string fakes = zTestPath("MO_TEST_EXPORT_FORMATS_DIR");
		for (const std::string& path : { fakes + "/QuillFormat.so", fakes + "/RavenFormat.so",
				fakes + "/PlainFormat.so", zTestPath("Z_PLUGINS_DIR", "ffmovie.plugin") }) {
			auto* plugin = new jigPlugin;
			EXPECT_EQ(plugin->Open(path.c_str()), 0) << path;
			made->Add(plugin);
		}
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}

bTextHooks::bTextHooks()
{
	zRecord file;
	const std::string path = zTestPath("Z_APP_RESOURCES_DIR", "patois_outputs_en.xml");
	EXPECT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, path.c_str()), 0) << path;
	const zRecord* language = file.Child(0);
	if (language != nullptr) {
		for (const zRecord* entry : language->Children())
			fTexts.emplace_back(entry->AsCString(kVarXMLTag, ""), entry->AsCString("s", ""));
	}
	// Comes last, so lookups find the texts complete.
	Install(this);
}

bTextHooks::~bTextHooks()
{
	Install(nullptr);
}

void bTextHooks::Set(const char* key, const char* text)
{
	// Goes in front because Lookup takes the first match, so it overrides the file's text.
	fTexts.insert(fTexts.begin(), { key, text });
}

bool bTextHooks::Has(const char* key) const
{
	for (const auto& entry : fTexts) {
		if (entry.first == key)
			return true;
	}
	return false;
}

zString bTextHooks::Lookup(const char* key)
{
	for (const auto& entry : fTexts) {
		if (key != nullptr && entry.first == key)
			return zString(entry.second.c_str());
	}
	// An unknown key is its own text; null gives an empty string.
	return zString(key != nullptr ? key : "");
}
