#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zList.h"
#include "zString.h"

class clPicture;

// Hands out pictures by name to whoever draws titles and takes them back
// when the drawing is done. The provider keeps the pictures: callers
// neither delete them nor use them after the provider is gone. A picture
// handed out may be drawn from (never into) on several threads at once.
class clPictureProvider {
public:
	virtual ~clPictureProvider() = default;

	virtual clPicture* GetByName(const char* name) = 0;
	virtual clPicture* GetByURL(const char* name) = 0;
	virtual void Return(clPicture* picture) = 0;
};

// A provider over one folder or a list of folders, searched in order. Each
// picture is read once and cached by its name until the provider goes;
// failures are not cached, so a later request searches again.
//
// Names come from title templates and documents, which are outside input:
// a name is a path relative to the folders, and one that is empty,
// absolute, or has a ".." segment is refused, as is one whose file,
// symbolic links followed, lies outside the folder.
//
// One provider is shared by every title renderer: every call is safe from
// any thread (look-ups, returns and destruction hold the provider's lock).
class clPathPictureProvider : public clPictureProvider {
public:
	explicit clPathPictureProvider(const char* folder);
	// Copies of the list's non-null folders, in list order.
	explicit clPathPictureProvider(const zList<const zString*>& folders);
	~clPathPictureProvider() override;

	// Always null: pictures are found by GetByURL only.
	clPicture* GetByName(const char* name) override;
	// The picture of that name, its use count raised by one; null when the
	// name is refused or no folder holds a readable picture of that name.
	clPicture* GetByURL(const char* name) override;
	// Lowers the use count of the cached picture with that unique id; the
	// picture stays cached. A picture not cached here changes nothing.
	void Return(clPicture* picture) override;

	// Outstanding GetByURL calls less Return calls for the name; -1 when it
	// is not cached.
	int32_t UseCount(const char* name) const;

private:
	struct Entry {
		std::unique_ptr<clPicture> picture;
		int32_t useCount = 0;
	};

	std::unique_ptr<clPicture> read_locked(const char* name) const;

	std::vector<zString> fFolders;          // set at construction
	mutable std::mutex fLock;
	std::map<std::string, Entry> fCache;    // guarded by fLock
};

// Whether a picture name stays inside its folder by its text: not empty,
// not absolute, no ".." segment.
bool clIsSafePictureName(const char* name);
