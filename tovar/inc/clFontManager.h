#pragma once
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "clMacFont.h"
#include "zString.h"

class zRecord;

// A widget font the manager has made: the font id and language it was
// made for ("*" or empty: any language) and the font itself.
struct clFontData {
	zString fontID;
	zString language;
	clMacFont object;
};

// The application's font table and current language. The table is a
// record tree: font entries ('fnID') hold platform entries ('name'; only
// "mac" is used), which hold variants by language ('lang'; "*", empty or
// absent: any language) with the font keys ('FFam', 'FSiz', 'FSty',
// 'colr', 'just', shadow keys, even 'fnID' chaining to another font).
//
// The GUI framework's application object owns the one manager and changes
// it (AddTable, SwitchLanguage) on the main thread; lookups are safe from
// any thread at the same time, as title renderers make them while drawing.
// Lookups hand out copies, never records of the table itself; widget
// fonts (MacFont_ByID, FindObject, DefaultFont) are shared and stay valid,
// unchanged, until the manager is destroyed.
class clFontManager {
public:
	static constexpr const char* kPlatform = "mac";  // the platform entries used
	static constexpr int32_t kDefaultFontSize = clMacFont::kDefaultSize;
	static constexpr const char* kDefaultFontName = clMacFont::kSystemFontName;

	clFontManager();
	~clFontManager();
	clFontManager(const clFontManager&) = delete;
	clFontManager& operator=(const clFontManager&) = delete;

	// The first table becomes the manager's (a copy); each later one adds
	// copies of its direct children after the entries already held.
	void AddTable(const zRecord& table);
	// At most 15 bytes, cut on a UTF-8 character boundary.
	void SwitchLanguage(const char* language);
	zString Language() const;

	// Copies the variant of the id for the platform and language (with its
	// children and record ID) into out: the first whose language equals it
	// exactly, else the last for any language. -1 and out untouched when
	// there is none.
	int32_t FindFont(const char* fontID, const char* platform, const char* language,
		zRecord& out) const;
	// FindFont for the "mac" platform entries and the current language; an
	// empty id is looked up as it is.
	int32_t GetFontRecord(const char* fontID, zRecord& out) const;
	// Family and size of the id ("gui_default" for a null or empty one) in
	// the current language; the default font's where the table says
	// nothing. Either output may be null.
	void FindFontFaceSize(const char* fontID, zString* family, int32_t* size) const;

	// The widget font of the id ("gui_default" for a null or empty one) in
	// the current language, made from its variant (family, size and style
	// letters; the default font's family and size where the variant has
	// none) on first use and kept, once per variant. An id without a
	// variant for the language gives the default font. Never null. Safe
	// from any thread, like the lookups: it holds the lock for writing
	// while it looks and adds.
	const clMacFont* MacFont_ByID(const char* fontID);
	// The font made for the id in exactly the language, else the last one
	// made for it for any language, else null.
	const clMacFont* FindObject(const char* fontID, const char* language) const;
	// The system font at the default size, plain.
	const clMacFont* DefaultFont() const { return &fDefaultFont; }

private:
	enum class Match { kExactLanguage, kOrAnyLanguage };
	const clFontData* find_object_locked(const char* fontID, const char* language,
		Match match) const;
	const zRecord* find_font_locked(const char* fontID, const char* platform,
		const char* language) const;

	mutable std::shared_mutex fLock;
	std::unique_ptr<zRecord> fTable;  // guarded by fLock; null until the first AddTable
	char fLanguage[16];               // guarded by fLock
	// Guarded by fLock; entries are never removed nor moved, so the fonts
	// handed out stay where they are.
	std::vector<std::unique_ptr<clFontData>> fCache;
	const clMacFont fDefaultFont{kDefaultFontName, kDefaultFontSize, 0};
};
