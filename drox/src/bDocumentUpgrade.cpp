/*
 * Brings the record tree of a file from versions 1 to 3 up to date, one version at a time.
 * bRunUpgradeChain calls a step for each version from the file's own onwards and stops at the
 * first error. The first two steps convert legacy fields in the tree. The third also consults the
 * asset manager, so that shots made with a capture device on another computer find the matching
 * device here.
 */
#include <cstring>
#include <string>

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bKeys.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The result is a string of its own because the text may lie in the local buffer, which ends with
// this call. A null text becomes empty.
std::string upgrade_text_of(const zRecord* record, zVarID id)
{
	zVariable::TextBuffer buffer;
	const char* text = record->AsCString(id, "", &buffer);
	return text != nullptr ? std::string(text) : std::string();
}

// Covers record itself and everything below it, at any depth.
void replace_unique_ids(zRecord* record, const std::string& from, const std::string& to)
{
	if (record->ExistsID(kKeyUniqueID) && upgrade_text_of(record, kKeyUniqueID) == from)
		record->SetCString(kKeyUniqueID, to.c_str());
	for (zRecord* child : record->Children())
		replace_unique_ids(child, from, to);
}

// This computer's live capture asset that stands for the file's device:
// the same name and address, and the same guid when both have one. 0
// when none.
int32_t matching_device(bAssetManager* assets, const zRecord& device)
{
	const std::string name = upgrade_text_of(&device, kKeyName);
	const std::string url = upgrade_text_of(&device, kKeyUrl);
	// Without both a name and an address nothing can be told apart, so no match is tried.
	if (name.empty() || url.empty())
		return 0;
	int32_t found = 0;
	assets->LockRead();
	for (const zRecord* asset : assets->GetRecord(assets->AssetsRootID())->Children()) {
		const int32_t type = asset->AsInt32(kKeyMediaType, 0);
		// The range test relies on the live media types being consecutive, with kMediaLiveVideo
		// lowest and kMediaLiveAudioVideo highest.
		if (type < kMediaLiveVideo || type > kMediaLiveAudioVideo || upgrade_text_of(asset, kKeyName) != name
			|| upgrade_text_of(asset, kKeyUrl) != url)
			continue;
		// A guid missing on either side does not rule the asset out; two differing guids do.
		if (device.ExistsID(kRoFieldGuid) && asset->ExistsID(kRoFieldGuid)
			&& upgrade_text_of(asset, kRoFieldGuid) != upgrade_text_of(&device, kRoFieldGuid))
			continue;
		found = asset->RecordID();
		break;
	}
	assets->UnlockRead();
	return found;
}

}  // namespace

int32_t bUpgradeFromVersion1(zRecord* root) { return roObjectAccessor::ConvertLegacyStillScale(root); }

int32_t bUpgradeFromVersion2(zRecord* root)
{
	const int32_t err = roObjectAccessor::ConvertLegacyFields(root);
	if (err != 0)
		return err;
	return roObjectBuildAccessor::ConvertLegacyFields(root);
}

// Gives capture devices from the file the unique ID of the same device on this computer, in the
// shots and in the asset itself. If the file calls a camera "A" and this computer knows it as "B",
// each "A" in the shots becomes "B". Devices without a match keep their ID.
int32_t bUpgradeFromVersion3(zRecord* root, bAssetManager* assets)
{
	zRecord* fileAssets = zXML::LocateTag(root, kVarXMLTag, "assets");
	if (fileAssets == nullptr)
		return -1;
	zRecord* shots = zXML::LocateTag(root, kVarXMLTag, "shots");
	for (zRecord* device : fileAssets->Children()) {
		if (upgrade_text_of(device, kKeyType) != "capture")
			continue;
		const std::string unique = upgrade_text_of(device, kKeyUniqueID);
		// A device known here under the file's own ID needs no change.
		if (unique.empty() || assets->FindByUniqueId(unique.c_str()) != 0)
			continue;
		const int32_t match = matching_device(assets, *device);
		zRecord here;
		// The lock was released after the search, so the asset may be gone by now and is fetched
		// with its own check.
		if (match == 0 || assets->GetAsset(match, &here) != 0)
			continue;
		const std::string local = here.AsCString(kKeyUniqueID, "");
		if (shots != nullptr)
			replace_unique_ids(shots, unique, local);
		device->SetCString(kKeyUniqueID, local.c_str());
	}
	return 0;
}

// Version 2 runs steps 2 and 3. A version outside 1 to 3 runs none and returns 0.
int32_t bRunUpgradeChain(zRecord* root, int32_t fileVersion, const bUpgradeStep& step)
{
	if (root == nullptr)
		return -1;
	int32_t result = 0;
	for (int32_t version = fileVersion; version >= 1 && version <= 3 && result == 0; version++)
		result = step(version, root);
	return result;
}

int32_t bUpgradeDocument(zRecord* root, int32_t fileVersion, bAssetManager* assets)
{
	return bRunUpgradeChain(root, fileVersion, [assets](int32_t version, zRecord* tree) {
		if (version == 1)
			return bUpgradeFromVersion1(tree);
		return version == 2 ? bUpgradeFromVersion2(tree) : bUpgradeFromVersion3(tree, assets);
	});
}
