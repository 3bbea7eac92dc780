#pragma once
#include <memory>

#include "clPictureProvider.h"

class eResources;

// Pictures of the resource folder for views, grids and titles, loaded,
// cached and counted by a folder provider made on the first request.
// Without a resource folder every request gives null. Main thread.
class eResourcePictures : public clPictureProvider {
public:
	explicit eResourcePictures(eResources* resources);  // not owned
	~eResourcePictures() override;

	clPicture* GetByName(const char* name) override;
	clPicture* GetByURL(const char* name) override;
	void Return(clPicture* picture) override;

private:
	clPictureProvider* provider();  // null without a resource folder

	eResources* fResources;  // not owned
	std::unique_ptr<clPathPictureProvider> fProvider;
};
