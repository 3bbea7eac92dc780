#include "bExportPresets.h"

#include <cstring>

#include "moOutputAccessor.h"

namespace {

constexpr zVarID kKeyUUID = 'uuid';
constexpr char kPresetTag[] = "preset";

}  // namespace

bExportPresets& bExportPresets::Default()
{
	static bExportPresets presets;
	return presets;
}

zRecord* bExportPresets::find_locked(const char* name)
{
	for (zRecord* preset : fPresets.Children()) {
		if (std::strcmp(preset->AsCString(kMoOutPresetName, ""), name) == 0)
			return preset;
	}
	return nullptr;
}

int32_t bExportPresets::GetPreset(const char* name, zRecord* out, zString* outUUID)
{
	if (name == nullptr || out == nullptr)
		return -1;
	std::lock_guard<std::mutex> hold(fLock);
	const zRecord* preset = find_locked(name);
	if (preset == nullptr || preset->Child(0) == nullptr)
		return -1;
	out->Copy(*preset->Child(0), true, false);
	if (outUUID != nullptr)
		*outUUID = preset->AsCString(kKeyUUID, "");
	return 0;
}

void bExportPresets::AddPreset(const char* name, const zRecord& encoder, const char* uuid)
{
	auto* preset = new zRecord(kPresetTag);
	preset->SetCString(kMoOutPresetName, name);
	preset->SetCString(kKeyUUID, uuid != nullptr ? uuid : "");
	auto* copy = new zRecord;
	copy->Copy(encoder, true, false);
	preset->AddChild(copy);
	std::lock_guard<std::mutex> hold(fLock);
	if (zRecord* old = find_locked(name))
		delete fPresets.RemoveChildPtr(old);
	fPresets.AddChild(preset);
}

void bExportPresets::MergeDocumentPresets(const zRecord& presets)
{
	for (const zRecord* preset : presets.Children()) {
		const char* name = preset->AsCString(kMoOutPresetName, "");
		if (*name != '\0' && preset->Child(0) != nullptr)
			AddPreset(name, *preset->Child(0), preset->AsCString(kKeyUUID, ""));
	}
}

int32_t bExportPresets::Save()
{
	std::lock_guard<std::mutex> hold(fLock);
	fSaves++;
	return 0;
}

int32_t bExportPresets::SaveCount()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fSaves;
}

void bExportPresets::Clear()
{
	std::lock_guard<std::mutex> hold(fLock);
	fPresets.MakeEmpty();
	fSaves = 0;
}
