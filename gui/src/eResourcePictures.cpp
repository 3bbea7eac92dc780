/*
 * Serves pictures from the resource folder by passing requests to a path provider made at first
 * need. Until the folder is known, requests give null and the next one tries again; once made, the
 * provider keeps its folder even if the resource path changes.
 */
#include "eResourcePictures.h"

#include "eResources.h"

eResourcePictures::eResourcePictures(eResources* resources) : fResources(resources)
{
}

eResourcePictures::~eResourcePictures() = default;

clPictureProvider* eResourcePictures::provider()
{
	if (fProvider == nullptr && fResources != nullptr) {
		zString folder;
		if (fResources->GetResourcePath("", &folder, false) == 0)
			fProvider = std::make_unique<clPathPictureProvider>(folder.String());
	}
	return fProvider.get();
}

clPicture* eResourcePictures::GetByName(const char* name)
{
	clPictureProvider* folder = provider();
	return folder != nullptr ? folder->GetByName(name) : nullptr;
}

clPicture* eResourcePictures::GetByURL(const char* name)
{
	clPictureProvider* folder = provider();
	return folder != nullptr ? folder->GetByURL(name) : nullptr;
}

void eResourcePictures::Return(clPicture* picture)
{
	if (fProvider != nullptr)
		fProvider->Return(picture);
}
