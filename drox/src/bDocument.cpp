/*
 * Keeps a document's state: its assets, scenes, theater and two shot models, along with name,
 * path, output and aspect settings. The dirty flag and the pretty name live in records of fTable,
 * where observers can be registered on them; the path, output settings and preferences are members
 * outside that table and its locks. Init makes the working objects, and since they hold pointers
 * to one another, the order of building and of teardown matters.
 */
#include "bDocument.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bGuiHooks.h"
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
	// "/x/Show.v2.mov" has the leaf "Show.v2.mov", and the cut at the last dot leaves "Show.v2". A
	// leading dot isn't taken for an extension, so ".cfg" stays whole.
	if (const char* dot = std::strrchr(leaf.String(), '.'); dot != nullptr && dot != leaf.String())
		leaf.Truncate(int32_t(dot - leaf.String()));
	return leaf;
}

struct AspectShape {
	uint32_t type;
	int32_t width;
	int32_t height;
	// Stored because the size doesn't always give it: 1440 by 1080 works out to 1.33, yet that row
	// is 16:9.
	float ratio;
};

// The first row stands for every unknown type.
constexpr AspectShape kAspectShapes[] = {
	{ 'ntsc', 720, 480, 1.5f },
	{ '1080', 1920, 1080, 16.0f / 9.0f },
	{ '108V', 1440, 1080, 16.0f / 9.0f },
	{ '720V', 1280, 720, 16.0f / 9.0f },
	{ 'nt19', 854, 480, 16.0f / 9.0f },
	{ 'pal.', 720, 576, 1.25f },
	{ 'pl19', 1024, 576, 16.0f / 9.0f },
	{ 'vga.', 640, 480, 4.0f / 3.0f },
};

const AspectShape& shape_of(uint32_t type)
{
	for (const AspectShape& shape : kAspectShapes) {
		if (shape.type == type)
			return shape;
	}
	return kAspectShapes[0];
}

bool has_extension(const char* name, const char* extension)
{
	const size_t nameLength = std::strlen(name);
	const size_t length = std::strlen(extension);
	// The extension comes without its dot, and case counts. For "a.mov" and "mov" the lengths 5
	// and 3 put the dot at index 1. The length test must come first, as the unsigned index would
	// wrap around for a shorter name.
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
	// The scenes are given the manager, and the models are given manager, scenes and theater, so
	// those must exist first.
	fScenes = std::make_unique<bSceneAssetSource>(fAssets.get(), bufferGroup);
	fAssets->SetBufferGroup(bufferGroup);
	fTheater = std::make_unique<roTheater>(0, 1000000);  // microseconds
	fLiveModel = std::make_unique<bShotModel>(fAssets.get(), fScenes.get(), fTheater.get());
	fIconModel = std::make_unique<bShotModel>(fAssets.get(), fScenes.get(), fTheater.get());
	return 0;
}

int32_t bDocument::OneQuadAssetId()
{
	return fAssets != nullptr ? fAssets->FindByUniqueId("one_quad") : 0;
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
	// An unchanged value returns before the lock and writes nothing to the record. The cache
	// follows only once the record has been written.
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

// Tries the pretty name, then the leaf of the path, then a numbered untitled name. The table lock
// covers just the first step, as the other two use nothing from the table.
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
	// A negative number means none has been taken yet. One is drawn at the first request that
	// finds neither name nor path, and is kept so that later calls show the same title.
	if (fUntitledNumber < 0)
		fUntitledNumber = ++gUntitledCounter;
	out.sprintf("%s %ld", bGuiHooks::Current().Lookup("document_untitled").String(), long(fUntitledNumber));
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

// Returns true only if an extension was appended. A name that already ends in the document's own
// extension is left alone even when another one is asked for.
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

void bDocument::ClearOutputPreset()
{
	fOutputPreset = "";
	fOutputs.MakeEmpty();
}

void bDocument::GetOutputSettings(zString& preset, zRecord& out) const
{
	preset = fOutputPreset;
	out.Copy(fOutputs, true, true);
	// Only the caller's copy is renumbered; fOutputs stays as it was set.
	RenumberOutputIds(out);
}

void bDocument::SetAspectRatioType(uint32_t type)
{
	fPrefs.SetUInt32("aspect_ratio_type", type);
}

uint32_t bDocument::AspectRatioType(uint32_t def) const
{
	return fPrefs.AsUInt32("aspect_ratio_type", def);
}

float bDocument::AspectRatio() const
{
	return shape_of(AspectRatioType()).ratio;
}

bool bDocument::AspectRatioSize(int32_t* width, int32_t* height) const
{
	if (width == nullptr || height == nullptr)
		return false;
	// An unknown type still gives a size, that of the first row, and the result is true.
	const AspectShape& shape = shape_of(AspectRatioType());
	*width = shape.width;
	*height = shape.height;
	return true;
}

void bDocument::Observe(int32_t observerID, int32_t recordID)
{
	bWriteLock lock(fTable.get());
	fTable->Observe(observerID, recordID, zTable::kAnyVariable);
}

void bDocument::StopObserving(int32_t observerID, int32_t recordID)
{
	bWriteLock lock(fTable.get());
	fTable->StopObserving(observerID, recordID, zTable::kAnyVariable);
}

bool bDocument::HasOutputPreset() const
{
	return !fOutputs.IsEmpty() && fOutputPreset.Length() > 0;
}

void bDocument::PrepareFile(bDocumentFile& file)
{
	// The file translates the registered keys from unique ids to asset ids while it reads shots,
	// so this has to happen before ReadBody.
	file.AddAssetKey(kVarBorderAsset);
}

// Each output keeps its 'runi' unless an earlier one has it already, or it
// lies so high that the numbers given after the largest could pass
// INT32_MAX; the rest take the numbers after the largest, in order. One
// sort of the ids: a document with thousands of outputs loads at once.
bool bDocument::RenumberOutputIds(zRecord& outputs)
{
	constexpr zVarID kUnique = 'runi';
	std::vector<zRecord*> children;
	children.reserve(size_t(outputs.ChildCount()));
	for (zRecord* child : outputs.Children())
		children.push_back(child);
	// With 3 outputs the limit is INT32_MAX - 3, which leaves room for three numbers after the
	// largest id kept.
	const int32_t highest = INT32_MAX - int32_t(children.size());
	std::vector<std::pair<int32_t, size_t>> held;  // id, position
	for (size_t i = 0; i < children.size(); i++) {
		if (!children[i]->ExistsID(kUnique))
			continue;
		const int32_t value = children[i]->AsInt32(kUnique, 0);
		if (value > highest)
			children[i]->RemoveID(kUnique);
		else
			held.emplace_back(value, i);
	}
	// Sorting by id and then position puts equal ids side by side with the earliest output first,
	// so the later ones lose theirs. For ids 5, 5 and none, the second 5 is removed, largest is 5,
	// and the outputs end as 5, 6, 7.
	std::sort(held.begin(), held.end());
	int32_t largest = 0;
	for (size_t i = 0; i < held.size(); i++) {
		largest = std::max(largest, held[i].first);
		if (i > 0 && held[i].first == held[i - 1].first)
			children[held[i].second]->RemoveID(kUnique);
	}
	// Tells the caller whether at least one output received a new id.
	bool given = false;
	for (zRecord* child : children) {
		if (!child->ExistsID(kUnique)) {
			child->SetInt32(kUnique, ++largest);
			given = true;
		}
	}
	return given;
}
