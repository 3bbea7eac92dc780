#include "bAssetManager.h"

#include <algorithm>

#include "bKeys.h"
#include "bStartupStatus.h"
#include "roBufferGroup.h"
#include "roMoldRegistry.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zRecord.h"

namespace {

bool is_excluded(const zRecord& description)
{
	return description.AsBool("excluded", false);
}

bool is_live(int32_t mediaType)
{
	return mediaType == kMediaLiveVideo || mediaType == kMediaLiveAudio || mediaType == kMediaLiveAudioVideo;
}

}  // namespace

// The molds' descriptions, collected before anything is added, so that no
// mold is asked to make renderers while its walk is under way.
std::vector<std::unique_ptr<zRecord>> bAssetManager::mold_descriptions()
{
	std::vector<std::unique_ptr<zRecord>> descriptions;
	if (fMolds == nullptr)
		return descriptions;
	roMoldIterator* walk = fMolds->NewIterator();
	if (walk == nullptr)
		return descriptions;
	for (;;) {
		auto description = std::make_unique<zRecord>();
		if (!walk->Next(description.get()))
			break;
		descriptions.push_back(std::move(description));
	}
	walk->Finish();
	delete walk;
	return descriptions;
}

void bAssetManager::AddMoldAssets(zRecord* errors)
{
	for (const std::unique_ptr<zRecord>& description : mold_descriptions()) {
		const char* unique = description->AsCString(kKeyUniqueID, nullptr);
		if (is_excluded(*description) || !description->ExistsID(kKeyUrl) || unique == nullptr ||
			FindByUniqueId(unique) != 0)
			continue;
		const char* name = description->AsCString(kKeyName, "");
		splash_set_status("Loading", name);
		int32_t id = 0;
		if (int32_t err = AddAsset(*description, &id, nullptr, false); err != 0 && errors != nullptr) {
			auto* failure = new zRecord;
			failure->SetInt32("error", err);
			failure->SetCString(kKeyName, name);
			errors->AddChild(failure, zRecord::kAppend);
		}
	}
}

void bAssetManager::RefreshMoldAssets(std::vector<int32_t>* added, std::vector<int32_t>* changed)
{
	if (fMolds == nullptr)
		return;
	fMolds->RefreshAll();
	const std::vector<std::unique_ptr<zRecord>> descriptions = mold_descriptions();
	bRendererList toPoll;
	xRef<roBufferGroup> group;
	LockWrite();
	group = xRef<roBufferGroup>::Retain(fBufferGroup);
	std::vector<int32_t> live;
	for (const zRecord* asset : GetRecord(fAssetsRootID)->Children())
		if (is_live(asset->AsInt32(kKeyMediaType, kMediaNone)))
			live.push_back(asset->RecordID());

	for (const std::unique_ptr<zRecord>& description : descriptions) {
		if (is_excluded(*description) || !description->ExistsID(kKeyUrl))
			continue;
		const char* unique = description->AsCString(kKeyUniqueID, "");
		auto known = std::find_if(live.begin(), live.end(), [this, unique](int32_t id) {
			return zString(GetRecord(id)->AsCString(kKeyUniqueID, nullptr)) == unique;
		});
		if (known != live.end()) {
			zRecord* asset = GetRecord(*known);
			bRendererList renderers;
			if (asset->AsBool(kKeyUnavailable, false) && make_renderers(*asset, nullptr, nullptr, &renderers) == 0 &&
				!renderers.empty()) {
				set_asset_sources_locked(renderers, asset);
				add_listeners_locked(renderers, asset->RecordID());
				asset->SetBool(kKeyUnavailable, false);
				changed->push_back(asset->RecordID());
				toPoll.insert(toPoll.end(), renderers.begin(), renderers.end());
			}
			live.erase(known);
			continue;
		}
		int32_t id = 0;
		if (zString(description->AsCString(kKeyType, "")) != "capture" || FindByUniqueId(unique) != 0 ||
			AddAsset(*description, &id, nullptr, false) != 0)
			continue;
		added->push_back(id);
		for (const zRecord* source : GetRecord(id)->Children()) {
			roRenderer* renderer = nullptr;
			if (fCache->Find(source->RecordID(), &renderer))
				toPoll.push_back(xRef<roRenderer>::Retain(renderer));
		}
	}
	for (int32_t id : live) {
		GetRecord(id)->SetBool(kKeyUnavailable, true);
		changed->push_back(id);
	}
	UnlockWrite();
	for (const xRef<roRenderer>& renderer : toPoll)
		renderer->SetBufferGroup(group.Get());
}
