#include "clMacFont.h"

#include <algorithm>
#include <mutex>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

#include "clATSU.h"
#include "clFont.h"
#include "clThreadFonts.h"

namespace {

// Family names by number, for the whole process. Numbers are handed out
// and never taken back, so a font made on one thread means the same family
// on every other.
class FamilyNames {
public:
	FamilyNames() { fNames.emplace_back(clMacFont::kSystemFontName); }

	int16_t NumberOf(const char* name)
	{
		if (name == nullptr || *name == 0)
			return clMacFont::kSystemFont;
		std::string text = clip(name);
		std::lock_guard lock(fLock);
		for (size_t i = 0; i < fNames.size(); i++)
			if (g_ascii_strcasecmp(fNames[i].c_str(), text.c_str()) == 0)
				return int16_t(i);
		if (int32_t(fNames.size()) >= clMacFont::kMaxFamilies)
			return clMacFont::kSystemFont;
		fNames.push_back(std::move(text));
		return int16_t(fNames.size() - 1);
	}

	zString NameOf(int16_t number)
	{
		std::lock_guard lock(fLock);
		if (number < 0 || size_t(number) >= fNames.size())
			return zString(clMacFont::kSystemFontName);
		return zString(fNames[size_t(number)].c_str());
	}

private:
	// Names are cut as a clFont cuts them, so that ToTovar hands on the
	// whole name that was kept.
	static std::string clip(const char* name)
	{
		char buffer[clFont::kNameBytes];
		clCopyUTF8(buffer, sizeof(buffer), name);
		return buffer;
	}

	std::mutex fLock;
	std::vector<std::string> fNames;  // guarded by fLock; index is the number
};

FamilyNames& family_names()
{
	static FamilyNames names;
	return names;
}

}  // namespace

clMacFont::clMacFont(const char* family, int32_t size, int32_t face)
	: fFamily(family_names().NumberOf(family)),
	  fSize(int16_t(std::clamp<int32_t>(size, 0, INT16_MAX))),
	  fFace(int16_t(face & 0xFF))
{
}

zString clMacFont::FamilyName() const
{
	return family_names().NameOf(fFamily);
}

void clMacFont::ToTovar(clFont& font) const
{
	font.SetRequiredUTF8(FamilyName().String(), "", fSize);
}

int32_t clMacFont::ToPango(PangoFontDescription** description) const
{
	if (description == nullptr)
		return -1;
	*description = nullptr;
	char style[4];
	clFont font;
	font.SetRequiredUTF8(FamilyName().String(), clATSU::StringForFontStyle(style, fFace),
		fSize > 0 ? fSize : kDefaultSize);
	return clATSU::ToPango(font, description);
}

int32_t clMacFont::FontPixelHeight(bool withLeading) const
{
	PangoFontDescription* description = nullptr;
	if (ToPango(&description) < 0)
		return 0;
	PangoFont* loaded = pango_font_map_load_font(clThreadFontMap(), clThreadFontContext(),
		description);
	pango_font_description_free(description);
	if (loaded == nullptr)
		return 0;
	PangoFontMetrics* metrics = pango_font_get_metrics(loaded, nullptr);
	int ascent = pango_font_metrics_get_ascent(metrics);
	int descent = pango_font_metrics_get_descent(metrics);
	// Pango's line height is ascent, descent and line gap together; with
	// hinted metrics each is rounded on its own, so the gap it implies may
	// come out a pixel below 0 and is then taken as none.
	int leading = std::max(0, pango_font_metrics_get_height(metrics) - ascent - descent);
	pango_font_metrics_unref(metrics);
	g_object_unref(loaded);

	int units = ascent + descent + (withLeading ? leading : 0);
	return int32_t((units + PANGO_SCALE / 2) / PANGO_SCALE);
}

clMacFont_AutoSet::clMacFont_AutoSet(const clMacFont& font, cairo_t* context)
{
	if (context == nullptr)
		return;
	PangoFontDescription* description = nullptr;
	if (font.ToPango(&description) < 0)
		return;
	PangoFont* loaded = pango_font_map_load_font(clThreadFontMap(), clThreadFontContext(),
		description);
	pango_font_description_free(description);
	if (loaded == nullptr)
		return;
	// The face stays alive through the context's reference once set, after
	// the Pango font that made it is gone.
	cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
	cairo_font_face_t* face = scaled != nullptr ? cairo_scaled_font_get_font_face(scaled) : nullptr;
	if (face == nullptr || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
		g_object_unref(loaded);
		return;
	}

	fContext = context;
	fSavedFace = cairo_font_face_reference(cairo_get_font_face(context));
	cairo_matrix_t saved;
	cairo_get_font_matrix(context, &saved);
	fSavedMatrix[0] = saved.xx;
	fSavedMatrix[1] = saved.yx;
	fSavedMatrix[2] = saved.xy;
	fSavedMatrix[3] = saved.yy;
	fSavedMatrix[4] = saved.x0;
	fSavedMatrix[5] = saved.y0;

	cairo_set_font_face(context, face);
	cairo_set_font_size(context, font.Size() > 0 ? font.Size() : clMacFont::kDefaultSize);
	g_object_unref(loaded);
}

clMacFont_AutoSet::clMacFont_AutoSet(const clMacFont* font, cairo_t* context)
	: clMacFont_AutoSet(font != nullptr ? *font : clMacFont(), font != nullptr ? context : nullptr)
{
}

clMacFont_AutoSet::~clMacFont_AutoSet()
{
	if (fContext == nullptr)
		return;
	cairo_matrix_t saved;
	cairo_matrix_init(&saved, fSavedMatrix[0], fSavedMatrix[1], fSavedMatrix[2], fSavedMatrix[3],
		fSavedMatrix[4], fSavedMatrix[5]);
	cairo_set_font_face(fContext, fSavedFace);
	cairo_set_font_matrix(fContext, &saved);
	cairo_font_face_destroy(fSavedFace);
}
