#include "bDocument.h"

#include <atomic>
#include <cstring>

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bSceneAssetSource.h"
#include "bShotModel.h"
#include "bTableLocks.h"
#include "roBufferGroup.h"
#include "roTheater.h"
#include "zTable.h"

namespace {

constexpr zVarID kVarDirty = 'valu';
constexpr zVarID kVarPrettyName = 'bPNm';
constexpr zVarID kVarBorderAsset = 'soBD';

// Untitled documents are numbered across the process, from 1; each
// document takes its number once.
std::atomic<int32_t> gUntitledCounter{ 0 };

// The leaf of a path without its extension.
zString leaf_name(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	zString leaf(slash != nullptr ? slash + 1 : path);
	if (const char* dot = std::strrchr(leaf.String(), '.'); dot != nullptr && dot != leaf.String())
		leaf.Truncate(int32_t(dot - leaf.String()));
	return leaf;
}

bool has_extension(const char* name, const char* extension)
{
	const size_t nameLength = std::strlen(name);
	const size_t length = std::strlen(extension);
	return length > 0 && nameLength > length && name[nameLength - length - 1] == '.' &&
		std::strcmp(name + nameLength - length, extension) == 0;
}

}  // namespace

bDocument::bDocument() : fTable(std::make_unique<zTable>("bDocument", 0))
{
	bWriteLock lock(fTable.get());
	fDirtyRecordID = fTable->InsertRecord(new zRecord);
	fNameRecordID = fTable->InsertRecord(new zRecord);
}

bDocument::~bDocument()
{
	// The models look at the theater, the manager and the scenes: first out.
	fLiveModel.reset();
	fIconModel.reset();
	fTheater.reset();
	fScenes.reset();
	fAssets.reset();
}

int32_t bDocument::Init(roBufferGroup* bufferGroup, roMoldRegistry* molds, zObserverHandler* mainHandler)
{
	fBufferGroup = xRef<roBufferGroup>::Retain(bufferGroup);
	fAssets = std::make_unique<bAssetManager>(molds, mainHandler);
	fScenes = std::make_unique<bSceneAssetSource>(fAssets.get(), bufferGroup);
	fAssets->SetBufferGroup(bufferGroup);
	fTheater = std::make_unique<roTheater>(1000000, 0);
	fLiveModel = std::make_unique<bShotModel>(fAssets.get(), fScenes.get(), fTheater.get());
	fIconModel = std::make_unique<bShotModel>(fAssets.get(), fScenes.get(), fTheater.get());
	return 0;
}

uint32_t bDocument::TableID() const
{
	return fTable->TableID();
}

bool bDocument::IsDirty() const
{
	bReadLock lock(fTable.get());
	const zRecord* record = fTable->GetRecord(fDirtyRecordID);
	return record != nullptr && record->AsBool(kVarDirty, false);
}

void bDocument::SetDirty(bool dirty)
{
	if (dirty == fDirtyCache)
		return;
	bWriteLock lock(fTable.get());
	if (zRecord* record = fTable->GetRecord(fDirtyRecordID)) {
		record->SetBool(kVarDirty, dirty);
		fDirtyCache = dirty;
	}
}

void bDocument::SetPrettyName(const char* name)
{
	bWriteLock lock(fTable.get());
	zRecord* record = fTable->GetRecord(fNameRecordID);
	if (record == nullptr)
		return;
	if (name != nullptr) {
		record->SetCString(kVarPrettyName, name);
	} else if (record->ExistsID(kVarPrettyName)) {
		// Removing reports nothing by itself; the windows must still hear,
		// and find no name when they look.
		record->TouchVariable(kVarPrettyName, false);
		record->RemoveID(kVarPrettyName);
	}
}

void bDocument::DisplayName(zString& out)
{
	{
		bWriteLock lock(fTable.get());
		const zRecord* record = fTable->GetRecord(fNameRecordID);
		if (record != nullptr && record->ExistsID(kVarPrettyName)) {
			out = record->AsCString(kVarPrettyName, "");
			return;
		}
	}
	if (HasPath()) {
		out = leaf_name(fPath->String());
		return;
	}
	if (fUntitledNumber < 0)
		fUntitledNumber = ++gUntitledCounter;
	out.sprintf("%s %ld", "document_untitled", long(fUntitledNumber));
}

int32_t bDocument::GetPath(zString& out) const
{
	if (fPath == nullptr)
		return -1;
	out = *fPath;
	return 0;
}

void bDocument::SetPath(const char* path)
{
	if (path == nullptr)
		fPath.reset();
	else
		fPath = std::make_unique<zString>(path);
}

bool bDocument::AddFileExtension(zString& out, const char* name, const char* extension) const
{
	out = name;
	const char* own = FileExtension();
	const char* wanted = extension != nullptr ? extension : own;
	if (has_extension(name, wanted) || has_extension(name, own))
		return false;
	out += ".";
	out += wanted;
	return true;
}

void bDocument::SetOutputSettings(const char* preset, const zRecord& outputs)
{
	fOutputPreset = preset;
	fOutputs.Copy(outputs, true, true);
}

bool bDocument::HasOutputPreset() const
{
	return !fOutputs.IsEmpty() && fOutputPreset.Length() > 0;
}

void bDocument::PrepareFile(bDocumentFile& file)
{
	file.AddAssetKey(kVarBorderAsset);
}
