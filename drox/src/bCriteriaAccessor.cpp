/*
 * Edits and reads filter criteria held in zRecord trees. The criteria record has child containers
 * told apart by kKeyContainer: one wraps the base criteria, the other has the presets as its
 * children. Base criteria and presets are stored as copies, while their getters return pointers
 * into the tree, which die when that container is replaced. Describe joins the base and the
 * checked presets into one filter and words a caption for it.
 */
#include "bCriteriaAccessor.h"

#include "bGuiHooks.h"
#include "bKeys.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr char kFilterAll[] = "filter_all";

zVarID description_key()
{
	return zStringID::ID("description");
}

}  // namespace

void bCriterionAccessor::SetName(const char* name)
{
	fRecord->SetCString(kKeyName, name);
}

void bCriterionAccessor::SetCreatedForLayer(int32_t kind)
{
	fRecord->SetInt32(kKeyCreatedForLayer, kind);
}

void bCriterionAccessor::SetMediaType(int32_t type)
{
	fRecord->SetInt32(kKeyMediaType, type);
}

void bCriterionAccessor::AddCriterion(const zRecord& criterion)
{
	fRecord->AddChild(new zRecord(criterion), zRecord::kAppend);
}

void bCriterionAccessor::SetOperator(uint32_t code)
{
	// Any other code leaves the operator as it was.
	if (code == kOperatorAnd)
		fRecord->SetInt32(kKeyFilterOperator, kFilterAnd);
	else if (code == kOperatorOr)
		fRecord->SetInt32(kKeyFilterOperator, kFilterOr);
}

zRecord* bCriteriaAccessor::container(uint32_t kind) const
{
	if (fRecord == nullptr)
		return nullptr;
	for (zRecord* child : fRecord->Children())
		if (child->AsUInt32(kKeyContainer, 0) == kind)
			return child;
	return nullptr;
}

void bCriteriaAccessor::replace_container(uint32_t kind, zRecord* replacement)
{
	// The old container has to go first: container() returns the first match and would keep
	// finding it. The tree takes over replacement, and callers have already checked fRecord.
	if (zRecord* old = container(kind); old != nullptr)
		delete fRecord->RemoveChildPtr(old);
	replacement->SetUInt32(kKeyContainer, kind);
	fRecord->AddChild(replacement, zRecord::kAppend);
}

zRecord* bCriteriaAccessor::BaseCriteria() const
{
	zRecord* base = container(kContainerBase);
	return base != nullptr ? base->Child(0) : nullptr;
}

void bCriteriaAccessor::SetBaseCriteria(const zRecord& criteria)
{
	if (fRecord == nullptr)
		return;
	// The wrapper carries the container kind, which keeps that variable out of the criteria
	// themselves; BaseCriteria unwraps with Child(0).
	auto* base = new zRecord;
	base->AddChild(new zRecord(criteria), zRecord::kAppend);
	replace_container(kContainerBase, base);
}

zRecord* bCriteriaAccessor::PresetData() const
{
	return container(kContainerPresets);
}

void bCriteriaAccessor::SetPresetData(const zRecord& presets)
{
	// The copy is made before replace_container deletes the old container, so presets may be the
	// record PresetData returned.
	if (fRecord != nullptr)
		replace_container(kContainerPresets, new zRecord(presets));
}

const char* bCriteriaAccessor::CurrentPreset(const char* defaultName) const
{
	return fRecord != nullptr ? fRecord->AsCString(kKeyCurrentPreset, defaultName) : defaultName;
}

void bCriteriaAccessor::SetCurrentPreset(const char* name)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kKeyCurrentPreset, name);
}

void bCriteriaAccessor::FillMenu(zRecord* menu) const
{
	zRecord* presets = PresetData();
	if (presets == nullptr || menu == nullptr)
		return;
	bGuiHooks& gui = bGuiHooks::Current();
	// Items go in child order, the same order in which SetItemChecked counts its index.
	for (zRecord* item : presets->Children())
		gui.AddMenuItem(menu, item->AsCString(kKeyName, ""), item->AsBool(kKeyChecked, false));
}

void bCriteriaAccessor::SetItemChecked(int32_t index, uint32_t action)
{
	zRecord* presets = PresetData();
	// A negative index must stop here: cast to uint32_t below, -1 would become 4294967295.
	if (presets == nullptr || index < 0)
		return;
	zRecord* item = presets->Child(uint32_t(index));
	if (item == nullptr)
		return;
	if (action == kCheck)
		item->SetBool(kKeyChecked, true);
	else if (action == kToggle)
		item->SetBool(kKeyChecked, !item->AsBool(kKeyChecked, false));
	else if (action == kUncheck)
		item->SetBool(kKeyChecked, false);
}

int32_t bCriteriaAccessor::Describe(zRecord* criteria, zString* caption) const
{
	if (fRecord == nullptr || criteria == nullptr || caption == nullptr)
		return -1;
	bGuiHooks& gui = bGuiHooks::Current();
	*caption = gui.Lookup("filter_showing_");
	const char* current = CurrentPreset("");
	if (current[0] != '\0')
		criteria->SetCString(kKeyName, current);
	if (zRecord* base = BaseCriteria(); base != nullptr)
		criteria->AddChild(new zRecord(*base), zRecord::kAppend);

	// Checked presets are alternatives, so they get a group of their own under kFilterOr beside
	// the base criteria. The group is added even when empty, and bMatchesCriteria lets an empty
	// one pass.
	auto* either = new zRecord;
	either->SetInt32(kKeyFilterOperator, kFilterOr);
	zRecord* presets = PresetData();
	zRecord* all = presets != nullptr
		? presets->FindChildByStrVariable(kKeyName, kFilterAll, false, uint32_t(-1), zRecord::kMatchEqual)
		: nullptr;
	bool described = false;
	// A checked filter_all overrides the other presets: no criterion is collected and the caption
	// ends in the show-all text.
	if (presets != nullptr && (all == nullptr || !all->AsBool(kKeyChecked, false))) {
		const zVarID descriptionKey = description_key();
		for (zRecord* item : presets->Children()) {
			zRecord* criterion = item->Child(0);
			if (!item->AsBool(kKeyChecked, false) || criterion == nullptr)
				continue;
			either->AddChild(new zRecord(*criterion), zRecord::kAppend);
			const char* description = item->AsCString(descriptionKey, "");
			if (description[0] == '\0')
				continue;
			zString text = gui.Lookup(description);
			if (text.Length() > 0) {
				// With texts "A" and "B", the first is added bare and the second brings the
				// separator, giving "A, B".
				if (described)
					*caption += ", ";
				*caption += text;
			}
			described = true;
		}
	}
	if (!described)
		*caption += gui.Lookup("filter_show_all");
	criteria->AddChild(either, zRecord::kAppend);
	return 0;
}
