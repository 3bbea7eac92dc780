/*
 * Keeps a document's settings in records of its table, one record per kind of setting, and
 * translates layer codes and transition speeds to and from names. The constructor inserts the
 * records and keeps their ids in fRecordIDs, which the accessors index by Record and look up anew
 * under a table lock. Simple setters build a small record and pass it to set_value; whole records
 * go through put_first_child or replace, which store copies. Getters fall back to a default, an
 * empty record or an untouched output when nothing is stored.
 */
#include "qoDocument.h"

#include <cstring>
#include <iterator>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bTableLocks.h"
#include "qoPreviewModel.h"
#include "qomDocState.h"
#include "zQuonStrings.h"

namespace {

constexpr zVarID kVarValue = 'valu';
constexpr zVarID kVarSelectedShot = kKeyLastClickedShot;
constexpr zVarID kVarDuration = kKeyTransitionDuration;
constexpr char kVarDocumentType[] = "document_type";

// The alias is accepted when a name is read, but LayerName gives out only the main name, so
// "foreground" comes back as "overlay".
struct LayerEntry {
	uint32_t code;
	const char* name;
	const char* alias;
	int32_t kind;
	zVarID sortKey;
};

constexpr LayerEntry kLayers[qoDocument::kLayerCodeCount] = {
	{ 'text', "text", nullptr, kLayerText, kKeySortOnText },
	{ 'over', "overlay", "foreground", kLayerOverlay, kKeySortOnOverlay },
	{ 'norm', "normal", nullptr, kLayerNormal, kKeySortOnNormal },
	{ 'undr', "underlay", "background", kLayerUnderlay, kKeySortOnUnderlay },
	{ 'audi', "audio", nullptr, kLayerAudio, kKeySortOnAudio },
};

// Has to list the same codes in the same order as kLayers: LayerCodes hands out this array, while
// LayerCodeAt reads the other.
constexpr uint32_t kCodes[qoDocument::kLayerCodeCount] = { 'text', 'over', 'norm', 'undr', 'audi' };

struct Speed {
	const char* name;
	int64_t micros;
};

// Ordered from longest to shortest, which the search in TransitionSpeedName depends on.
constexpr Speed kSpeeds[] = {
	{ "slowest", 4000000 }, { "slow", 2000000 }, { "normal", 1000000 }, { "fast", 333333 }, { "fastest", 166666 },
};

// A copy of the record and its children without their record ids: a
// table gives the copy its own when it joins.
zRecord* document_copy_of(const zRecord& record)
{
	auto* copy = new zRecord;
	copy->Copy(record, true, false);
	return copy;
}

}  // namespace

qoDocument::qoDocument()
{
	// The display name is the base's name record, which holds 'bPNm'.
	bWriteLock lock(Table());
	// The records start empty, so until a setter runs the getters see their defaults.
	for (int32_t& id : fRecordIDs)
		id = Table()->InsertRecord(new zRecord);
}

qoDocument::~qoDocument()
{
	// The preview model looks at the theater the base deletes.
	fPreviewModel.reset();
}

int32_t qoDocument::Init(roBufferGroup* bufferGroup, roMoldRegistry* molds, zObserverHandler* mainHandler)
{
	// The preview model is built on the base's theater and assets, so it is made only once the
	// base has started.
	const int32_t err = bDocument::Init(bufferGroup, molds, mainHandler);
	if (err != 0)
		return err;
	fPreviewModel = std::make_unique<qoPreviewModel>(AssetManager(), SceneAssetSource(), Theater());
	return 0;
}

const char* qoDocument::FileExtension() const
{
	return IsServiceDocument() ? "hqtz" : "kbrt";
}

const uint32_t* qoDocument::LayerCodes()
{
	return kCodes;
}

// On a bad index the code is still set to 'norm', so a caller that ignores the result has a usable
// layer.
int32_t qoDocument::LayerCodeAt(uint32_t* code, int32_t index)
{
	if (code == nullptr)
		return -1;
	*code = 'norm';
	if (index < 0 || index >= kLayerCodeCount)
		return -1;
	*code = kLayers[index].code;
	return 0;
}

int32_t qoDocument::LayerName(uint32_t code, zString& out)
{
	for (const LayerEntry& layer : kLayers) {
		if (layer.code == code) {
			out = layer.name;
			return 0;
		}
	}
	return -1;
}

