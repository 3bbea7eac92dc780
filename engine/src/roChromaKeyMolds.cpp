#include <cstring>

#include "moMediaKeys.h"
#include "roChromaKeyRenderer.h"
#include "roFieldIDs.h"
#include "roMold.h"
#include "roMoldMakers.h"
#include "roOGLChromaKeyRenderer.h"
#include "xCUnknown.h"
#include "zErrors.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// What both chroma-key molds share: one description per walk, the same
// for the software and the GPU key, so documents name the filter alike
// whichever one the machine runs.
class ro_chroma_key_mold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override
	{
		if (record == nullptr || fDescribed > 0)
			return zerr_failed;
		fDescribed++;
		record->SetCString("name", "chroma key");
		record->SetCString("url", "CHROMA_KEY_URL_KEY");
		record->SetCString("class", "chroma_key");
		record->SetCString(kRoFieldUniqueID, "chroma key");
		record->SetCString("type", "filter");
		return 0;
	}

protected:
	// Appends the renderer (the list takes the reference) and reports the
	// source handled.
	static int32_t append(roRenderer* renderer, zList<roRenderer*>* renderers, bool* outHandled)
	{
		if (renderers == nullptr || renderers->Append(renderer) == nullptr) {
			renderer->Release();
			return zerr_failed;
		}
		*outHandled = true;
		return 0;
	}

private:
	int32_t fDescribed = 0;
};

bool is_filter(const zRecord* source)
{
	return source != nullptr && std::strcmp(source->AsCString("type", ""), "filter") == 0;
}

class ro_soft_chroma_key_mold : public ro_chroma_key_mold {
public:
	// A filter record whose "class" is "chroma_key"; the info record is
	// told the renderer makes video.
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*,
		xIUnknown*, zRecord*, bool* outHandled, zRecord* result) override
	{
		if (outHandled == nullptr || !is_filter(source)
			|| std::strcmp(source->AsCString("class", ""), "chroma_key") != 0)
			return zerr_failed;
		if (result != nullptr)
			result->SetInt32(kMoVideoTracks, 1);
		return append(new roSoftChromaKeyRenderer, renderers, outHandled);
	}
};

class ro_gpu_chroma_key_mold : public ro_chroma_key_mold {
public:
	// A filter record whose unique id is "chroma key".
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*,
		xIUnknown*, zRecord*, bool* outHandled, zRecord*) override
	{
		if (outHandled == nullptr || !is_filter(source)
			|| std::strcmp(source->AsCString(kRoFieldUniqueID, ""), "chroma key") != 0)
			return zerr_failed;
		return append(new roOGLChromaKeyRenderer, renderers, outHandled);
	}
};

}  // namespace

roXIFactoryMold* roSoftChromaKeyFactoryMaker::New()
{
	return new ro_soft_chroma_key_mold;
}

roXIFactoryMold* roOGLChromaKeyFactoryMaker::New()
{
	return new ro_gpu_chroma_key_mold;
}
