/*
 * Makes a title renderer for each source record it recognises by type and describes that one kind
 * of renderer to whoever lists them. The picture provider and fonts given at construction are
 * handed on to every renderer it makes.
 */
#include <cstring>
#include <memory>

#include "clPictureProvider.h"
#include "moMediaKeys.h"
#include "roMold.h"
#include "roVeilRenderer.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// Claims records whose 'type' is exactly "veil" or "veil_template". One
// thread at a time (the registry's lock).
class roVeilMold : public xCObject<roXIFactoryMold> {
public:
	roVeilMold(const zList<const zString*>& folders, const clFontManager* fonts)
		: fProvider(std::make_shared<clPathPictureProvider>(folders)), fFonts(fonts)
	{
	}

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIFactoryMold))
			return GetInterface(static_cast<roXIFactoryMold*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*,
		zRecord*, bool* outHandled, zRecord*) override
	{
		// Returning -1 without touching outHandled marks the record as not claimed here.
		if (source == nullptr || !source->ExistsID(kMoType))
			return -1;
		const char* type = source->AsCString(kMoType, "");
		if (strcmp(type, "veil") != 0 && strcmp(type, "veil_template") != 0)
			return -1;
		if (outHandled != nullptr)
			*outHandled = true;
		auto* renderer = new roVeilRenderer(source, fProvider, fFonts);
		// The list receives the renderer's first reference; with no list it is released at once,
		// and the record still counts as handled.
		if (renderers != nullptr)
			renderers->Append(renderer);
		else
			renderer->Release();
		return 0;
	}
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override
	{
		// The first record after BeginDescribe is filled and later ones get -1, which ends the
		// listing. A null record is refused without being counted.
		if (record == nullptr || fDescribed++ > 0)
			return -1;
		record->SetCString("name", "veil renderer");
		record->SetCString(kMoType, "veil");
		return 0;
	}

private:
	// Shared with the renderers, which may outlive the mold.
	std::shared_ptr<clPictureProvider> fProvider;
	// Not owned, and passed on as a plain pointer, so the font manager must outlive the renderers
	// as well.
	const clFontManager* fFonts;
	int32_t fDescribed = 0;
};

}  // namespace

roXIFactoryMold* roVeilMold_New(const zList<const zString*>& pictureFolders, const clFontManager* fonts)
{
	return new roVeilMold(pictureFolders, fonts);
}
