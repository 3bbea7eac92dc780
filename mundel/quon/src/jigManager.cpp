#include "jigManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "jigPlugin.h"
#include "zDirectory.h"
#include "zErrors.h"

jigManager::~jigManager()
{
	fPlugins.RemoveAndDeleteAll();
}

int32_t jigManager::LoadFromPath(const char* folder)
{
	std::unique_ptr<zDirectory> lister(zDirectory::Factory());
	if (lister == nullptr)
		return zerr_failed;
	if (int32_t err = lister->Open(folder); err < 0)
		return err;
	return LoadFromDirectory(*lister);
}

int32_t jigManager::LoadFromDirectory(zDirectory& directory)
{
	// Sorted, so that which plug-in comes first (and wins where two offer
	// the same thing) never depends on the file system's order.
	std::vector<std::string> paths;
	zString path;
	uint32_t flags = 0;
	directory.Restart();
	while (directory.GetNextFile(&path, &flags, true) == 0)
		paths.emplace_back(path.String());
	std::sort(paths.begin(), paths.end());

	for (const std::string& entry : paths) {
		auto plugin = std::make_unique<jigPlugin>();
		if (plugin->Open(entry.c_str()) == 0)
			Add(plugin.release());
	}
	return 0;
}

void jigManager::Add(jigPlugin* plugin)
{
	if (plugin != nullptr && fPlugins.Append(plugin) == nullptr)
		delete plugin;
}

int32_t jigManager::CountPlugins() const
{
	return int32_t(fPlugins.Count());
}

jigIterator::jigIterator(jigManager& manager, const char* name)
	: fManager(manager), fName(name)
{
}

void jigIterator::seek(zList<jigPlugin*>::Entry* from)
{
	fCurrent = from;
	while (fCurrent != nullptr && fCurrent->Value()->QueryInterface(fName, nullptr) != 0)
		fCurrent = fCurrent->Next();
}

void jigIterator::Init()
{
	seek(fManager.fPlugins.First());
}

void jigIterator::Next()
{
	if (fCurrent != nullptr)
		seek(fCurrent->Next());
}

jigPlugin* jigIterator::Plugin() const
{
	return fCurrent != nullptr ? fCurrent->Value() : nullptr;
}

int32_t jigIterator::GetInterface(void** out)
{
	if (fCurrent == nullptr) {
		if (out != nullptr)
			*out = nullptr;
		return zerr_failed;
	}
	return fCurrent->Value()->QueryInterface(fName, out);
}
