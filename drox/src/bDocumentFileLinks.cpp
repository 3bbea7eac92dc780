/*
 * Turns the unique ids a document file stores into the numeric ids of live assets, sources and
 * scenes. index_assets gathers the manager's assets, and the find methods answer from that index
 * alone, so it must be built before a shot is read. read_shot walks a shot's layers and channels,
 * putting in live ids and leaving sources, filters and chroma keys to its helpers. For the
 * registered asset keys, asset_keys_to_unique_ids goes the other way.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bDocumentFileIndex.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "moMediaKeys.h"
#include "qoFilterParams.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr char kFilterList[] = "filter_list";
constexpr char kVeilGraphic[] = "veil_graphic";

std::string links_text_of(const zRecord* record, zVarID id)
{
	zVariable::TextBuffer buffer;
	const char* text = record->AsCString(id, "", &buffer);
	return text != nullptr ? std::string(text) : std::string();
}

int32_t type_of(const zRecord* record) { return record->AsInt32(kRoFieldEventType, 0); }

bool is_media_item(const zRecord* record)
{
	const int32_t type = type_of(record);
	return !zXML::IsTextNode(record) && (type == roTheater::kTypeSource || type == roTheater::kTypeShot);
}

zRecord* tagged_child(zRecord* record, const char* tag)
{
	for (zRecord* child : record->Children()) {
		if (std::strcmp(child->AsCString(kVarXMLTag, ""), tag) == 0)
			return child;
	}
	return nullptr;
}

}  // namespace

void bDocumentFile::index_assets()
{
	fIndex = std::make_unique<AssetIndex>();
	// Held for the whole walk, as the record pointers come straight from the manager.
	fAssets->LockRead();
	const int32_t assetsRoot = fAssets->AssetsRootID();
	for (const zRecord* asset : fAssets->GetRecord(assetsRoot)->Children()) {
		fIndex->Add(links_text_of(asset, kKeyUniqueID), asset->RecordID(), false);
		if (const int32_t shot = asset->AsInt32(kKeyShotID, 0); shot != 0)
			fIndex->byShot.emplace(shot, asset->RecordID());
	}
	// The children of the assets root are the visible assets; the top root's other children are
	// indexed as private.
	for (const zRecord* asset : fAssets->Root()->Children()) {
		if (asset->RecordID() != assetsRoot)
			fIndex->Add(links_text_of(asset, kKeyUniqueID), asset->RecordID(), true);
	}
	fAssets->UnlockRead();
}

int32_t bDocumentFile::find_unique(const char* uniqueID, bool withPrivate) const
{
	if (uniqueID == nullptr || *uniqueID == 0)
		return 0;
	const std::string_view text(uniqueID);
	// A visible asset wins over a private one with the same unique id.
	if (auto found = fIndex->visible.find(text); found != fIndex->visible.end())
		return found->second;
	if (withPrivate) {
		if (auto found = fIndex->hidden.find(text); found != fIndex->hidden.end())
			return found->second;
	}
	return 0;
}

int32_t bDocumentFile::find_unique_of(const zRecord* record, zVarID key, bool withPrivate) const
{
	// Has to outlive the look-up, as the text of a variable that isn't held as text may lie in it.
	zVariable::TextBuffer buffer;
	return find_unique(record->AsCString(key, "", &buffer), withPrivate);
}

zString bDocumentFile::unique_id_of(int32_t assetID)
{
	auto found = fIndex->uniqueOf.find(assetID);
	// Built from pointer and length, since a string_view promises no terminator. An unknown id
	// gives an empty string.
	return found != fIndex->uniqueOf.end() ? zString(found->second.data(), int32_t(found->second.size())) : zString();
}

// The caller holds the theater's write lock.
void bDocumentFile::read_shot(int32_t eventID)
{
	zRecord* shot = eventID != 0 ? fModel->Theater()->GetRecord(eventID) : nullptr;
	if (shot == nullptr)
		return;
	zVariable::TextBuffer buffer;
	const char* unique = shot->AsCString(kKeyUniqueID, "", &buffer);
	if (unique != nullptr && *unique != 0) {
		const int32_t asset = find_unique(unique, false);
		if (asset != 0)
			fAssets->SetShotId(asset, eventID);
		// Set even when no asset was found; the source is then 0 and not a number left over from
		// the file.
		shot->SetInt32(kRoFieldSourceID, asset);
	}
	for (zRecord* layer : shot->Children()) {
		if (type_of(layer) != roTheater::kTypeGroup)
			continue;
		layer->VariableConvert(kKeyUniqueID, zVariable::kTypeText);
		// The unique id is dropped only once a scene has taken its place; an unmatched layer keeps
		// it.
		if (const int32_t scene = find_unique_of(layer, kKeyUniqueID, true); scene != 0) {
			layer->SetInt32(kRoFieldSceneID, scene);
			layer->RemoveID(kKeyUniqueID);
		}
		for (zRecord* channel : layer->Children()) {
			if (type_of(channel) != roTheater::kTypeShot)
				continue;
			// Only channels tagged "event" get new sources; filters and the chroma key are handled
			// for the other shot channels too.
			if (std::strcmp(channel->AsCString(kVarXMLTag, ""), "event") == 0) {
				channel->VariableConvert(kKeyUniqueID, zVariable::kTypeText);
				if (const int32_t asset = find_unique_of(channel, kKeyUniqueID, true); asset != 0)
					relink_channel(channel, asset);
			}
			read_filters(channel);
			link_chroma_key(channel);
		}
		read_filters(layer);
	}
	unique_ids_to_asset_keys(shot);
}

// The channel's media items take the asset's sources by media type. A
// title handed to a source may change how it describes itself, so its
// sources are read again after each.
void bDocumentFile::relink_channel(zRecord* channel, int32_t assetID)
{
	std::vector<bAssetManager::SourceType> sources = fAssets->SourceTypes(assetID);
	const size_t count = sources.size();
	// An asset without sources leaves the channel as it was.
	if (count == 0)
		return;
	channel->SetInt32(kRoFieldSourceID, assetID);
	const zRecord* title = tagged_child(channel, kVeilGraphic);
	for (zRecord* item : channel->Children()) {
		if (!is_media_item(item))
			continue;
		const uint32_t wanted = item->AsUInt32(kRoFieldRoMediaType, 0);
		for (size_t j = 0; j < count; j++) {
			if (title != nullptr) {
				fAssets->SetSourceDescription(assetID, *title, nullptr, int32_t(j));
				sources = fAssets->SourceTypes(assetID);
			}
			// count was taken before a title was handed over, so the fresh list may be shorter; an
			// index past its end gives a default SourceType.
			const bAssetManager::SourceType source = j < sources.size() ? sources[j] : bAssetManager::SourceType();
			if (!source.known) {
				// Clears the item's source without ending the search, so a later source of the
				// wanted type can still set it.
				item->RemoveID(kRoFieldSourceID);
				continue;
			}
			if (source.type == wanted) {
				item->SetInt32(kRoFieldSourceID, source.sourceID);
				break;
			}
		}
	}
}

void bDocumentFile::read_filters(zRecord* event)
{
	for (zRecord* filter : event->Children()) {
		if (type_of(filter) != roTheater::kTypeFilter)
			continue;
		filter->VariableConvert(kKeyUniqueID, zVariable::kTypeText);
		const int32_t asset = find_unique_of(filter, kKeyUniqueID, true);
		if (asset != 0)
			filter->SetInt32(kRoFieldSourceID, fAssets->SourceAt(asset, 0));
		// Done even when no asset was found above.
		if (zRecord* list = tagged_child(filter, kFilterList); list != nullptr)
			filter_params_to_ids(*list, *fAssets);
	}
}

void bDocumentFile::link_chroma_key(zRecord* channel)
{
	// The file's configuration id is exchanged for a record id: a channel holding 3 takes 57 if
	// the entry numbered 3 is record 57. One variable holds both in turn, so this must run just
	// once per channel.
	const int32_t wanted = channel->AsInt32(kRoFieldChromaConfigID, 0);
	if (wanted <= 0)
		return;
	zRecord* data = fModel->ChromaKeyDataRecord();
	const zRecord* found = data != nullptr
		? data->FindChildByInt32Variable(kRoFieldChromaConfigID, wanted, false, 1)
		: nullptr;
	if (found != nullptr)
		channel->SetInt32(kRoFieldChromaConfigID, found->RecordID());
	else
		channel->RemoveID(kRoFieldChromaConfigID);
}

void bDocumentFile::unique_ids_to_asset_keys(zRecord* record)
{
	// Every value is a unique id here, also one the parser took for a
	// number; one naming no asset becomes 0.
	for (zVarID key : fAssetKeys) {
		// The value turns into a number in place. A second pass would take asset id 12 for the
		// unique id "12".
		if (record->ExistsID(key))
			record->SetInt32(key, find_unique_of(record, key, true));
	}
	for (zRecord* child : record->Children())
		unique_ids_to_asset_keys(child);
}

void bDocumentFile::asset_keys_to_unique_ids(zRecord* record)
{
	for (zVarID key : fAssetKeys) {
		// Text counts as already translated, so repeating the pass leaves it alone.
		if (!record->ExistsID(key) || record->VariableTypeByID(key) == zVariable::kTypeText)
			continue;
		const int32_t id = record->AsInt32(key, 0);
		const zString unique = id != 0 ? unique_id_of(id) : zString();
		// An id that isn't in the index stays a number.
		if (unique.Length() != 0)
			record->SetCString(key, unique.String());
	}
	for (zRecord* child : record->Children())
		asset_keys_to_unique_ids(child);
}
