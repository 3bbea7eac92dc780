/*
 * Offers a generic filter and the catalogue's transitions to a registry as records, and turns a
 * chosen record back into a renderer. BeginDescribe gathers the transition names the catalogue can
 * make, repeated Describe calls hand out one record per call until -1 ends the walk, and
 * EndDescribe drops the names. CreateRenderer works from its record alone and needs no walk before
 * it.
 */
#include <cstring>
#include <string>
#include <vector>

#include "roCoreImageFilterRenderer.h"
#include "roFieldIDs.h"
#include "roFilterLibrary.h"
#include "roMold.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"

namespace {

constexpr const char* kGeneric = "roCoreImageFilterRenderer";
constexpr const char* kClass = "core_image";

// One generic filter description, then one per transition the catalogue
// makes. One thread at a time (the registry's lock).
class ro_core_image_mold : public xCObject<roXIFactoryMold> {
public:
	explicit ro_core_image_mold(roImageFilterCatalogue* catalogue) : fCatalogue(catalogue) {}

	void Refresh() override {}
	void BeginDescribe() override
	{
		fDescribed = 0;
		fTransitions.clear();
		for (const char* name : roFilterLibrary::TransitionNames()) {
			// Making the filter is the test of support: a name the catalogue cannot make is left
			// out of the descriptions.
			if (fCatalogue != nullptr && fCatalogue->Make(name) != nullptr)
				fTransitions.push_back(name);
		}
	}
	void EndDescribe() override { fTransitions.clear(); }
	int32_t Describe(zRecord* record) override;
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*, zRecord*,
		bool* outHandled, zRecord*) override;

private:
	roImageFilterCatalogue* fCatalogue;
	int32_t fDescribed = 0;
	std::vector<std::string> fTransitions;
};

int32_t ro_core_image_mold::Describe(zRecord* record)
{
	// With two transitions, index 0 is the generic filter and 1 and 2 are the transitions; the
	// fourth call finds 3 > 2 and returns -1.
	if (record == nullptr || fDescribed > int32_t(fTransitions.size()))
		return -1;
	const int32_t index = fDescribed++;
	record->SetCString("class", kClass);
	if (index == 0) {
		record->SetCString("name", kGeneric);
		record->SetCString("type", "filter");
		record->SetCString("url", kGeneric);
		record->SetCString(kRoFieldUniqueID, kGeneric);
		return 0;
	}
	const std::string& name = fTransitions[size_t(index - 1)];
	record->SetCString("type", "transition");
	record->SetCString("url", name.c_str());
	record->SetCString(kRoFieldUniqueID, name.c_str());
	std::unique_ptr<roImageFilter> filter = fCatalogue->Make(name.c_str());
	record->SetCString("name", filter != nullptr ? filter->DisplayName() : name.c_str());
	return 0;
}

int32_t ro_core_image_mold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*,
	xIUnknown*, zRecord*, bool* outHandled, zRecord*)
{
	if (source == nullptr || renderers == nullptr || outHandled == nullptr || !source->ExistsName("type")
		|| !source->ExistsName("url") || !source->ExistsName("class")
		|| std::strcmp(source->AsCString("class", ""), kClass) != 0)
		return -1;
	const char* type = source->AsCString("type", "");
	const bool transition = std::strcmp(type, "transition") == 0;
	if (!transition && std::strcmp(type, "filter") != 0)
		return -1;
	// A filter record passes an empty name, so the renderer runs a filter chain; its url must
	// exist but is not used.
	auto* renderer = new roCoreImageFilterRenderer(transition ? source->AsCString("url", "") : "", fCatalogue);
	if (renderers->Append(renderer) == nullptr) {
		renderer->Release();
		return -1;
	}
	*outHandled = true;
	return 0;
}

}  // namespace

roXIFactoryMold* roCoreImageFilterMold_New(roImageFilterCatalogue* catalogue)
{
	// Shared by the molds made without a catalogue. A mold keeps a plain pointer and hands it to
	// its renderers, so a catalogue passed in must outlive them.
	static roFilterLibrary library;
	return new ro_core_image_mold(catalogue != nullptr ? catalogue : &library);
}
