#include "bAssetManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bKeys.h"
#include "bStartupStatus.h"
#include "bTableLocks.h"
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

// A live asset as a refresh finds it; an unavailable one described again
// gets its renderers made before the table is locked.
struct bAssetManager::LiveAsset {
	int32_t id = 0;
	std::string unique;
	std::unique_ptr<zRecord> unavailable;  // a copy of the asset, when unavailable
	bool described = false;
	bRendererList renderers;
};

std::vector<bAssetManager::LiveAsset> bAssetManager::live_assets()
{
	std::vector<LiveAsset> live;
	bReadLock lock(this);
	for (const zRecord* asset : GetRecord(fAssetsRootID)->Children()) {
		if (!is_live(asset->AsInt32(kKeyMediaType, kMediaNone)))
			continue;
		LiveAsset& entry = live.emplace_back();
		entry.id = asset->RecordID();
		entry.unique = asset->AsCString(kKeyUniqueID, "");
		if (asset->AsBool(kKeyUnavailable, false)) {
			entry.unavailable = std::make_unique<zRecord>();
			entry.unavailable->Copy(*asset, false, false);
		}
	}
	return live;
}

// The molds make renderers without the table lock: opening a device may
// take a while, and every reader of the table would wait. The table is
// locked once, to file what was made; an asset that changed meanwhile is
// left as it is now.
void bAssetManager::RefreshMoldAssets(std::vector<int32_t>* added, std::vector<int32_t>* changed)
{
	if (fMolds == nullptr)
		return;
	fMolds->RefreshAll();
	const std::vector<std::unique_ptr<zRecord>> descriptions = mold_descriptions();
	std::vector<LiveAsset> live = live_assets();
	std::vector<LiveAsset*> revived;
	std::vector<const zRecord*> devices;
	for (const std::unique_ptr<zRecord>& description : descriptions) {
		if (is_excluded(*description) || !description->ExistsID(kKeyUrl))
			continue;
		const std::string unique = description->AsCString(kKeyUniqueID, "");
		auto known = std::find_if(live.begin(), live.end(),
			[&unique](const LiveAsset& asset) { return !asset.described && asset.unique == unique; });
		if (known == live.end()) {
			if (zString(description->AsCString(kKeyType, "")) == "capture")
				devices.push_back(description.get());
			continue;
		}
		known->described = true;
		if (known->unavailable != nullptr
			&& make_renderers(*known->unavailable, nullptr, nullptr, &known->renderers) == 0
			&& !known->renderers.empty())
			revived.push_back(&*known);
	}
	bRendererList toPoll = add_devices(devices, added);
	xRef<roBufferGroup> group;
	{
		bWriteLock lock(this);
		group = xRef<roBufferGroup>::Retain(fBufferGroup);
		for (LiveAsset* asset : revived) {
			zRecord* record = asset_locked(asset->id);
			if (record == nullptr || asset->unique != record->AsCString(kKeyUniqueID, "")
				|| !record->AsBool(kKeyUnavailable, false))
				continue;
			set_asset_sources_locked(asset->renderers, record);
			add_listeners_locked(asset->renderers, asset->id);
			record->SetBool(kKeyUnavailable, false);
			changed->push_back(asset->id);
			toPoll.insert(toPoll.end(), asset->renderers.begin(), asset->renderers.end());
		}
		for (const LiveAsset& asset : live) {
			zRecord* record = asset.described ? nullptr : asset_locked(asset.id);
			if (record == nullptr)
				continue;
			record->SetBool(kKeyUnavailable, true);
			changed->push_back(asset.id);
		}
	}
	for (const xRef<roRenderer>& renderer : toPoll)
		renderer->SetBufferGroup(group.Get());
}

// Adds each new capture device (AddAsset makes its renderers before it
// locks the table); the new assets' renderers, to be polled.
bRendererList bAssetManager::add_devices(const std::vector<const zRecord*>& devices, std::vector<int32_t>* added)
{
	bRendererList made;
	for (const zRecord* description : devices) {
		int32_t id = 0;
		if (FindByUniqueId(description->AsCString(kKeyUniqueID, "")) != 0
			|| AddAsset(*description, &id, nullptr, false) != 0)
			continue;
		added->push_back(id);
		bReadLock lock(this);
		const zRecord* asset = asset_locked(id);
		if (asset == nullptr)
			continue;
		for (const zRecord* source : asset->Children()) {
			roRenderer* renderer = nullptr;
			if (fCache->Find(source->RecordID(), &renderer))
				made.push_back(xRef<roRenderer>::Retain(renderer));
		}
	}
	return made;
}
