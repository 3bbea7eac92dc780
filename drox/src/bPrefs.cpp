/*
 * Reads and writes the preferences kept in a record tree: a root holding one tagged child per
 * section, and typed getters and setters on a bPrefsSection that points at such a child.
 * Constructing bPrefs brings old key names up to date; General, Performance and the others then
 * find or make their section and attach it to the caller's bPrefsSection. Without a section the
 * getters give their defaults and the setters an error. Values may be numbers, booleans or text,
 * so several getters look at the stored type first.
 */
#include "bPrefs.h"

#include <cstring>

#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zVariable.h"

namespace {

constexpr char kRootTag[] = "preferences";
constexpr char kVersionName[] = "version";
constexpr char kGeneral[] = "general";
constexpr char kPerformance[] = "performance";
constexpr char kMRU[] = "mru";
constexpr char kUpdate[] = "update";
constexpr char kAdvanced[] = "advanced";
constexpr char kDialogCheckboxes[] = "dialog_checkboxes";
constexpr char kMRUFileTag[] = "mru_file";
constexpr zVarID kKeyPath = 'path';

constexpr uint32_t kIconDropShadows = 1;
constexpr uint32_t kIconInterpolate = 2;

// Renames a key within one section; the value does not move to another section.
struct OldKey {
	const char* section;
	const char* from;
	const char* to;
};

// In the order they are moved.
constexpr OldKey kOldKeys[] = {
	{ kPerformance, "qo_performance_drop_shadows", "performance_drop_shadows" },
	{ kPerformance, "qo_performance_icons_interpolate", "performance_icons_interpolate" },
	{ kPerformance, "qo_performance_preview_fps", "performance_preview_fps" },
	{ kPerformance, "ko_performance_drop_shadows", "performance_drop_shadows" },
	{ kPerformance, "ko_performance_icons_interpolate", "performance_icons_interpolate" },
	{ kPerformance, "ko_performance_preview_fps", "performance_preview_fps" },
	{ kAdvanced, "qo_performance_scale_video", "performance_scale_video" },
	{ kAdvanced, "ko_performance_scale_video", "performance_scale_video" },
};

bool is_tagged(const zRecord& record, const char* tag)
{
	const char* own = record.AsCString(kVarXMLTag, nullptr);
	return own != nullptr && std::strcmp(own, tag) == 0;
}

// Booleans are left out on purpose of the switch: the preview rate's key may hold either, and its
// getters treat them differently.
bool is_number(const zVariable& value)
{
	switch (value.Type()) {
	case zVariable::kTypeInt8:
	case zVariable::kTypeUInt8:
	case zVariable::kTypeInt16:
	case zVariable::kTypeUInt16:
	case zVariable::kTypeInt32:
	case zVariable::kTypeUInt32:
	case zVariable::kTypeInt64:
	case zVariable::kTypeUInt64:
	case zVariable::kTypeFloat:
	case zVariable::kTypeDouble:
		return true;
	default:
		return false;
	}
}

// A text that starts like a number ("30", "-1").
bool is_numeric_text(const char* text)
{
	// Only the character after an optional sign is looked at: "30 fps" passes, while "auto", "-"
	// and an empty text do not.
	const char first = text[0] == '-' || text[0] == '+' ? text[1] : text[0];
	return first >= '0' && first <= '9';
}

// A code of four characters kept as text ("auto"), or a number in text.
int32_t code_from_text(const zVariable& value, int32_t def)
{
	zVariable::TextBuffer buffer;
	const char* text = value.AsCString("", &buffer);
	// The number test comes first, so "1234" is read as a number although it has four characters.
	// "auto" becomes a character code, and a text of any other length, such as "large", gives the
	// default.
	if (is_numeric_text(text))
		return value.AsInt32(def);
	return std::strlen(text) == 4 ? int32_t(value.As4CCCC(uint32_t(def))) : def;
}

}  // namespace

// Null both without a section and without the key, so the getters built on it need just one test
// to fall back to their default.
const zVariable* bPrefsSection::find(zVarID key) const
{
	return fSection != nullptr ? fSection->Find(key) : nullptr;
}

bool bPrefsSection::get_bool(zVarID key, bool def) const
{
	const zVariable* value = find(key);
	return value != nullptr ? value->AsBool(def) : def;
}

int32_t bPrefsSection::get_int(zVarID key, int32_t def) const
{
	const zVariable* value = find(key);
	return value != nullptr ? value->AsInt32(def) : def;
}

