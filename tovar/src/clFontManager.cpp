/*
 * Finds fonts by ID in a table of records and builds and caches font objects from them. The table
 * has three levels: entries by font ID, platforms by name, and variants by language. One lock
 * guards the table, the current language and the cache; readers share it, while changes and the
 * making of fonts hold it alone. Switching the language leaves the cache alone, because cached
 * fonts are keyed by language as well as ID.
 */
#include "clFontManager.h"

#include <cstring>
#include <mutex>

#include "clATSU.h"
#include "clFont.h"
#include "clTovar.h"
#include "zRecord.h"

namespace {

// Stands in for a null or empty ID in FindFontFaceSize and MacFont_ByID; the other look-ups do not
// replace it.
constexpr const char* kGUIDefault = "gui_default";

bool text_equals(const zRecord& record, zVarID id, const char* absent, const char* text)
{
	// A null absent value means that a record without the variable never matches.
	const char* value = record.AsCString(id, absent);
	return value != nullptr && std::strcmp(value, text) == 0;
}

// The first direct child whose variable reads as the text.
const zRecord* find_child(const zRecord& parent, zVarID id, const char* text)
{
	for (int32_t i = 0; i < parent.ChildCount(); i++) {
		const zRecord* child = parent.Child(i);
		if (text_equals(*child, id, nullptr, text))
			return child;
	}
	return nullptr;
}

}  // namespace

clFontManager::clFontManager()
{
	clCopyUTF8(fLanguage, sizeof(fLanguage), "en");
}

clFontManager::~clFontManager() = default;

void clFontManager::AddTable(const zRecord& table)
{
	std::unique_lock lock(fLock);
	if (fTable == nullptr) {
		fTable = std::make_unique<zRecord>(table);
		return;
	}
	// Entries are appended, not merged: look-ups take the first entry with an ID, so a later table
	// cannot replace an ID that is already present.
	for (int32_t i = 0; i < table.ChildCount(); i++)
		fTable->AddChild(new zRecord(*table.Child(i)));
}

void clFontManager::SwitchLanguage(const char* language)
{
	std::unique_lock lock(fLock);
	clCopyUTF8(fLanguage, sizeof(fLanguage), language);
}

zString clFontManager::Language() const
{
	std::shared_lock lock(fLock);
	return zString(fLanguage);
}

int32_t clFontManager::FindFont(const char* fontID, const char* platform, const char* language,
	zRecord& out) const
{
	std::shared_lock lock(fLock);
	const zRecord* variant = find_font_locked(fontID, platform, language);
	if (variant == nullptr)
		return -1;
	// Copied while the lock is held, since the variant lies inside the shared table. When nothing
	// is found, out stays untouched.
	out.Copy(*variant, true, true);
	return 0;
}

int32_t clFontManager::GetFontRecord(const char* fontID, zRecord& out) const
{
	std::shared_lock lock(fLock);
	const zRecord* variant = find_font_locked(fontID, kPlatform, fLanguage);
	if (variant == nullptr)
		return -1;
	out.Copy(*variant, true, true);
	return 0;
}

void clFontManager::FindFontFaceSize(const char* fontID, zString* family, int32_t* size) const
{
	if (fontID == nullptr || *fontID == 0)
		fontID = kGUIDefault;
	zRecord variant;
	// The result can be ignored: an unknown font leaves the variant empty, and the defaults below
	// apply.
	GetFontRecord(fontID, variant);
	if (family != nullptr)
		*family = variant.AsCString(kTovarFontFamily, kDefaultFontName);
	if (size != nullptr)
		*size = variant.AsInt32(kTovarFontSize, kDefaultFontSize);
}

const clMacFont* clFontManager::MacFont_ByID(const char* fontID)
{
	if (fontID == nullptr || *fontID == 0)
		fontID = kGUIDefault;
	// Held alone from the first look-up to the insertion, so two threads cannot both make the same
	// font.
	std::unique_lock lock(fLock);
	if (const clFontData* cached = find_object_locked(fontID, fLanguage, Match::kExactLanguage); cached != nullptr)
		return &cached->object;

	// A font made for any language is taken only when the table has no
	// variant of this language: after a switch of language, the language's
	// own variant must win over a wildcard font made earlier.
	const zRecord* variant = find_font_locked(fontID, kPlatform, fLanguage);
	// The default is not cached under this ID, so a table added later can still supply the font.
	if (variant == nullptr)
		return &fDefaultFont;
	const char* language = variant->AsCString(kTovarLanguage, "*");
	// With language "fr" and only a "*" variant, the first look-up misses and this one finds the
	// wildcard font, perhaps made under another language.
	if (const clFontData* cached = find_object_locked(fontID, language, Match::kExactLanguage); cached != nullptr)
		return &cached->object;

	auto made = std::make_unique<clFontData>(clFontData{zString(fontID), zString(language),
		clMacFont(variant->AsCString(kTovarFontFamily, kDefaultFontName),
			variant->AsInt32(kTovarFontSize, kDefaultFontSize),
			clATSU::FontStyleFromString(variant->AsCString(kTovarFontStyle, "")))});
	fCache.push_back(std::move(made));
	// Cache entries are held by pointer, so the returned address stays good when the vector grows.
	return &fCache.back()->object;
}

// Looks only in the cache and makes nothing: null until MacFont_ByID has built a matching font.
const clMacFont* clFontManager::FindObject(const char* fontID, const char* language) const
{
	std::shared_lock lock(fLock);
	const clFontData* found = find_object_locked(fontID, language, Match::kOrAnyLanguage);
	return found != nullptr ? &found->object : nullptr;
}

const clFontData* clFontManager::find_object_locked(const char* fontID, const char* language,
	Match match) const
{
	if (fontID == nullptr || language == nullptr)
		return nullptr;
	// The caller holds the lock. An exact match ends the search at once, even after a wildcard was
	// noted; among wildcards the last one counts.
	const clFontData* wildcard = nullptr;
	for (const std::unique_ptr<clFontData>& data : fCache) {
		if (std::strcmp(data->fontID.String(), fontID) != 0)
			continue;
		const char* made = data->language.String();
		if (std::strcmp(made, language) == 0)
			return data.get();
		if (match == Match::kOrAnyLanguage && (*made == 0 || std::strcmp(made, "*") == 0))
			wildcard = data.get();
	}
	return wildcard;
}

// The caller holds the lock and must finish with the result before releasing it, as it points into
// fTable.
const zRecord* clFontManager::find_font_locked(const char* fontID, const char* platform,
	const char* language) const
{
	if (fTable == nullptr || fontID == nullptr || platform == nullptr || language == nullptr)
		return nullptr;
	const zRecord* entry = find_child(*fTable, kTovarFontID, fontID);
	if (entry == nullptr)
		return nullptr;
	const zRecord* place = find_child(*entry, kTovarName, platform);
	if (place == nullptr)
		return nullptr;

	// An exact language wins at once; otherwise the last wildcard counts.
	const zRecord* found = nullptr;
	// With variants "*", "de", "*" in that order, "de" gets the second and "fr" the third. A
	// variant without a language counts as "*".
	for (int32_t i = 0; i < place->ChildCount(); i++) {
		const zRecord* variant = place->Child(i);
		if (text_equals(*variant, kTovarLanguage, "*", language))
			return variant;
		if (text_equals(*variant, kTovarLanguage, "*", "*") || text_equals(*variant, kTovarLanguage, "*", ""))
			found = variant;
	}
	return found;
}
