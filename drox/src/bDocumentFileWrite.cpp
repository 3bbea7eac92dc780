/*
 * Turns the live assets, chroma key data and shots into one record tree under fRoot and writes
 * that tree out as XML. Each part is copied under a read lock and then edited as a copy, so the
 * live tables stay as they are. On the way, numeric asset IDs give way to unique IDs, for which
 * the shots depend on fIndex. An asset marked not to be saved is left out together with the shots
 * made from it. CollectNewDevices goes the other way and compares the assets in the tree with the
 * live sources present now.
 */
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bDocumentFileIndex.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoFilterParams.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zOS.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStream.h"
#include "zXML.h"

namespace {

// What only a running document knows: never written.
constexpr zVarID kRunTimeKeys[] = { kKeyIconState, kKeyUnavailable, kKeyShotID, kKeyDataFlowState,
	kKeyDeviceAspectRatio, kKeyRecordIndex };

bool write_is_live(int32_t type)
{
	return type == kMediaLiveVideo || type == kMediaLiveAudio || type == kMediaLiveAudioVideo;
}

// Looks at direct children only and returns the first match, still owned by record. A child
// without a tag reads as "" and so does not match.
zRecord* write_tagged_child(zRecord* record, const char* tag)
{
	for (zRecord* child : record->Children()) {
		if (std::strcmp(child->AsCString(kVarXMLTag, ""), tag) == 0)
			return child;
	}
	return nullptr;
}

}  // namespace

int32_t bDocumentFile::Write(zStream* stream, int32_t version)
{
	if (stream == nullptr)
		return -1;
	if (fRoot == nullptr)
		fRoot = std::make_unique<zRecord>();
	// Has to come before write_shots, which finds the asset of each shot through fIndex.
	index_assets();
	fRoot->SetCString(kVarXMLTag, "document");
	fRoot->SetInt32("version", version);
	char system[32];
	fRoot->SetCString("os", zOS::GetShortName(system));
	// A stream without a name leaves an original_document_path already in the tree untouched.
	if (stream->Name() != nullptr && *stream->Name() != 0)
		fRoot->SetCString("original_document_path", stream->Name());
	auto* assets = new zRecord;
	fRoot->AddChild(assets);
	write_assets(assets);
	auto* keys = new zRecord;
	fRoot->AddChild(keys);
	write_chroma_keys(keys);
	auto* shots = new zRecord;
	fRoot->AddChild(shots);
	write_shots(shots);
	return zXML::WriteStream(kWriteOptions, fRoot.get(), stream, "\n", 0);
}

void bDocumentFile::write_assets(zRecord* assets)
{
	// The lock covers just the copy. All edits below are made to the copy, so other threads wait
	// no longer than that.
	fAssets->LockRead();
	assets->Copy(*fAssets->GetRecord(fAssets->AssetsRootID()), true, false);
	fAssets->UnlockRead();
	assets->SetCString(kVarXMLTag, "assets");
	// Dropped assets are collected first and deleted after the loop, because removing a child here
	// would change the list being walked.
	std::vector<zRecord*> dropped;
	for (zRecord* asset : assets->Children()) {
		if (asset->AsBool(kKeyDontSave, false)) {
			dropped.push_back(asset);
			continue;
		}
		// The children go before DescribeAssetSources runs below, so that whatever it puts into
		// the record is not stripped again.
		while (asset->HasChildren())
			delete asset->RemoveChild(0);
		asset->SetCString(kVarXMLTag, "asset");
		for (zVarID key : kRunTimeKeys)
			asset->RemoveID(key);
		// A device's settings live in its renderers; the file keeps them.
		if (write_is_live(asset->AsInt32(kKeyMediaType, 0))) {
			// The copy has no record ID of its own, so the unique ID leads back to the live asset.
			// When it is not found the device is still written, without the description of its
			// sources.
			const int32_t id = find_unique(asset->AsCString(kKeyUniqueID, ""), false);
			if (id != 0)
				fAssets->DescribeAssetSources(id, asset);
		}
	}
	for (zRecord* asset : dropped)
		delete assets->RemoveChildPtr(asset);
}

// Without configurations the element stays untagged: an empty "xml_tag"
// element, which readers of every version skip.
void bDocumentFile::write_chroma_keys(zRecord* keys)
{
	fModel->LockRead();
	const zRecord* data = fModel->ChromaKeyDataRecord();
	if (data != nullptr && data->HasChildren()) {
		keys->Copy(*data, true, false);
		keys->SetCString(kVarXMLTag, "chroma_key_configurations");
		// The copied children stand in the same order as the originals, so the two lists are
		// walked in step. That is how each copy gets the record ID of its original, which the copy
		// itself does not carry.
		auto copy = keys->Children().begin();
		for (const zRecord* configuration : data->Children()) {
			(*copy)->SetCString(kVarXMLTag, "chroma_key_configuration");
			(*copy)->SetInt32(kRoFieldChromaConfigID, configuration->RecordID());
			++copy;
		}
	}
	fModel->UnlockRead();
}