// The setters store codes as integers, but a record may also hold them as text, for instance after
// UpgradeOldKeys, which writes text. Both forms are read here.
int32_t bPrefsSection::get_code(zVarID key, int32_t def) const
{
	const zVariable* value = find(key);
	if (value == nullptr)
		return def;
	return value->Type() == zVariable::kTypeText ? code_from_text(*value, def) : value->AsInt32(def);
}

// The text may be written into the caller's buffer, so the result must not be used after the
// buffer is gone.
const char* bPrefsSection::get_text(zVarID key, const char* def, char (&buffer)[64]) const
{
	const zVariable* value = find(key);
	return value != nullptr ? value->AsCString(def, &buffer) : def;
}

int32_t bPrefsSection::set_bool(zVarID key, bool on)
{
	if (fSection == nullptr)
		return zerr_failed;
	fSection->SetBool(key, on);
	return 0;
}

int32_t bPrefsSection::set_int(zVarID key, int32_t value)
{
	if (fSection == nullptr)
		return zerr_failed;
	fSection->SetInt32(key, value);
	return 0;
}

int32_t bPrefsSection::set_text(zVarID key, const char* text)
{
	if (fSection == nullptr)
		return zerr_failed;
	fSection->SetCString(key, text != nullptr ? text : "");
	return 0;
}

bool bPrefsSection::GetOpenLastDocument() const { return get_bool(kPrefOpenLastDocument, true); }
int32_t bPrefsSection::SetOpenLastDocument(bool on) { return set_bool(kPrefOpenLastDocument, on); }
bool bPrefsSection::GetBackgroundCheckerboard() const { return get_bool(kPrefBackgroundCheckerboard, true); }
int32_t bPrefsSection::SetBackgroundCheckerboard(bool on) { return set_bool(kPrefBackgroundCheckerboard, on); }
int32_t bPrefsSection::GetOutputAspectRatio(int32_t def) const { return get_code(kPrefOutputAspectRatio, def); }

bool bPrefsSection::GetDropShadows(bool def) const { return get_bool(kPrefDropShadows, def); }
int32_t bPrefsSection::SetDropShadows(bool on) { return set_bool(kPrefDropShadows, on); }
bool bPrefsSection::GetInterpolateIcons(bool def) const { return get_bool(kPrefInterpolateIcons, def); }
int32_t bPrefsSection::SetInterpolateIcons(bool on) { return set_bool(kPrefInterpolateIcons, on); }

// The key holds either a rate or a plain on/off boolean. A boolean says nothing about the rate, so
// it gives the default.
int32_t bPrefsSection::GetPreviewFPS(int32_t def) const
{
	const zVariable* value = find(kPrefPreviewFPS);
	if (value == nullptr || value->Type() == zVariable::kTypeBool)
		return def;
	int32_t fps = value->AsInt32(def);
	if (value->Type() == zVariable::kTypeText) {
		zVariable::TextBuffer buffer;
		const char* text = value->AsCString("", &buffer);
		// "mon." selects the monitor's rate, "30" gives 30, and a text that is neither gives the
		// default.
		fps = std::strcmp(text, "mon.") == 0 ? kPreviewFPSMonitor : is_numeric_text(text) ? value->AsInt32(def) : def;
	}
	// Tested ahead of the range, which applies to real rates only. A rate of 0 is below the range
	// and gives the default.
	if (fps == kPreviewFPSMonitor)
		return fps;
	return fps >= 1 && fps <= kMaxPreviewFPS ? fps : def;
}

int32_t bPrefsSection::SetPreviewFPS(int32_t fps) { return set_int(kPrefPreviewFPS, fps); }

// Reads the same key as GetPreviewFPS, but as on or off: a rate other than 0 is on, whether stored
// as a number or as text, "0" is off and "mon." is on.
bool bPrefsSection::GetPreviewFPSFlag(bool def) const
{
	const zVariable* value = find(kPrefPreviewFPS);
	if (value == nullptr)
		return def;
	if (value->Type() == zVariable::kTypeBool || is_number(*value))
		return value->AsBool(def);
	if (value->Type() != zVariable::kTypeText)
		return def;
	zVariable::TextBuffer buffer;
	const char* text = value->AsCString("", &buffer);
	if (is_numeric_text(text))
		return value->AsInt32(0) != 0;
	return std::strcmp(text, "mon.") == 0 || value->AsBool(def);
}

