#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bAppInterface.h"
#include "bAssetList.h"
#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bExportPresets.h"
#include "bKeys.h"
#include "bOutputPasswords.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "bTableLocks.h"
#include "moOutputAccessor.h"
#include "moServiceOutputKeys.h"
#include "qoDocument.h"
#include "qoFilterParams.h"
#include "qomDocState.h"
#include "zQuonStrings.h"

namespace {

constexpr char kStatePresetTag[] = "preset";
constexpr zVarID kStateVarValue = 'valu';

// The elements of the records, in the order they are written.
struct Element {
	qoDocument::Record record;
	const char* name;
};

constexpr Element kWritten[] = {
	{ qoDocument::kAdvancedOutput, "advanced_output" }, { qoDocument::kOutputPresets, "output_presets" },
	{ qoDocument::kVolume, "volume" }, { qoDocument::kAutoLive, "auto_live" },
	{ qoDocument::kOutputAnnotations, "output_annotations" },
	{ qoDocument::kTransitionDuration, "transition_duration" }, { qoDocument::kVisualStyle, "visual_style" },
	{ qoDocument::kServicePrefs, "glimova_prefs" }, { qoDocument::kLitePrefs, "lite_prefs" },
};

// The output aspect ratio the preferences give documents without one of
// their own: -1 for none, also while no application runs.
int32_t preferred_aspect_ratio()
{
	bAppInterface* app = bAppInterface::Current();
	if (app == nullptr)
		return -1;
	bPrefsSection general;
	app->PrefsGeneral(general);
	return general.GetOutputAspectRatio(-1);
}

// Files of earlier versions name the transition duration "duration": the
// value moves to its key, and the next save writes the current name.
void bring_old_duration(zRecord& record)
{
	if (record.ExistsID(kKeyTransitionDuration))
		return;
	const zVarID old = zStringID::Default()->IDForString(kKeyTransitionDurationOldName, true);
	const zVariable* value = old != 0 ? record.Find(old) : nullptr;
	if (value == nullptr)
		return;
	record.SetInt64(kKeyTransitionDuration, value->AsInt64(0));
	record.RemoveID(old);
}

// Every filter list in the tree, the tree itself included.
void for_each_filter_list(zRecord& tree, void (*convert)(zRecord&, bAssetManager&), bAssetManager& assets)
{
	const char* tag = tree.AsCString(kVarXMLTag, "");
	if (tag != nullptr && std::strcmp(tag, "filter_list") == 0)
		convert(tree, assets);
	for (zRecord* child : tree.Children())
		for_each_filter_list(*child, convert, assets);
}

// The values of one run and one login that a service output carries while
// it runs (the web session id among them) stay out of the file.
void remove_run_values(zRecord* outputs)
{
	if (outputs == nullptr)
		return;
	for (zRecord* output : outputs->Children()) {
		for (const char* key : kMoServiceRunKeys)
			output->RemoveVariable(key);
	}
}

constexpr zVarID kOutputUniqueID = 'runi';

// Each output's unique id as the file held it, in order.
std::vector<std::optional<int32_t>> held_output_ids(const zRecord& outputs)
{
	std::vector<std::optional<int32_t>> held;
	held.reserve(size_t(outputs.ChildCount()));
	for (const zRecord* output : outputs.Children())
		held.push_back(output->ExistsID(kOutputUniqueID) ? std::optional(output->AsInt32(kOutputUniqueID, 0)) : std::nullopt);
	return held;
}

// Ids given to outputs without one come out alike at every load, so they
// need no save; an id the file held and renumbering replaced (a repeated
// one, one too large) does.
bool lost_held_id(const zRecord& outputs, const std::vector<std::optional<int32_t>>& held)
{
	size_t i = 0;
	for (const zRecord* output : outputs.Children()) {
		if (held[i] && output->AsInt32(kOutputUniqueID, 0) != *held[i])
			return true;
		i++;
	}
	return false;
}

}  // namespace

int32_t qoDocument::ReadState(bDocumentFile& file)
{
	const Element kRead[] = { { kMainWindowState, "qom_state" }, kWritten[0], kWritten[1], kWritten[2], kWritten[3],
		kWritten[4], kWritten[5], kWritten[6], kWritten[7], kWritten[8] };
	for (const Element& element : kRead) {
		zRecord read;
		if (file.ReadRecord(element.name, read) != 0)
			continue;
		read.RemoveXMLTag();
		if (element.record == kTransitionDuration)
			bring_old_duration(read);
		replace(element.record, read);
	}
	{
		zRecord* record = Table()->GetRecord(fRecordIDs[kAdvancedOutput]);
		// An older file may still hold output passwords: they move to the
		// Secret Service, and the next save writes the file without them.
		fPasswordsHeld = fOutputPasswords.BringBack(record != nullptr ? record->Child(0) : nullptr);
		const zRecord* live = Table()->GetRecord(fRecordIDs[kAutoLive]);
		SetAutoLive(live == nullptr || live->AsBool(kStateVarValue, true));
	}
	zRecord transitions;
	if (file.ReadRecord("transition_data", transitions) == 0) {
		for_each_filter_list(transitions, filter_params_to_ids, *AssetManager());
		TransitionData().Copy(transitions, true, false);
	}
	if (DocumentType() == 0) {
		const int32_t preferred = preferred_aspect_ratio();
		if (preferred != -1)
			SetAspectRatioType(uint32_t(preferred));
	}
	return 0;
}

