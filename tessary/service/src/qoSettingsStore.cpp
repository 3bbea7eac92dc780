/*
 * Keeps named settings records inside the service preferences of a document. Each access fetches
 * the whole preferences into a local record and picks out the child by its XML tag; a save puts
 * the whole back and marks the document dirty. The single-value calls go through Load and Save, so
 * nothing is cached between them.
 */
#include "qoSettingsStore.h"

#include <cstring>

#include "qoDocument.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kStoreAnyDepth = UINT32_MAX;

// The record the name stands for: the first one in a walk of the whole
// preferences, so that a save replaces exactly what a load reads.
zRecord* find_named(zRecord& prefs, const char* name)
{
	return prefs.FindChildByStrVariable(kVarXMLTag, name, true, kStoreAnyDepth, zRecord::kMatchEqual);
}

}  // namespace

void qoSettingsStore::Load(const char* name, zRecord& out) const
{
	out.MakeEmpty();
	if (fDocument == nullptr || name == nullptr)
		return;
	zRecord prefs;
	fDocument->GetServicePrefs(prefs);
	if (const zRecord* found = find_named(prefs, name))
		out.Copy(*found, true, true);
}

void qoSettingsStore::Save(const char* name, const zRecord& record)
{
	if (fDocument == nullptr || name == nullptr)
		return;
	zRecord prefs;
	fDocument->GetServicePrefs(prefs);
	auto* copy = new zRecord;
	copy->Copy(record, true, true);
	// Set after the copy, so the record carries the tag it is looked up by even when the source
	// had a different one.
	copy->SetCString(kVarXMLTag, name);
	zRecord* found = find_named(prefs, name);
	// The match can lie at any depth, so its own parent takes the replacement. Without a match, or
	// when the root itself matches, the copy becomes a top-level child.
	if (found != nullptr && found != &prefs && found->Parent() != nullptr) {
		zRecord* parent = found->Parent();
		// Read before the removal, so a record replaced at index 2 comes back at index 2.
		const int32_t index = parent->FindIndexOfChild(found);
		delete parent->RemoveChild(uint32_t(index));
		parent->AddChild(copy, index);
	} else {
		prefs.AddChild(copy);
	}
	fDocument->SetServicePrefs(prefs);
	fDocument->SetDirty(true);
}

zString qoSettingsStore::GetString(const char* name, const char* key) const
{
	zRecord settings;
	Load(name, settings);
	return zString(settings.AsCString(key, ""));
}

void qoSettingsStore::SetString(const char* name, const char* key, const char* value)
{
	zRecord settings;
	Load(name, settings);
	const char* text = value != nullptr ? value : "";
	// A missing key reads as "", so storing null or "" there saves nothing and leaves the dirty
	// flag alone.
	if (std::strcmp(settings.AsCString(key, ""), text) == 0)
		return;
	settings.SetCString(key, text);
	Save(name, settings);
}

void qoSettingsStore::SetBool(const char* name, const char* key, bool value)
{
	zRecord settings;
	Load(name, settings);
	if (settings.AsBool(key, false) == value)
		return;
	settings.SetBool(key, value);
	Save(name, settings);
}