int32_t bPrefsSection::SetPreviewFPSFlag(bool on)
{
	if (fSection == nullptr)
		return zerr_failed;
	if (!on) {
		// Off overwrites the rate, so it is not remembered. Switching on later finds the boolean,
		// gets 0 from GetPreviewFPS and removes the key, after which both rate and flag are the
		// callers' defaults.
		fSection->SetBool(kPrefPreviewFPS, false);
		return 0;
	}
	// On: a rate already there stays; anything else goes, and the rate is
	// the caller's default again.
	if (GetPreviewFPS(0) == 0)
		fSection->RemoveID(kPrefPreviewFPS);
	return 0;
}

int32_t bPrefsSection::GetPresenterQuality(int32_t def) const { return get_code(kPrefPresenterQuality, def); }
int32_t bPrefsSection::SetPresenterQuality(int32_t code) { return set_int(kPrefPresenterQuality, code); }
int32_t bPrefsSection::GetPresenterFPS(int32_t def) const { return get_code(kPrefPresenterFPS, def); }
int32_t bPrefsSection::SetPresenterFPS(int32_t fps) { return set_int(kPrefPresenterFPS, fps); }

bool bPrefsSection::GetScaleVideo(bool def) const { return get_bool(kPrefScaleVideo, def); }
int32_t bPrefsSection::SetScaleVideo(bool on) { return set_bool(kPrefScaleVideo, on); }
int32_t bPrefsSection::GetCaptureDeviceSize(int32_t def) const { return get_code(kPrefCaptureDeviceSize, def); }
int32_t bPrefsSection::SetCaptureDeviceSize(int32_t code) { return set_int(kPrefCaptureDeviceSize, code); }
int32_t bPrefsSection::GetDeviceDeinterlace(int32_t def) const { return get_code(kPrefDeviceDeinterlace, def); }
int32_t bPrefsSection::SetDeviceDeinterlace(int32_t code) { return set_int(kPrefDeviceDeinterlace, code); }
bool bPrefsSection::GetYUVTexture(bool def) const { return get_bool(kPrefYUVTexture, def); }
int32_t bPrefsSection::SetYUVTexture(bool on) { return set_bool(kPrefYUVTexture, on); }
bool bPrefsSection::GetGPUCompression(bool def) const { return get_bool(kPrefGPUCompression, def); }
int32_t bPrefsSection::SetGPUCompression(bool on) { return set_bool(kPrefGPUCompression, on); }
bool bPrefsSection::GetMultitexturing(bool def) const { return get_bool(kPrefMultitexturing, def); }
int32_t bPrefsSection::SetMultitexturing(bool on) { return set_bool(kPrefMultitexturing, on); }

bool bPrefsSection::GetUpdateAutomatic(bool def) const { return get_bool(kPrefUpdateAutomatic, def); }
int32_t bPrefsSection::SetUpdateAutomatic(bool on) { return set_bool(kPrefUpdateAutomatic, on); }

int64_t bPrefsSection::GetUpdateLastCheck(int64_t def) const
{
	const zVariable* value = find(kPrefUpdateLastCheck);
	return value != nullptr ? value->AsInt64(def) : def;
}

int32_t bPrefsSection::SetUpdateLastCheck(int64_t seconds)
{
	if (fSection == nullptr)
		return zerr_failed;
	fSection->SetInt64(kPrefUpdateLastCheck, seconds);
	return 0;
}

const char* bPrefsSection::GetUpdateSeenVersion(const char* def, char (&buffer)[64]) const
{
	return get_text(kPrefUpdateSeenVersion, def, buffer);
}

int32_t bPrefsSection::SetUpdateSeenVersion(const char* version) { return set_text(kPrefUpdateSeenVersion, version); }

const char* bPrefsSection::GetDirectDownloadURL(const char* def, char (&buffer)[64]) const
{
	return get_text(kPrefDirectDownloadURL, def, buffer);
}

int32_t bPrefsSection::SetDirectDownloadURL(const char* url) { return set_text(kPrefDirectDownloadURL, url); }

// Replaces two bits and passes the others through. With flags 4, shadows off and interpolation on,
// the result is 6. A missing key counts as on for both.
uint32_t bPrefsSection::GetIconFlags(uint32_t flags) const
{
	flags &= ~(kIconDropShadows | kIconInterpolate);
	if (GetDropShadows(true))
		flags |= kIconDropShadows;
	if (GetInterpolateIcons(true))
		flags |= kIconInterpolate;
	return flags;
}

int32_t bPrefsSection::MRUCount() const
{
	return fSection != nullptr ? fSection->ChildCount() : 0;
}

// Index 0 is the file added last, because AddMRUFile inserts at the front.
const char* bPrefsSection::MRUFile(int32_t index, const char* def) const
{
	if (fSection == nullptr || index < 0 || index >= fSection->ChildCount())
		return def;
	return fSection->Child(uint32_t(index))->AsCString(kKeyPath, def);
}