bool qoDocument::NeedsSaveAfterLoad()
{
	bool changed = fPasswordsHeld;
	fPasswordsHeld = false;
	zRecord outputs;
	GetAdvancedOutput(outputs);
	const std::vector<std::optional<int32_t>> held = held_output_ids(outputs);
	if (RenumberOutputIds(outputs)) {
		put_first_child(kAdvancedOutput, outputs);
		changed = changed || lost_held_id(outputs, held);
	}
	return changed;
}

void qoDocument::SetAdvancedOutput(const zRecord& outputs)
{
	zRecord copy;
	copy.Copy(outputs, true, false);
	RenumberOutputIds(copy);
	put_first_child(kAdvancedOutput, copy);
}

void qoDocument::GetAdvancedOutput(zRecord& out) const
{
	get_first_child(kAdvancedOutput, out);
}

bool qoDocument::HasAdvancedOutput() const
{
	bReadLock lock(Table());
	const zRecord* record = Table()->GetRecord(fRecordIDs[kAdvancedOutput]);
	return record != nullptr && record->HasChildren();
}

int32_t qoDocument::WriteState(bDocumentFile& file)
{
	qomDocState state;
	GetMainWindowState(state);
	if (zRecord exported; state.ExportForSave(&exported) == 0 && !exported.IsEmpty())
		file.WriteRecord("qom_state", exported);
	if (IsServiceDocument()) {
		store_service_prefs_locked();
		if (DocumentType() == kTypeService)
			remove_unused_sources();
	}
	rebuild_output_presets_locked();
	zRecord transitions;
	transitions.Copy(TransitionData(), true, false);
	for_each_filter_list(transitions, filter_params_to_names, *AssetManager());
	file.WriteRecord("transition_data", transitions);
	file.WriteRecord("chroma_key_data", TransitionData());
	for (const Element& element : kWritten) {
		if (element.record != kAdvancedOutput) {
			WriteTableRecord(file, element.name, fRecordIDs[element.record]);
			continue;
		}
		// The outputs' passwords live in the Secret Service, never in a file.
		zRecord outputs;
		copy_out(kAdvancedOutput, outputs);
		fOutputPasswords.PutAway(outputs.Child(0));
		remove_run_values(outputs.Child(0));
		file.WriteRecord(element.name, outputs);
	}
	return 0;
}

void qoDocument::StateWritten()
{
	bDocument::StateWritten();
	fOutputPasswords.Written();
}

void qoDocument::store_service_prefs_locked()
{
	zRecord* prefs = Table()->GetRecord(fRecordIDs[kServicePrefs]);
	if (prefs == nullptr)
		return;
	prefs->SetCString("camera_unique_id", LiveModel()->CameraUniqueId().String());
	prefs->SetCString("mic_unique_id", LiveModel()->MicUniqueId().String());
}

void qoDocument::rebuild_output_presets_locked()
{
	zRecord* presets = Table()->GetRecord(fRecordIDs[kOutputPresets]);
	if (presets == nullptr)
		return;
	presets->MakeEmpty();
	const zRecord* record = Table()->GetRecord(fRecordIDs[kAdvancedOutput]);
	const zRecord* outputs = record != nullptr ? record->Child(0) : nullptr;
	if (outputs == nullptr)
		return;
	std::set<std::string> seen;
	for (const zRecord* output : outputs->Children()) {
		const std::string name = output->AsCString(kMoOutPresetName, "");
		if (name.empty() || !seen.insert(name).second)
			continue;
		zRecord encoder;
		if (bExportPresets::Default().GetPreset(name.c_str(), &encoder, nullptr) != 0)
			continue;
		auto* preset = new zRecord(kStatePresetTag);
		preset->SetCString(kMoOutPresetName, name.c_str());
		auto* copy = new zRecord;
		copy->Copy(encoder, true, false);
		preset->AddChild(copy);
		presets->AddChild(preset);
	}
}

int32_t qoDocument::ApplyOutputPresets()
{
	zRecord presets;
	copy_out(kOutputPresets, presets);
	bExportPresets::Default().MergeDocumentPresets(presets);
	return bExportPresets::Default().Save();
}

// Files and remote-desktop sources that no channel of any shot shows.
void qoDocument::remove_unused_sources()
{
	std::set<int32_t> used;
	bShotModel* model = LiveModel();
	model->LockRead();
	bShotAccessor shot;
	for (int32_t s = 0; model->ShotAt(s, &shot) == 0; s++) {
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next())
			used.insert(walk.fChannel.SourceAsset());
	}
	model->UnlockRead();

	zRecord criteria;
	criteria.SetInt32(kKeyFilterOperator, kFilterOr);
	auto* files = new zRecord;
	files->SetInt32(kKeyMediaType, kMediaFile);
	auto* remote = new zRecord;
	remote->SetCString(kKeyType, "rpc");
	criteria.AddChild(files);
	criteria.AddChild(remote);
	std::vector<int32_t> unused;
	if (bAssetList* list = AssetManager()->NewFilledList(criteria)) {
		for (int32_t i = 0; i < list->Count(); i++) {
			if (used.count(list->AssetAt(i)) == 0)
				unused.push_back(list->AssetAt(i));
		}
		list->Release();
	}
	for (int32_t id : unused)
		AssetManager()->RemoveAsset(id);
}
