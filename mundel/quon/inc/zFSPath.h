#pragma once
#include <cstdint>

#include "zString.h"

// A file-system path as text with "/" separators, edited component by
// component. A path never keeps a trailing "/" from construction or
// assignment (one is dropped), so the root "/" is held as the empty path.
// A value type: one thread at a time.
class zFSPath {
public:
	static const char* const fDirString;  // "/"
	static const int32_t fDirStringLen;   // 1

	zFSPath(const char* text = nullptr);
	zFSPath(const zString& text);
	zFSPath(const zFSPath& other);
	zFSPath& operator=(const char* text);
	zFSPath& operator=(const zString& text);
	zFSPath& operator=(const zFSPath& other);

	const char* String() const { return fText.String(); }
	operator const char*() const { return fText.String(); }
	int32_t Length() const { return fText.Length(); }

	// Appends "/" and the name (a leading "/" of a longer name dropped),
	// then drops one trailing "/". Returns the text.
	const char* GoChild(const char* name);
	// Removes the last "/" and what follows; a path without one becomes
	// empty. Returns the text.
	const char* GoParent();
	void StripTrailingDirectory();
	// Cuts the last component at its last "." (the dot goes too); returns
	// the text.
	const char* StripFileExtension();

	// The text after the last "/", or the whole text.
	const char* GetLeaf() const;
	// The text after the last "." of the last component, or "" when it has
	// none. The static form points into the given text (length -1: up to
	// the NUL).
	const char* GetExtension() const;
	static const char* GetExtension(const char* text, int32_t length = -1);
	// The path's extension equals the given one exactly (case counts, no
	// dot); false when either is null.
	static bool HasExtension(const char* path, const char* extension);

	// Backslashes become "/", in place.
	void ConvertStringToLocalPathStyle();
	static void ConvertStringToLocalPathStyle(char* text, int32_t length = -1);

	// One tree without volumes here: the path stays as it is.
	void GoPathVolumeRoot();
	static const char* DirectoryString();

private:
	void drop_trailing_separator();

	zString fText;
};