int32_t bPrefsSection::AddMRUFile(const char* path, int32_t maximum)
{
	if (fSection == nullptr || path == nullptr)
		return zerr_failed;
	// Taking out an older entry first means that a file opened again moves to the front and is not
	// listed twice.
	RemoveMRUFile(path);
	auto* entry = new zRecord(kMRUFileTag);
	entry->SetCString(kKeyPath, path);
	fSection->AddChild(entry, 0);
	// Drops the oldest entries from the end: with a maximum of 10, an eleventh entry pushes out
	// the last. A maximum of 0 or less empties the list, the new entry included, and the second
	// test ends the loop there. RemoveChild hands the record back, so it is deleted here.
	while (fSection->ChildCount() > maximum && fSection->ChildCount() > 0)
		delete fSection->RemoveChild(uint32_t(fSection->ChildCount() - 1));
	return 0;
}

void bPrefsSection::RemoveMRUFile(const char* path)
{
	if (fSection == nullptr || path == nullptr)
		return;
	// Runs backwards so that a removal does not shift the entries still to be looked at. All
	// matches go, and paths have to be equal to the letter.
	for (int32_t i = fSection->ChildCount() - 1; i >= 0; i--) {
		if (std::strcmp(fSection->Child(uint32_t(i))->AsCString(kKeyPath, ""), path) == 0)
			delete fSection->RemoveChild(uint32_t(i));
	}
}

bPrefs::bPrefs(zRecord& record) : fRecord(record)
{
	fRecord.SetCString(kVarXMLTag, kRootTag);
	// A missing version reads as 0 and marks a record with old keys. The version is written after
	// the upgrade, so the upgrade does not run again on the next load; a different version, even a
	// higher one, is set to the current one.
	const int32_t version = fRecord.AsInt32(kVersionName, 0);
	if (version <= 0)
		UpgradeOldKeys();
	if (version != kVersion)
		fRecord.SetInt32(kVersionName, kVersion);
}

// Returns the first child with the tag. With create set the result is not null: a new section is
// appended, and the record tree holds it.
zRecord* bPrefs::FindSection(const char* name, bool create)
{
	for (zRecord* child : fRecord.Children()) {
		if (is_tagged(*child, name))
			return child;
	}
	if (!create)
		return nullptr;
	auto* section = new zRecord(name);
	fRecord.AddChild(section);
	return section;
}

zRecord* bPrefs::section(const char* name, bPrefsSection& out)
{
	zRecord* found = FindSection(name, true);
	out.SetSection(found);
	return found;
}

zRecord* bPrefs::General(bPrefsSection& out) { return section(kGeneral, out); }
zRecord* bPrefs::Performance(bPrefsSection& out) { return section(kPerformance, out); }
zRecord* bPrefs::MRU(bPrefsSection& out) { return section(kMRU, out); }
zRecord* bPrefs::Update(bPrefsSection& out) { return section(kUpdate, out); }
zRecord* bPrefs::Advanced(bPrefsSection& out) { return section(kAdvanced, out); }

bool bPrefs::GetDialogCheckbox(const char* dialogName)
{
	// The section is made even for a read, so boxes needs no test. A null name reads as not
	// checked.
	zRecord* boxes = FindSection(kDialogCheckboxes, true);
	return dialogName != nullptr && boxes->AsBool(dialogName, false);
}

void bPrefs::SetDialogCheckbox(const char* dialogName, bool checked)
{
	zRecord* boxes = FindSection(kDialogCheckboxes, true);
	if (dialogName != nullptr)
		boxes->SetBool(dialogName, checked);
}

void bPrefs::UpgradeOldKeys()
{
	// Two old names may lead to the same new one. The later table entry overwrites the earlier, so
	// if both are present the "ko_" value wins over the "qo_" value.
	for (const OldKey& key : kOldKeys) {
		// A missing section holds no old key: it is not made here, so a new
		// file grows only the sections that are asked for.
		zRecord* section = FindSection(key.section, false);
		const zVarID from = zStringID::ID(key.from);
		const zVariable* value = section != nullptr ? section->Find(from) : nullptr;
		if (value == nullptr)
			continue;
		zVariable::TextBuffer buffer;
		// Copied before the section is changed, since value points into that section. The upgraded
		// value is stored as text, 30 as "30", which is why the getters for codes and rates accept
		// numbers in text.
		const zString text(value->AsCString("", &buffer));
		section->SetCString(key.to, text.String());
		section->RemoveID(from);
	}
}
