/*
 * Makes renderers for PDF file records and describes itself once per listing. CreateRenderer
 * checks the record, marks it handled, opens the file and passes the new renderer to the caller's
 * list. BeginDescribe must come before each round of Describe, as it resets the count that ends
 * the round.
 */
#include <cstring>

#include "moMediaKeys.h"
#include "roMold.h"
#include "roQuartzPDFRenderer.h"
#include "xCUnknown.h"
#include "zFSPath.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// Claims "file" records whose url ends in ".pdf" exactly (lower case);
// any other file is left to the later molds. One thread at a time (the
// registry's lock).
class roQuartzPDFMold : public xCObject<roXIFactoryMold> {
public:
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
	int32_t Describe(zRecord* record) override;

private:
	int32_t fDescribed = 0;
};

int32_t roQuartzPDFMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup*, xIUnknown*, zRecord*, bool* outHandled, zRecord* result)
{
	if (source == nullptr || !source->ExistsID(kMoType) || !source->ExistsName("url"))
		return roQuartzPDFRenderer::kErrNoTypeOrURL;
	const char* url = source->AsCString("url", "");
	if (strcmp(source->AsCString(kMoType, ""), "file") != 0 || !zFSPath::HasExtension(url, "pdf"))
		return roQuartzPDFRenderer::kErrNotAPDF;
	// Set before the file is opened: a PDF that fails to open still counts as handled, and the
	// error goes back. A refused record leaves outHandled as the caller set it.
	if (outHandled != nullptr)
		*outHandled = true;

	roQuartzPDFRenderer* renderer = nullptr;
	if (int32_t err = roQuartzPDFRenderer::Open(url, &renderer); err != 0)
		return err;
	// The reference from Open goes with the renderer into the list; with no list it is given up
	// here.
	if (renderers != nullptr)
		renderers->Append(renderer);
	else
		renderer->Release();
	if (result != nullptr) {
		result->SetInt32(kMoVideoTracks, 1);
		result->SetInt32(kMoStillImageTracks, 1);
	}
	return 0;
}

int32_t roQuartzPDFMold::Describe(zRecord* record)
{
	// A null record is refused before the count moves, so it does not use up the round.
	if (record == nullptr || fDescribed++ > 0)
		return roQuartzPDFRenderer::kErrDescribedTwice;
	record->SetCString("name", "quartz pdf renderer");
	record->SetCString(kMoType, "file");
	return 0;
}

}  // namespace

roXIFactoryMold* roQuartzPDFMold_New()
{
	return new roQuartzPDFMold;
}