// Copies the shots and exchanges their run-time source ID for the unique ID of their asset. A shot
// is dropped when it has no asset in the index, when that asset cannot be read, or when the asset
// is marked not to be saved.
void bDocumentFile::write_shots(zRecord* shots)
{
	fModel->LockRead();
	const zRecord* root = fModel->ShotsRecord();
	// The record IDs are noted under the same lock as the copy, so ids[n] belongs to the n-th
	// copied shot.
	std::vector<int32_t> ids;
	if (root != nullptr) {
		shots->Copy(*root, true, false);
		for (const zRecord* shot : root->Children())
			ids.push_back(shot->RecordID());
	}
	fModel->UnlockRead();
	shots->SetCString(kVarXMLTag, "shots");
	std::vector<zRecord*> dropped;
	size_t n = 0;
	for (zRecord* shot : shots->Children()) {
		shot->SetCString(kVarXMLTag, "shot");
		shot->RemoveID(kRoFieldTimestamp);
		// n moves on before any shot can be skipped. With IDs 7, 9 and 12 and the second shot
		// dropped, the third still looks up 12.
		const auto asset = fIndex->byShot.find(ids[n++]);
		zRecord record;
		if (asset == fIndex->byShot.end() || fAssets->GetAsset(asset->second, &record) != 0
			|| record.AsBool(kKeyDontSave, false)) {
			dropped.push_back(shot);
			continue;
		}
		shot->SetCString(kKeyUniqueID, record.AsCString(kKeyUniqueID, ""));
		shot->RemoveID(kRoFieldSourceID);
		// Runs while the events still hold numeric IDs; asset_keys_to_unique_ids then goes over
		// the whole shot.
		write_events(shot, false);
		asset_keys_to_unique_ids(shot);
	}
	for (zRecord* shot : dropped)
		delete shots->RemoveChildPtr(shot);
}

// Walks the event tree below record, children after their parent. dropSources makes the direct
// children lose their source ID; it is decided afresh at each level and not passed further down by
// itself.
void bDocumentFile::write_events(zRecord* record, bool dropSources)
{
	for (zRecord* event : record->Children()) {
		const int32_t type = event->AsInt32(kRoFieldEventType, 0);
		// An event that already has a tag keeps it, and an untagged event of another type stays
		// untagged.
		const bool named = event->ExistsID(kVarXMLTag);
		if (!named && (type == roTheater::kTypeSource || type == roTheater::kTypeShot
						  || type == roTheater::kTypeGroup || type == roTheater::kTypeFilter))
			event->SetCString(kVarXMLTag, "event");
		// This comes before the type is looked at, so a shot event whose source is dropped here
		// reads as source 0 below and gets no unique ID.
		if (dropSources)
			event->RemoveID(kRoFieldSourceID);
		bool childrenDrop = false;
		if (type == roTheater::kTypeFilter) {
			event->RemoveID(kRoFieldSourceID);
			event->RemoveID(kRoFieldTimestamp);
			if (zRecord* list = write_tagged_child(event, "filter_list"); list != nullptr)
				filter_params_to_names(*list, *fAssets);
		} else if (type == roTheater::kTypeGroup) {
			// A group with a scene is written by the scene's unique ID alone. A group without one
			// keeps its source ID, unless the parent had it dropped.
			if (const int32_t scene = event->AsInt32(kRoFieldSceneID, 0); scene != 0) {
				event->SetCString(kKeyUniqueID, unique_id_of(scene).String());
				event->RemoveID(kRoFieldSourceID);
				event->RemoveID(kRoFieldSceneID);
			}
		} else if (type == roTheater::kTypeShot && event->AsInt32(kRoFieldSourceID, 0) != 0) {
			event->SetCString(kKeyUniqueID, unique_id_of(event->AsInt32(kRoFieldSourceID, 0)).String());
			event->RemoveID(kRoFieldSourceID);
			// The unique ID on the shot event now names the source, so the source IDs directly
			// below it are dropped as well.
			childrenDrop = true;
		}
		write_events(event, childrenDrop);
	}
}

// Appends the IDs of live sources whose unique ID is not among the live assets in fRoot; outIDs is
// not cleared first. With devices A and B present and only A in the file, B's ID is added. Returns
// -1 when the tree has no assets element.
int32_t bDocumentFile::CollectNewDevices(std::vector<int32_t>* outIDs)
{
	const zRecord* assets = fRoot != nullptr ? zXML::LocateTag(fRoot.get(), kVarXMLTag, "assets") : nullptr;
	if (assets == nullptr || outIDs == nullptr)
		return -1;
	bAssetList* live = fAssets->NewLiveSourceList();
	if (live == nullptr)
		return -1;
	std::unordered_set<std::string> known;
	for (const zRecord* asset : assets->Children()) {
		const int32_t type = asset->AsInt32(kKeyMediaType, 0);
		zVariable::TextBuffer buffer;
		if (std::strcmp(asset->AsCString(kVarXMLTag, ""), "asset") == 0 && write_is_live(type))
			known.insert(asset->AsCString(kKeyUniqueID, "", &buffer));
	}
	for (int32_t i = 0; i < live->Count(); i++) {
		const int32_t id = live->AssetAt(i);
		zRecord asset;
		if (fAssets->GetAsset(id, &asset) == 0 && known.count(asset.AsCString(kKeyUniqueID, "")) == 0)
			outIDs->push_back(id);
	}
	live->Release();
	return 0;
}
