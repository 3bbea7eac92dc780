/*
 * Holds a path as text and edits it by its "/" separators and dots, without touching the file
 * system. Construction, assignment and GoChild drop one trailing separator, so the next GoChild
 * can add its own. The root "/" is therefore held as empty text, and GoChild("usr") on it gives
 * "/usr".
 */
#include "zFSPath.h"

#include <cstring>

const char* const zFSPath::fDirString = "/";
const int32_t zFSPath::fDirStringLen = 1;

namespace {

// The length of a text given with a length that may be -1.
size_t path_text_length(const char* text, int32_t length)
{
	return length < 0 ? std::strlen(text) : size_t(length);
}

// The last "." of the last component, or null.
const char* last_dot(const char* text, size_t length)
{
	for (size_t i = length; i > 0; i--) {
		// Dots in parent directories don't count: "a.d/file" has no extension.
		if (text[i - 1] == '/')
			return nullptr;
		if (text[i - 1] == '.')
			return text + i - 1;
	}
	return nullptr;
}

}  // namespace

zFSPath::zFSPath(const char* text) : fText(text)
{
	drop_trailing_separator();
}

zFSPath::zFSPath(const zString& text) : fText(text)
{
	drop_trailing_separator();
}

zFSPath::zFSPath(const zFSPath& other) : fText(other.fText)
{
	drop_trailing_separator();
}

zFSPath& zFSPath::operator=(const char* text)
{
	fText = text;
	drop_trailing_separator();
	return *this;
}

zFSPath& zFSPath::operator=(const zString& text)
{
	fText = text;
	drop_trailing_separator();
	return *this;
}

zFSPath& zFSPath::operator=(const zFSPath& other)
{
	fText = other.fText;
	drop_trailing_separator();
	return *this;
}

void zFSPath::drop_trailing_separator()
{
	int32_t length = fText.Length();
	// Removes a single separator, so "a//" becomes "a/".
	if (length > 0 && fText[length - 1] == '/')
		fText.Truncate(length - 1);
}

const char* zFSPath::GoChild(const char* name)
{
	if (name == nullptr)
		name = "";
	// The separator is added below, so one at the front of name is skipped. A null or empty name
	// leaves "a" as "a", since the added separator is dropped again.
	if (name[0] == '/' && name[1] != '\0')
		name++;
	fText += fDirString;
	fText += name;
	drop_trailing_separator();
	return fText.String();
}

const char* zFSPath::GoParent()
{
	const char* separator = std::strrchr(fText.String(), '/');
	// "/a/b" becomes "/a", and then empty; a path without a separator also becomes empty.
	fText.Truncate(separator != nullptr ? int32_t(separator - fText.String()) : 0);
	return fText.String();
}

void zFSPath::StripTrailingDirectory()
{
	drop_trailing_separator();
}

const char* zFSPath::StripFileExtension()
{
	// Cuts from the last dot, so "a.tar.gz" becomes "a.tar" and a bare ".profile" becomes empty.
	if (const char* dot = last_dot(fText.String(), size_t(fText.Length())))
		fText.Truncate(int32_t(dot - fText.String()));
	return fText.String();
}

const char* zFSPath::GetLeaf() const
{
	const char* separator = std::strrchr(fText.String(), '/');
	return separator != nullptr ? separator + 1 : fText.String();
}

const char* zFSPath::GetExtension() const
{
	return GetExtension(fText.String(), fText.Length());
}

// Returns the text after the dot, pointing into the caller's text, or "" when there is none. The
// result runs to the terminator, not to length.
const char* zFSPath::GetExtension(const char* text, int32_t length)
{
	if (text == nullptr)
		return "";
	const char* dot = last_dot(text, path_text_length(text, length));
	return dot != nullptr ? dot + 1 : "";
}

bool zFSPath::HasExtension(const char* path, const char* extension)
{
	if (path == nullptr || extension == nullptr)
		return false;
	// The comparison is case-sensitive and takes the extension without its dot: "txt", not ".txt".
	// An empty extension matches a path that has none, and "a.txt/" matches "txt" because the
	// temporary drops the separator.
	return std::strcmp(zFSPath(path).GetExtension(), extension) == 0;
}

void zFSPath::ConvertStringToLocalPathStyle()
{
	fText.ReplaceChar('\\', '/');
}

void zFSPath::ConvertStringToLocalPathStyle(char* text, int32_t length)
{
	if (text == nullptr)
		return;
	// A negative length requires terminated text; the replacement is made in place and keeps the
	// length.
	size_t count = path_text_length(text, length);
	for (size_t i = 0; i < count; i++)
		if (text[i] == '\\')
			text[i] = '/';
}

void zFSPath::GoPathVolumeRoot()
{
}

const char* zFSPath::DirectoryString()
{
	return fDirString;
}
