/*
 * Hands out pictures by relative name from a list of folders, decoding each one once and sharing
 * it afterwards. GetByURL checks the name, looks in fCache and otherwise has read_locked search
 * the folders; Return gives a use back. The provider owns the pictures, and fLock guards the cache
 * and its counts.
 */
#include "clPictureProvider.h"

#include <cstdlib>
#include <cstring>

#include "clPicture.h"
#include "zFSPath.h"

namespace {

// The real path of a file or folder (links followed), empty when it does
// not exist.
std::string real_path(const char* path)
{
	char* resolved = realpath(path, nullptr);
	if (resolved == nullptr)
		return std::string();
	std::string text(resolved);
	std::free(resolved);
	return text;
}

}  // namespace

// Refuses absolute names and any segment that is exactly "..": "a/../b" fails, while "a..b/c"
// passes. Links are not looked at here; read_locked deals with them through real paths.
bool clIsSafePictureName(const char* name)
{
	if (name == nullptr || *name == 0 || *name == '/')
		return false;
	for (const char* segment = name; segment != nullptr;) {
		const char* slash = std::strchr(segment, '/');
		size_t length = slash != nullptr ? size_t(slash - segment) : std::strlen(segment);
		if (length == 2 && segment[0] == '.' && segment[1] == '.')
			return false;
		segment = slash != nullptr ? slash + 1 : nullptr;
	}
	return true;
}

clPathPictureProvider::clPathPictureProvider(const char* folder)
{
	if (folder != nullptr)
		fFolders.emplace_back(folder);
}

clPathPictureProvider::clPathPictureProvider(const zList<const zString*>& folders)
{
	for (const zString* folder : folders)
		if (folder != nullptr)
			fFolders.push_back(*folder);
}

clPathPictureProvider::~clPathPictureProvider()
{
	std::lock_guard lock(fLock);
	fCache.clear();
}

clPicture* clPathPictureProvider::GetByName(const char*)
{
	return nullptr;
}

clPicture* clPathPictureProvider::GetByURL(const char* name)
{
	if (!clIsSafePictureName(name))
		return nullptr;
	// Held through the decoding too, so two threads asking for the same new name do not both read
	// it.
	std::lock_guard lock(fLock);
	if (auto found = fCache.find(name); found != fCache.end()) {
		found->second.useCount++;
		return found->second.picture.get();
	}
	std::unique_ptr<clPicture> picture = read_locked(name);
	if (picture == nullptr)
		return nullptr;
	// Return finds the entry by this ID, so it must equal the cache key.
	picture->SetUniqueID(name);
	Entry& entry = fCache[name];
	entry.picture = std::move(picture);
	entry.useCount = 1;
	return entry.picture.get();
}

// Only lowers the count. The entry stays cached at zero, so a later GetByURL needs no new
// decoding.
void clPathPictureProvider::Return(clPicture* picture)
{
	if (picture == nullptr)
		return;
	std::lock_guard lock(fLock);
	auto found = fCache.find(picture->UniqueID());
	if (found != fCache.end())
		found->second.useCount--;
}

int32_t clPathPictureProvider::UseCount(const char* name) const
{
	if (name == nullptr)
		return -1;
	std::lock_guard lock(fLock);
	auto found = fCache.find(name);
	return found != fCache.end() ? found->second.useCount : -1;
}

std::unique_ptr<clPicture> clPathPictureProvider::read_locked(const char* name) const
{
	// Folders are tried in order, and the first file that decodes wins; a broken one does not stop
	// the search.
	for (const zString& folder : fFolders) {
		std::string root = real_path(folder.String());
		if (root.empty())
			continue;
		// With the closing slash, a root of "/a/pic" does not match a file in "/a/pics".
		if (root.back() != '/')
			root += '/';
		zFSPath path(folder);
		path.GoChild(name);
		// The file read is the one checked: its real path, inside the
		// folder's real path.
		std::string file = real_path(path.String());
		if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0)
			continue;
		auto picture = std::make_unique<clPicture>();
		if (picture->ReadFromFile(file.c_str()) == 0)
			return picture;
	}
	return nullptr;
}
