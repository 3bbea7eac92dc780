/*
 * Keeps one folder path for the whole process behind a mutex and joins names to it; a null folder
 * becomes empty.
 */
#include "roResources.h"

#include <mutex>

namespace {

std::mutex gLock;
std::string gFolder;  // guarded by gLock

}  // namespace

namespace roResources {

void SetFolder(const char* folder)
{
	std::lock_guard<std::mutex> lock(gLock);
	gFolder = folder != nullptr ? folder : "";
}

std::string Path(const char* name)
{
	std::lock_guard<std::mutex> lock(gLock);
	return gFolder + "/" + name;
}

}  // namespace roResources
