/*
 * Finds the plug-in's files relative to the loaded module and checks paths before movies are
 * written or cached. ModulePath gives the starting point; the "For" variants take the module path
 * as an argument and do the composing, and LoadGUI parses the resource file that results. The
 * remaining functions stand alone and work on the path or references they are given.
 */
#include "mgQTUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "mgErrors.h"
#include "zDirectory.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

namespace {

constexpr size_t kMaxResourcePath = 2047;

std::string folder_of(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	// "/a/b.so" gives "/a" and a bare "b.so" gives "."; "/b.so" gives an empty string, which still
	// forms a path from the root once "/Resources/" is added.
	return slash != nullptr ? std::string(path, size_t(slash - path)) : std::string(".");
}

}  // namespace

bool mgQTUtils::ModulePath(zString& out)
{
	Dl_info info{};
	// The address of a function in this module makes dladdr name this module and not the host
	// program. Unlike most calls, dladdr returns 0 for failure.
	if (dladdr(reinterpret_cast<void*>(&mgQTUtils::ModulePath), &info) == 0 || info.dli_fname == nullptr ||
		info.dli_fname[0] == '\0')
		return false;
	out = info.dli_fname;
	return true;
}

void mgQTUtils::GUIPluginPathFor(const char* modulePath, zString& out)
{
	// The bare name stands unless the bundle folder exists beside the module.
	out = "moviegui.plugin";
	if (modulePath == nullptr || modulePath[0] == '\0')
		return;
	const std::string bundle = folder_of(modulePath) + "/PlugIns/moviegui.plugin";
	if (zDirectory::Exists(bundle.c_str()))
		out = bundle.c_str();
}

bool mgQTUtils::GUIResourcePathFor(const char* modulePath, const char* file, zString& out)
{
	if (modulePath == nullptr || modulePath[0] == '\0' || file == nullptr)
		return false;
	const std::string path = folder_of(modulePath) + "/Resources/" + file;
	if (path.size() > kMaxResourcePath)
		return false;
	out = path.c_str();
	return true;
}

void mgQTUtils::GUIPluginPath(zString& out)
{
	zString module;
	GUIPluginPathFor(ModulePath(module) ? module.String() : nullptr, out);
}

void mgQTUtils::GUIResourcePath(const char* file, zString& out)
{
	zString module;
	if (ModulePath(module))
		GUIResourcePathFor(module, file, out);
}

zRecord* mgQTUtils::LoadGUI(const char* file)
{
	zString path;
	GUIResourcePath(file, path);
	// GUIResourcePath reports failure only by leaving path as it was, here empty.
	if (path.Length() == 0)
		return nullptr;
	auto record = std::make_unique<zRecord>();
	if (zXML::ParseFile(zXML::kOptAttributes, record.get(), path) != 0)
		return nullptr;
	// The caller owns the record; until here a failed parse frees it.
	return record.release();
}

int32_t mgQTUtils::MakeWritableFSSpec(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return mgerr_not_writable;
	// Without O_TRUNC, so that probing a movie about to be replaced
	// leaves it whole; O_EXCL first tells whether the probe made the file.
	bool made = true;
	int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
	if (file < 0 && errno == EEXIST) {
		made = false;
		// An existing file is opened without O_CREAT, so one that vanished in between is not made
		// anew, and links to a writable file are accepted.
		file = open(path, O_WRONLY | O_CLOEXEC);
	}
	if (file < 0)
		return mgerr_not_writable;
	close(file);
	// Only a file the probe itself made is removed.
	if (made)
		unlink(path);
	return 0;
}

int32_t mgQTUtils::GetAliasResolvedPath(zString& path)
{
	if (path.Length() == 0)
		return mgerr_alias_text;
	// realpath allocates the result with malloc, hence free as the deleter. It fails for a path
	// that does not exist.
	std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
	if (resolved == nullptr)
		return mgerr_alias_resolve;
	path = resolved.get();
	return 0;
}

bool mgQTUtils::CanUseDiskCache(const char* anchor, const std::function<const char*(int32_t index)>& reference)
{
	if (anchor == nullptr || anchor[0] == '\0' || !reference)
		return false;
	// Data references are numbered from 1.
	int32_t fetched = 0;
	// Stops at the first null or empty reference. With anchor "a", the references "a", "a" give
	// true, "a", "b" give false, and none at all give false.
	for (int32_t index = 1;; index++) {
		const char* text = reference(index);
		if (text == nullptr || text[0] == '\0')
			break;
		if (std::strcmp(text, anchor) != 0)
			return false;
		fetched++;
	}
	return fetched > 0;
}
