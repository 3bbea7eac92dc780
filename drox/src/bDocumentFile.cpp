/*
 * Reads a document file into the asset manager and the shot model by way of an XML tree kept in
 * fRoot. ReadHeader parses the stream and checks the version; ReadBody then works on that same
 * tree and uses parts of it up. Assets are added or matched by unique id first, so that the shots
 * can be linked to live ids afterwards. Media that moved along with the document is looked for
 * under the document's new folder. ReadRecord and WriteRecord fetch and add single named elements.
 */
#include "bDocumentFile.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bDocumentFileIndex.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoFilterParams.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zOS.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStream.h"
#include "zXML.h"

namespace {

constexpr char kSplashLayerID[] = "one_quad";
constexpr char kSplashTitleID[] = "qo_private_splash";

// The text of a variable however the parser typed it ("" when missing).
std::string text_of(const zRecord* record, zVarID id)
{
	zVariable::TextBuffer buffer;
	const char* text = record->AsCString(id, "", &buffer);
	return text != nullptr ? std::string(text) : std::string();
}

// A path separator on either system, for files from the other one.
std::string slashes(const char* path, bool fromOtherSystem)
{
	std::string result(path != nullptr ? path : "");
	if (fromOtherSystem) {
		for (char& c : result) {
			if (c == '\\')
				c = '/';
		}
	}
	return result;
}

std::string folder_of(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bDocumentFile::bDocumentFile(bAssetManager* assets, bShotModel* model)
	: fAssets(assets), fModel(model), fIndex(std::make_unique<AssetIndex>())
{
}

bDocumentFile::~bDocumentFile() = default;

int32_t bDocumentFile::AddAssetKey(zVarID id)
{
	fAssetKeys.push_back(id);
	return int32_t(fAssetKeys.size());
}

int32_t bDocumentFile::FileVersion(int32_t def) const
{
	return fRoot != nullptr ? fRoot->AsInt32("version", def) : def;
}

int32_t bDocumentFile::ReadHeader(zStream* stream, int32_t expectedVersion, const zRecord& header)
{
	if (stream == nullptr)
		return -1;
	fCurrentPath = stream->Name() != nullptr ? stream->Name() : "";
	// Parsed into a local root, so a failed parse leaves the earlier fRoot in place.
	auto root = std::make_unique<zRecord>();
	const uint32_t options = header.IsEmpty() ? kParseOptions : 3;
	if (zXML::ParseStream(options, root.get(), stream) != 0)
		return -1;
	fRoot = std::move(root);
	const int32_t version = fRoot->AsInt32("version", 0);
	// fRoot is already set here, so FileVersion can still answer after either version error. A
	// file without a version counts as 0.
	if (version > expectedVersion)
		return kErrNewerVersion;
	if (version < expectedVersion)
		return kErrOlderVersion;
	if (!header.IsEmpty()) {
		zXML::StripText(fRoot.get(), false);
		for (zRecord* element : fRoot->Children()) {
			// Elements whose tag is also found in the header keep their text; the others are
			// stripped of theirs.
			const char* name = element->AsCString(kVarXMLTag, "");
			if (zXML::LocateTag(&header, kVarXMLTag, name) == nullptr)
				zXML::StripText(element, true);
		}
	}
	return 0;
}

int32_t bDocumentFile::ReadRecord(const char* elementName, zRecord& record)
{
	const zRecord* found =
		fRoot == nullptr || elementName == nullptr ? nullptr : zXML::LocateTag(fRoot.get(), kVarXMLTag, elementName);
	if (found == nullptr)
		return -1;
	record.Copy(*found, true, false);
	return 0;
}

void bDocumentFile::WriteRecord(const char* elementName, const zRecord& record)
{
	if (fRoot == nullptr)
		fRoot = std::make_unique<zRecord>();
	auto* copy = new zRecord;
	copy->Copy(record, true, false);
	// Set after the copy, so that a tag brought over from record can't replace this name. Writing
	// the same name twice adds a second element.
	copy->SetCString(kVarXMLTag, elementName);
	fRoot->AddChild(copy);
}

bool bDocumentFile::MovedPath(const char* stored, zString* outPath) const
{
	// With old folder "/x/Show" and new folder "/y/New", "/x/Show/a.mov" keeps its tail from index
	// 7, "/a.mov", and becomes "/y/New/a.mov". outPath is untouched when the result is false.
	const std::string path = slashes(stored, fFromOtherSystem);
	// The old folder must end at a separator of the stored path: "/x/Show"
	// holds "/x/Show/a.mov", never "/x/Show Old/a.mov".
	if (fOldFolder.empty() || path.size() <= fOldFolder.size() || path.compare(0, fOldFolder.size(), fOldFolder) != 0
		|| path[fOldFolder.size()] != '/')
		return false;
	*outPath = (fNewFolder + path.substr(fOldFolder.size())).c_str();
	return true;
}

int32_t bDocumentFile::ReadBody(int32_t version)
{
	if (fRoot == nullptr)
		return -1;
	zXML::StripNamedTags(fRoot.get(), "xml_tag", true);
	fOriginalPath = text_of(fRoot.get(), zStringID::ID("original_document_path")).c_str();
	char system[32];
	const std::string os = text_of(fRoot.get(), zStringID::ID("os"));
	// A file that names no system is treated as coming from this one. This must be settled before
	// the old folder is cut, as it decides whether backslashes count as separators.
	fFromOtherSystem = fRoot->ExistsName("os") && os != zOS::GetShortName(system);
	fOldFolder = folder_of(slashes(fOriginalPath.String(), fFromOtherSystem));
	fNewFolder = folder_of(fCurrentPath.String());
	// Has to come before read_assets, which would otherwise add the splash shots' assets to the
	// manager.
	if (version <= 2)
		remove_old_splash_shots();
	if (int32_t err = read_assets(); err != 0)
		return err;
	// Comes before the shots, whose channels look up their configuration in this data.
	read_chroma_keys();
	return read_shots();
}

// Old files kept the splash shot of a new document; it is made afresh now.
void bDocumentFile::remove_old_splash_shots()
{
	zRecord* shots = zXML::LocateTag(fRoot.get(), kVarXMLTag, "shots");
	zRecord* assets = zXML::LocateTag(fRoot.get(), kVarXMLTag, "assets");
	if (shots == nullptr)
		return;
	// Collected first and removed in a second pass, so the list of children doesn't change while
	// it is being walked.
	std::vector<zRecord*> doomed;
	for (zRecord* shot : shots->Children()) {
		// Only a shot with exactly one layer can qualify; one with a second layer is kept.
		const zRecord* layer = shot->ChildCount() == 1 ? shot->Child(0) : nullptr;
		const zRecord* channel = layer != nullptr ? layer->Child(0) : nullptr;
		if (text_of(shot, kKeyUniqueID).empty() || channel == nullptr || text_of(layer, kKeyUniqueID) != kSplashLayerID
			|| text_of(channel, kKeyUniqueID) != kSplashTitleID)
			continue;
		doomed.push_back(shot);
	}
	for (zRecord* shot : doomed) {
		const std::string unique = text_of(shot, kKeyUniqueID);
		// The shot's asset shares its unique id and is removed with it.
		zRecord* asset = assets != nullptr ? assets->FindChildByStrVariable(kKeyUniqueID, unique.c_str(), false, 1,
													  zRecord::kMatchEqual)
										   : nullptr;
		if (asset != nullptr)
			delete assets->RemoveChildPtr(asset);
		delete shots->RemoveChildPtr(shot);
	}
}

int32_t bDocumentFile::read_assets()
{
	zRecord* assets = zXML::LocateTag(fRoot.get(), kVarXMLTag, "assets");
	if (assets == nullptr)
		return -1;
	zXML::StripText(assets, true);
	// The index starts with what the manager already holds, so an asset that is also in the file
	// is updated and not added twice.
	index_assets();
	fIndex->Reserve(fIndex->visible.size() + assets->ChildCount());
	for (zRecord* asset : assets->Children()) {
		if (std::strcmp(asset->AsCString(kVarXMLTag, ""), "asset") == 0)
			read_asset(asset);
	}
	return 0;
}

// The element itself is the asset's description, without its name for
// the while: it is named again for CollectNewDevices.
void bDocumentFile::read_asset(zRecord* asset)
{
	// The parser may have typed an id such as 123 as a number; the index is keyed by text.
	asset->VariableConvert(kKeyUniqueID, zVariable::kTypeText);
	const std::string unique = asset->AsCString(kKeyUniqueID, "");
	if (unique.empty())
		return;
	asset->RemoveID(kVarXMLTag);
	add_asset(*asset, unique);
	asset->SetCString(kVarXMLTag, "asset");
}

void bDocumentFile::add_asset(const zRecord& description, const std::string& unique)
{
	// Also catches a unique id repeated within the file, since each asset added below is indexed
	// straight away.
	if (const int32_t existing = find_unique(unique.c_str(), false); existing != 0) {
		fModel->SetSourceDescription(existing, description, nullptr, 0);
		return;
	}
	const int32_t type = description.AsInt32(kKeyMediaType, 0);
	if (type == kMediaEffectTransition || type == kMediaFilter)
		return;
	int32_t id = 0;
	const char* url = description.AsCString(kKeyUrl, nullptr);
	zString moved;
	// A document still in its folder gives the stored path back: it was
	// just found missing, and is not asked for again.
	if (type == kMediaFile && url != nullptr && !zFileStream::Exists(url) && MovedPath(url, &moved)
		&& moved != url && zFileStream::Exists(moved.String())) {
		// The moved path is tried on a copy. If adding that fails, id goes back to 0 and the step
		// below adds the asset with its stored path.
		zRecord found(description);
		found.SetCString(kKeyUrl, moved.String());
		if (fAssets->AddAsset(found, &id, nullptr, false) != 0)
			id = 0;
	}
	if (id == 0 && fAssets->AddAsset(description, &id, nullptr, true) != 0)
		return;
	fIndex->Add(unique, id, false);
}

void bDocumentFile::read_chroma_keys()
{
	const zRecord* keys = zXML::LocateTag(fRoot.get(), kVarXMLTag, "chroma_key_configurations");
	fModel->LockWrite();
	zRecord* data = fModel->ChromaKeyDataRecord();
	// When the file has no keys, the model's own data stays as it is.
	if (keys != nullptr && keys->HasChildren() && data != nullptr) {
		// The data record keeps its own tag: the theater finds it by it.
		const std::string tag = data->AsCString(kVarXMLTag, "");
		data->Copy(*keys, true, false);
		data->SetCString(kVarXMLTag, tag.c_str());
	}
	fModel->UnlockWrite();
}

int32_t bDocumentFile::read_shots()
{
	zRecord* shots = zXML::LocateTag(fRoot.get(), kVarXMLTag, "shots");
	if (shots == nullptr)
		return -1;
	zXML::StripText(shots, true);
	// read_shot needs this lock held, so it spans the whole loop.
	fModel->LockWrite();
	zRecord* root = fModel->ShotsRecord();
	// Each parsed shot moves into the theater whole: the file has no
	// further use for it, and copying it would build a second tree.
	while (root != nullptr && shots->HasChildren()) {
		// Takes the first child each time, as removing it moves the next one up.
		zRecord* shot = shots->RemoveChild(0);
		shot->VariableConvert(kKeyUniqueID, zVariable::kTypeText);
		read_shot(root->AddChild(shot));
	}
	fModel->UnlockWrite();
	return 0;
}