int32_t qoDocument::LayerCodeFromName(uint32_t* code, const char* name)
{
	if (code == nullptr)
		return -1;
	*code = 'norm';
	if (name == nullptr)
		return -1;
	for (const LayerEntry& layer : kLayers) {
		if (std::strcmp(layer.name, name) == 0 || (layer.alias != nullptr && std::strcmp(layer.alias, name) == 0)) {
			*code = layer.code;
			return 0;
		}
	}
	return -1;
}

// An unknown code counts as the normal layer here and in LayerSortKey, whereas LayerName reports
// -1.
int32_t qoDocument::LayerKindFromCode(uint32_t code)
{
	for (const LayerEntry& layer : kLayers) {
		if (layer.code == code)
			return layer.kind;
	}
	return kLayerNormal;
}

zVarID qoDocument::LayerSortKey(uint32_t code)
{
	for (const LayerEntry& layer : kLayers) {
		if (layer.code == code)
			return layer.sortKey;
	}
	return kKeySortOnNormal;
}

// A null or unknown name gives the default duration.
int64_t qoDocument::TransitionSpeedDuration(const char* name)
{
	for (const Speed& speed : kSpeeds) {
		if (name != nullptr && std::strcmp(speed.name, name) == 0)
			return speed.micros;
	}
	return kDefaultTransitionDuration;
}

// Halfway between two speeds the slower one is taken, as the window's
// duration popup does.
const char* qoDocument::TransitionSpeedName(int64_t micros)
{
	// Compares with the midpoint of each neighbouring pair, slowest first: 1600000 is not above
	// 3000000 but is above 1500000, so it is "slow". Values above no midpoint are "fastest".
	constexpr size_t kLast = std::size(kSpeeds) - 1;
	for (size_t i = 0; i < kLast; i++)
		if (micros > (kSpeeds[i].micros + kSpeeds[i + 1].micros) / 2)
			return kSpeeds[i].name;
	return kSpeeds[kLast].name;
}

// Puts only the field named by id, so other fields of the record stay. It takes the lock itself,
// and does nothing if the record is gone.
void qoDocument::set_value(Record record, zVarID id, const zRecord& values)
{
	bWriteLock lock(Table());
	if (zRecord* target = Table()->GetRecord(fRecordIDs[record]))
		target->VariablePutOne(values, id);
}

// The inversion flips the setting: on and inverted together read as off.
bool qoDocument::IsAutoLive() const
{
	return fAutoLive != fAutoLiveInverted;
}

// The caller holds the write lock. Only the combined value goes into the record, so it is written
// again whenever either flag changes.
void qoDocument::write_auto_live_locked()
{
	if (zRecord* record = Table()->GetRecord(fRecordIDs[kAutoLive]))
		record->SetBool(kVarValue, IsAutoLive());
}

void qoDocument::SetAutoLive(bool on)
{
	bWriteLock lock(Table());
	fAutoLive = on;
	write_auto_live_locked();
}

void qoDocument::SetAutoLiveInverted(bool inverted)
{
	bWriteLock lock(Table());
	fAutoLiveInverted = inverted;
	write_auto_live_locked();
}

void qoDocument::SetSelectedShot(int32_t assetID)
{
	zRecord values;
	values.SetInt32(kVarSelectedShot, assetID);
	set_value(kSelectedShot, kVarSelectedShot, values);
}

// All layers share one record, each under its own key, so setting one leaves the others alone.
void qoDocument::SetLayerSelection(zVarID key, int32_t value)
{
	zRecord values;
	values.SetInt32(key, value);
	set_value(kLayerSelection, key, values);
}

int32_t qoDocument::LayerSelection(zVarID key, int32_t def)
{
	bWriteLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kLayerSelection]);
	return record != nullptr ? record->AsInt32(key, def) : def;
}

void qoDocument::SetTransitionDuration(int64_t micros)
{
	zRecord values;
	values.SetInt64(kVarDuration, micros);
	set_value(kTransitionDuration, kVarDuration, values);
}

int64_t qoDocument::TransitionDuration(int64_t def)
{
	bWriteLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kTransitionDuration]);
	return record != nullptr ? record->AsInt64(kVarDuration, def) : def;
}

void qoDocument::SetCurrentTransition(const char* uniqueID)
{
	zRecord values;
	// A null id is stored as empty text, so later reads give that rather than their default.
	values.SetCString(kVarValue, uniqueID != nullptr ? uniqueID : "");
	set_value(kCurrentTransition, kVarValue, values);
}

void qoDocument::CurrentTransition(zString& out, const char* def)
{
	bWriteLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kCurrentTransition]);
	// The text may lie in this buffer or in the record, so it is assigned to out while both are
	// still there.
	zVariable::TextBuffer buffer;
	out = record != nullptr ? record->AsCString(kVarValue, def, &buffer) : def;
}

