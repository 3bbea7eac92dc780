#include "clFontManager.h"

#include <cstring>
#include <mutex>

namespace {

constexpr const char* kGUIDefault = "gui_default";

bool is_any_language(const clFontKeys& variant)
{
	return !variant.language || variant.language->Length() == 0 || *variant.language == "*";
}

}  // namespace

clFontManager::clFontManager()
{
	clCopyUTF8(fLanguage, sizeof(fLanguage), "en");
}

void clFontManager::AddTable(const clFontTable& table)
{
	std::unique_lock lock(fLock);
	fTable.insert(fTable.end(), table.begin(), table.end());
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
	clFontKeys* variant) const
{
	std::shared_lock lock(fLock);
	return find_font_locked(fontID, platform, language, variant);
}

int32_t clFontManager::GetFontKeys(const char* fontID, clFontKeys* variant) const
{
	std::shared_lock lock(fLock);
	return find_font_locked(fontID, kPlatform, fLanguage, variant);
}

void clFontManager::FindFontFaceSize(const char* fontID, zString* family, int32_t* size) const
{
	if (fontID == nullptr || *fontID == 0)
		fontID = kGUIDefault;
	clFontKeys variant;
	GetFontKeys(fontID, &variant);
	if (family != nullptr)
		*family = variant.family ? *variant.family : zString(kDefaultFontName);
	if (size != nullptr)
		*size = variant.size.value_or(kDefaultFontSize);
}

int32_t clFontManager::find_font_locked(const char* fontID, const char* platform,
	const char* language, clFontKeys* variant) const
{
	if (fontID == nullptr || platform == nullptr || language == nullptr || variant == nullptr)
		return -1;
	const clFontEntry* entry = nullptr;
	for (const clFontEntry& e : fTable) {
		if (e.fontID && *e.fontID == fontID) {
			entry = &e;
			break;
		}
	}
	if (entry == nullptr)
		return -1;

	const clFontPlatform* place = nullptr;
	for (const clFontPlatform& p : entry->platforms) {
		if (p.name == platform) {
			place = &p;
			break;
		}
	}
	if (place == nullptr)
		return -1;

	// An exact language wins at once; otherwise the last wildcard counts.
	const clFontKeys* found = nullptr;
	for (const clFontKeys& v : place->variants) {
		if (std::strcmp(v.language ? v.language->String() : "*", language) == 0) {
			found = &v;
			break;
		}
		if (is_any_language(v))
			found = &v;
	}
	if (found == nullptr)
		return -1;
	*variant = *found;
	return 0;
}
