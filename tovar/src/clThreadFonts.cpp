/*
 * Keeps one Pango font map and its context together in a thread_local object, which both public
 * functions reach through thread_fonts.
 */
#include "clThreadFonts.h"

#include <pango/pangocairo.h>

namespace {

class ThreadFonts {
public:
	ThreadFonts()
	{
		fMap = pango_cairo_font_map_new();
		fContext = pango_font_map_create_context(fMap);
		cairo_font_options_t* options = cairo_font_options_create();
		// Grey smoothing gives text edges no colour fringes, which subpixel smoothing would leave
		// in an image.
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		pango_cairo_context_set_font_options(fContext, options);
		cairo_font_options_destroy(options);
	}
	~ThreadFonts()
	{
		// Released in reverse order of creation, since the context was made from the map.
		g_object_unref(fContext);
		g_object_unref(fMap);
	}
	ThreadFonts(const ThreadFonts&) = delete;
	ThreadFonts& operator=(const ThreadFonts&) = delete;

	PangoFontMap* Map() const { return fMap; }
	PangoContext* Context() const { return fContext; }

private:
	PangoFontMap* fMap;
	PangoContext* fContext;
};

ThreadFonts& thread_fonts()
{
	thread_local ThreadFonts fonts;
	return fonts;
}

}  // namespace

PangoFontMap* clThreadFontMap()
{
	return thread_fonts().Map();
}

PangoContext* clThreadFontContext()
{
	return thread_fonts().Context();
}
