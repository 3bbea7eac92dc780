/*
 * Implements zDirectory with POSIX calls. Open stores the path and a directory handle, GetNextFile
 * advances that handle one entry at a time, and Restart opens the stored path again.
 */
#include "zDirectory.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "zErrors.h"

namespace {

// Lists through opendir/readdir (close-on-exec in the C library).
class zDirectory_posix : public zDirectory {
public:
	~zDirectory_posix() override { Close(); }

	int32_t Create(const char* path) override
	{
		// Makes one level, so the parent must exist; the process umask reduces the mode.
		return path != nullptr && mkdir(path, 0777) == 0 ? 0 : zerr_failed;
	}

	int32_t Delete(const char* path) override
	{
		return path != nullptr && rmdir(path) == 0 ? 0 : zerr_failed;
	}

	int32_t Open(const char* path) override
	{
		// Releases an earlier handle, which would leak when fHandle is overwritten.
		Close();
		if (path == nullptr)
			return zerr_failed;
		fPath = path;
		fHandle = opendir(path);
		return fHandle != nullptr ? 0 : zerr_failed;
	}

	int32_t Restart() override
	{
		// Open assigns to fPath, so it is given a copy rather than fPath's own text.
		zString path(fPath);
		return Open(path);
	}

	int32_t GetNextFile(zString* name, uint32_t* flags, bool fullPath) override
	{
		if (flags != nullptr)
			*flags = 0;
		if (fHandle == nullptr)
			return zerr_failed;
		const dirent* entry = readdir(fHandle);
		// The end of the listing and a read error give the same result.
		if (entry == nullptr)
			return zerr_failed;
		if (flags != nullptr && is_directory(entry))
			*flags = kIsDirectory;
		if (name != nullptr) {
			*name = fullPath ? fPath : zString();
			if (fullPath)
				*name += "/";
			*name += entry->d_name;
		}
		return 0;
	}

	int32_t Close() override
	{
		if (fHandle != nullptr)
			closedir(fHandle);
		// Cleared so that a second Close, or the destructor after it, does nothing.
		fHandle = nullptr;
		return 0;
	}

private:
	// Links count as what they point to, as opening the entry would.
	bool is_directory(const dirent* entry) const
	{
		if (entry->d_type == DT_DIR)
			return true;
		// Other known types are settled without a stat call; file systems that don't report a
		// type, and links, need one.
		if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
			return false;
		struct stat info;
		// A link whose target is missing fails here and counts as no directory.
		return fstatat(dirfd(fHandle), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
	}

	DIR* fHandle = nullptr;
	zString fPath;  // as given to Open
};

}  // namespace

zDirectory* zDirectory::Factory()
{
	// Gives null when memory runs out, which Exists and MakeSureExists test for.
	return new (std::nothrow) zDirectory_posix;
}
