/*
 * Converts rectangles, colours, strings and paths between the toolkit's types and plain ones, and
 * loads images as cairo surfaces. Integer rectangles include their right and bottom edges, which
 * the conversion to floats turns into a width and height. Images come either through a picture
 * provider or from a resource file; eMacUtils_ImageHolder loads a list of the latter and destroys
 * them with itself. A failed image lookup gives null.
 */
#include "eMacUtils.h"

#include <cairo.h>
#include <climits>
#include <cstdlib>
#include <glib.h>
#include <sys/stat.h>

#include "clPicture.h"
#include "eIconGroups.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eResources.h"

namespace {

uint16_t widen(uint8_t channel)
{
	// Repeats the byte, so 0xff becomes 0xffff and 0x12 becomes 0x1212; ToColor's shift by 8 gets
	// the same byte back.
	return uint16_t(channel << 8 | channel);
}

}  // namespace

void eMacUtils::ConvertRect(zFloatRect* out, const zRect& rect)
{
	out->x = float(rect.left);
	out->y = float(rect.top);
	// Left 0 and right 9 give width 10. The subtraction is done in 64 bits because a rectangle
	// reaching across the int32_t range would overflow.
	out->width = float(int64_t(rect.right) - rect.left + 1);
	out->height = float(int64_t(rect.bottom) - rect.top + 1);
}

void eMacUtils::ConvertRect(zRect* out, const zFloatRect& rect)
{
	*out = zRect(rect);
}

void eMacUtils::ConvertColor(eRGBColor& out, const zColor& color)
{
	out = eRGBColor{widen(color.red), widen(color.green), widen(color.blue)};
}

void eMacUtils::ConvertColor(float* out, const zColor& color)
{
	out[0] = color.red / 255.0f;
	out[1] = color.green / 255.0f;
	out[2] = color.blue / 255.0f;
	out[3] = color.alpha / 255.0f;
}

void eMacUtils::ConvertColor(float* out, const eRGBColor& color)
{
	out[0] = color.red / 65535.0f;
	out[1] = color.green / 65535.0f;
	out[2] = color.blue / 65535.0f;
	out[3] = 1.0f;
}

zColor eMacUtils::ToColor(const eRGBColor& color)
{
	return zColor(uint8_t(color.red >> 8), uint8_t(color.green >> 8), uint8_t(color.blue >> 8), 255);
}

int32_t eMacUtils::ConvertString(zString* out, const char* text)
{
	if (out == nullptr)
		return -1;
	*out = zString(text != nullptr ? text : "");
	return 0;
}

int32_t eMacUtils::ConvertString(zString* out, const char16_t* units, int32_t count)
{
	if (out == nullptr)
		return -1;
	*out = zString("");
	// An empty input is a success with an empty string, even when units is null, so this test
	// comes before the null test.
	if (count <= 0)
		return 0;
	if (units == nullptr)
		return -1;
	static_assert(sizeof(gunichar2) == sizeof(char16_t));
	gchar* text = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units), count, nullptr,
		nullptr, nullptr);
	if (text == nullptr)
		return -1;
	*out = zString(text);
	g_free(text);
	return 0;
}

int32_t eMacUtils::ConvertPath(zString* out, const char* path)
{
	if (out == nullptr)
		return -1;
	*out = zString("");
	if (path == nullptr || path[0] != '/')
		return -1;
	char resolved[PATH_MAX];
	struct stat info;
	// Links are resolved first and the target is then tested, so a link to a directory is refused
	// too.
	if (realpath(path, resolved) == nullptr || stat(resolved, &info) != 0 || S_ISDIR(info.st_mode))
		return -1;
	*out = zString(resolved);
	return 0;
}

cairo_surface_t* eMacUtils::ImageFromRsrc(clPictureProvider* provider, const char* name)
{
	if (provider == nullptr || name == nullptr)
		return nullptr;
	clPicture* picture = provider->GetByURL(name);
	if (picture == nullptr)
		return nullptr;
	cairo_surface_t* image = picture->GetImageRef();
	provider->Return(picture);
	return image;
}

cairo_surface_t* eMacUtils::CreateImageByIconAndState(ePurse& purse, const char* iconName,
	int32_t state)
{
	if (iconName == nullptr)
		return nullptr;
	// The icon name is its own default: a name with no group is used as the picture name.
	const char* name = purse.iconGroups != nullptr
		? purse.iconGroups->GetIconName(iconName, state, iconName)
		: iconName;
	return ImageFromRsrc(purse.pictures, name);
}

cairo_surface_t* eMacUtils::PNGFromBundle(ePurse& purse, const char* name)
{
	if (purse.resources == nullptr || name == nullptr || name[0] == '\0')
		return nullptr;
	zString path;
	if (purse.resources->GetResourcePath(name, &path, false) < 0)
		return nullptr;
	clPicture picture;
	if (picture.ReadFromFile(path.String()) < 0)
		return nullptr;
	// The local picture ends here while the surface lives on; the caller owns the returned
	// reference, which eMacUtils_ImageHolder releases with cairo_surface_destroy.
	return picture.GetImageRef();
}

eMacUtils_ImageHolder::eMacUtils_ImageHolder(ePurse& purse, const char* const* names, int32_t count)
{
	if (names == nullptr || count <= 0)
		return;
	fImages = new cairo_surface_t*[size_t(count)];
	fCount = count;
	// A failed load stores null in its slot, so the index still matches the position in names.
	for (int32_t i = 0; i < count; i++)
		fImages[i] = eMacUtils::PNGFromBundle(purse, names[i]);
}

eMacUtils_ImageHolder::~eMacUtils_ImageHolder()
{
	for (int32_t i = 0; i < fCount; i++)
		if (fImages[i] != nullptr)
			cairo_surface_destroy(fImages[i]);
	delete[] fImages;
}

cairo_surface_t* eMacUtils_ImageHolder::ImageByIndex(int32_t index) const
{
	if (index < 0 || index >= fCount)
		return nullptr;
	return fImages[index];
}
