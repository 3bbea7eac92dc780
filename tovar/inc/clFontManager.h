#pragma once
#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "clFont.h"
#include "zString.h"

// The font table: font entries by id, each with platform entries by
// name, each with variants by language ("*" or absent: any language).
struct clFontPlatform {
	zString name;
	std::vector<clFontKeys> variants;
};

struct clFontEntry {
	std::optional<zString> fontID;
	std::vector<clFontPlatform> platforms;
};

using clFontTable = std::vector<clFontEntry>;

// The application's font table and current language. The GUI framework's
// application object owns the one manager and changes it (AddTable,
// SwitchLanguage) on the main thread; lookups are safe from any thread
// at the same time, as title renderers make them while drawing.
class clFontManager {
public:
	static constexpr const char* kPlatform = "mac";  // the platform entries used
	static constexpr int32_t kDefaultFontSize = 12;
	static constexpr const char* kDefaultFontName = "Sans";

	clFontManager();

	// Appends copies of the table's entries after those already held.
	void AddTable(const clFontTable& table);
	// At most 15 bytes, cut on a UTF-8 character boundary.
	void SwitchLanguage(const char* language);
	zString Language() const;

	// The variant of the id for the platform and language: the first whose
	// language equals it exactly, else the last for any language. -1 and
	// the output untouched when there is none.
	int32_t FindFont(const char* fontID, const char* platform, const char* language,
		clFontKeys* variant) const;
	// FindFont for the "mac" platform entries and the current language; an
	// empty id is looked up as it is.
	int32_t GetFontKeys(const char* fontID, clFontKeys* variant) const;
	// Family and size of the id ("gui_default" for a null or empty one) in
	// the current language; the default font's where the table says
	// nothing. Either output may be null.
	void FindFontFaceSize(const char* fontID, zString* family, int32_t* size) const;

private:
	int32_t find_font_locked(const char* fontID, const char* platform, const char* language,
		clFontKeys* variant) const;

	mutable std::shared_mutex fLock;
	clFontTable fTable;    // guarded by fLock
	char fLanguage[16];    // guarded by fLock
};