void qoDocument::BumpSwitchCount()
{
	bWriteLock lock(Table());
	// Read and written under one lock, so that no bump is lost between two callers.
	if (zRecord* record = Table()->GetRecord(fRecordIDs[kSwitchCount]))
		record->SetInt32(kVarValue, record->AsInt32(kVarValue, 0) + 1);
}

void qoDocument::SetMasterVolume(float volume)
{
	zRecord values;
	values.SetFloat(kVarValue, volume);
	set_value(kVolume, kVarValue, values);
}

float qoDocument::MasterVolume() const
{
	bReadLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kVolume]);
	return record != nullptr ? record->AsFloat(kVarValue, kDefaultVolume) : kDefaultVolume;
}

void qoDocument::SetDocumentType(uint32_t type)
{
	bWriteLock lock(Table());
	// The type shares the visual style record under a key of its own; it is stored as a signed
	// number and cast back when read.
	if (zRecord* record = Table()->GetRecord(fRecordIDs[kVisualStyle]))
		record->SetInt32(kVarDocumentType, int32_t(type));
}

uint32_t qoDocument::DocumentType() const
{
	bReadLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kVisualStyle]);
	return record != nullptr ? uint32_t(record->AsInt32(kVarDocumentType, 0)) : 0;
}

bool qoDocument::IsServiceDocument() const
{
	const uint32_t type = DocumentType();
	return type == kTypeService || type == kTypeServicePro;
}

void qoDocument::put_first_child(Record record, const zRecord& child)
{
	// Copied before the lock is taken, to hold the lock for less time. The copy belongs to this
	// method until AddChild, so it is deleted if there is no target.
	zRecord* copy = document_copy_of(child);
	bWriteLock lock(Table());
	zRecord* target = Table()->GetRecord(fRecordIDs[record]);
	if (target == nullptr) {
		delete copy;
		return;
	}
	delete target->RemoveChild(0);
	target->AddChild(copy, 0);
}

void qoDocument::get_first_child(Record record, zRecord& out) const
{
	bReadLock lock(Table());
	const zRecord* target = Table()->GetRecord(fRecordIDs[record]);
	// With nothing stored, out keeps what the caller had in it; copy_out empties it when its
	// record is missing.
	if (target != nullptr && target->Child(0) != nullptr)
		out.Copy(*target->Child(0), true, true);
}

void qoDocument::copy_out(Record record, zRecord& out) const
{
	bReadLock lock(Table());
	const zRecord* target = Table()->GetRecord(fRecordIDs[record]);
	if (target != nullptr)
		out.Copy(*target, true, true);
	else
		out.MakeEmpty();
}

void qoDocument::replace(Record record, const zRecord& with)
{
	bWriteLock lock(Table());
	zRecord* target = Table()->GetRecord(fRecordIDs[record]);
	if (target == nullptr)
		return;
	// The table's record keeps its own id; its contents are the copy's.
	target->MakeEmpty();
	// The target has just been emptied, so with must not be the table's own record, or its
	// contents would be lost before they are copied.
	target->VariablePut(with);
	for (const zRecord* child : with.Children())
		target->AddChild(document_copy_of(*child));
}

void qoDocument::SetOutputAnnotations(const zRecord& annotations) { put_first_child(kOutputAnnotations, annotations); }
void qoDocument::GetOutputAnnotations(zRecord& out) const { get_first_child(kOutputAnnotations, out); }
void qoDocument::GetServicePrefs(zRecord& out) const { copy_out(kServicePrefs, out); }
void qoDocument::SetServicePrefs(const zRecord& prefs) { replace(kServicePrefs, prefs); }
void qoDocument::GetLitePrefs(zRecord& out) const { copy_out(kLitePrefs, out); }
void qoDocument::SetLitePrefs(const zRecord& prefs) { replace(kLitePrefs, prefs); }

void qoDocument::GetMainWindowState(qomDocState& view)
{
	// The view is attached to the record in the table by its id; no copy is made here.
	view.Attach(Table(), fRecordIDs[kMainWindowState]);
}

// Slot 1 is the answer when no transition state is stored, when it cannot be read, or when it
// names no selection.
int32_t qoDocument::SelectedTransitionSlot()
{
	qomDocState state;
	GetMainWindowState(state);
	qomTransitionState transition;
	if (!state.HasTransitionState() || state.GetTransitionState(&transition) != 0)
		return 1;
	return transition.GetSelected(1);
}
