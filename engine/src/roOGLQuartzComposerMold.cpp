#include <cstring>

#include "moMediaKeys.h"
#include "roMold.h"
#include "roOGLQuartzComposerRenderer.h"
#include "xCUnknown.h"
#include "zFSPath.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// Claims "file" records whose url ends in ".qtz" exactly. A composition
// that cannot be loaded is still claimed (and refused), so no later mold
// tries to read it as a movie. One thread at a time (the registry's lock).
class roOGLQuartzComposerMold : public xCObject<roXIFactoryMold> {
public:
	explicit roOGLQuartzComposerMold(roCompositionLoader loader) : fLoader(std::move(loader)) {}

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIFactoryMold))
			return GetInterface(static_cast<roXIFactoryMold*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override
	{
		if (record == nullptr || fDescribed++ > 0)
			return -1;
		record->SetCString("name", "quartz composer renderer");
		record->SetCString(kMoType, "file");
		return 0;
	}

private:
	const roCompositionLoader fLoader;
	int32_t fDescribed = 0;
};

int32_t roOGLQuartzComposerMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup* group, xIUnknown*, zRecord*, bool* outHandled, zRecord* result)
{
	if (group == nullptr)
		return roOGLQuartzComposerRenderer::kErrNoBufferGroup;
	if (source == nullptr || !source->ExistsID(kMoType) || !source->ExistsName("url") ||
		strcmp(source->AsCString(kMoType, ""), "file") != 0)
		return -1;
	const char* url = source->AsCString("url", "");
	if (!zFSPath::HasExtension(url, "qtz"))
		return -1;
	if (outHandled != nullptr)
		*outHandled = true;
	auto* renderer = new roOGLQuartzComposerRenderer(url, fLoader);
	if (renderer->InitResources() != 0) {
		renderer->Release();
		return -1;
	}
	// The prototype keeps no player: each user's renderer loads its own.
	renderer->ReleaseResources();
	if (renderers != nullptr)
		renderers->Append(renderer);
	else
		renderer->Release();
	if (result != nullptr)
		result->SetInt32(kMoVideoTracks, 1);
	return 0;
}

}  // namespace

roXIFactoryMold* roOGLQuartzComposerMold_New(roCompositionLoader loader)
{
	return new roOGLQuartzComposerMold(std::move(loader));
}
