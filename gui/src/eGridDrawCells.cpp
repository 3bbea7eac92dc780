/*
 * Draws grid cells holding text, a picture, or a picture above its text. A painter takes its data
 * from the source's current row, so the caller places the cursor before Draw; the painter then
 * fills the row's background and puts the content on top. Settings are read from the configuration
 * once, at construction. The text layout and the last picture shadow are kept between calls, as
 * they would be costly to build for each cell. The combined painter hands its work to one picture
 * painter and one text painter.
 */
#include "eGridDrawCells.h"

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <pango/pangocairo.h>

#include "clFontManager.h"
#include "clMacFont.h"
#include "clPicture.h"
#include "eCairoShadow.h"
#include "eGridDataSource.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kDefaultTextID = 'text';
constexpr uint32_t kDefaultPictID = 'pict';

// The data ID under the painter's own key, else "data_id", else the
// default.
uint32_t data_id(const zRecord& configuration, const char* key, uint32_t defaultID)
{
	if (configuration.ExistsName(key))
		return configuration.As4CCCC(key, defaultID);
	return configuration.As4CCCC("data_id", defaultID);
}

bool cursor_row(eGridDataSource* source, int32_t* row)
{
	// Cursor_Get reports a column too, but backgrounds depend on the row alone, so it is dropped.
	int32_t column = 0;
	return source->Cursor_Get(row, &column) == 0;
}

// The cell's background for the source's current row.
struct RowBackground {
	RowBackground(eGridDrawBack* background, const eGridDrawData& data, eGridDataSource* source)
		: row(0),
		  valid(cursor_row(source, &row)),
		  fill(background, data, valid && source->Select_IsRow(row), row % 2, data.windowActive)
	{
	}
	int32_t row;
	bool valid;
	eGridDrawBack_Auto fill;
};

// The picture of the data ID at the source's cursor for the life of the
// scope; the matching end always follows.
class SourcePicture {
public:
	SourcePicture(eGridDataSource* source, uint32_t dataID) : fSource(source)
	{
		fPicture = fSource->Cursor_GetPictureBegin(dataID, nullptr, &fToken);
	}
	// Ends the picture access even when no picture came back, passing the token that the begin
	// call stored.
	~SourcePicture() { fSource->Cursor_GetPictureEnd(fToken); }
	// A copy would end the same access twice.
	SourcePicture(const SourcePicture&) = delete;
	SourcePicture& operator=(const SourcePicture&) = delete;

	// An empty picture is reported as none, so users of Get can divide by its width and height.
	const clPicture* Get() const { return fPicture != nullptr && !fPicture->IsEmpty() ? fPicture : nullptr; }

private:
	eGridDataSource* fSource;
	clPicture* fPicture = nullptr;
	void* fToken = nullptr;
};

// Room around a cached shadow for its blur and offset: more than the
// drawing library's layer keeps around what casts it.
constexpr int32_t kShadowMargin = 16;

// Tells whether the image has no see-through pixel. The scan stops at the first one found; formats
// other than RGB24 and ARGB32 count as not opaque, which only costs the faster way of drawing the
// shadow.
bool is_opaque(cairo_surface_t* image)
{
	if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24)
		return true;
	if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
		return false;
	// Pending drawing must reach the pixel memory before it is read directly.
	cairo_surface_flush(image);
	const uint8_t* data = cairo_image_surface_get_data(image);
	const int stride = cairo_image_surface_get_stride(image);
	const int width = cairo_image_surface_get_width(image);
	const int height = cairo_image_surface_get_height(image);
	for (int y = 0; y < height; y++) {
		// Rows are found by the stride, as a row may be padded beyond width pixels.
		const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
		for (int x = 0; x < width; x++)
			if ((row[x] >> 24) != 0xff)
				return false;
	}
	return true;
}

}  // namespace

// Black at 179 of 255, about 70 percent opaque.
const zColor eGridDrawCell_Pict::kShadowColor(0, 0, 0, 179);

clShadow eGridDrawCell_Pict::picture_shadow()
{
	clShadow shadow;
	shadow.color = kShadowColor;
	shadow.dy = kShadowOffsetY;
	shadow.blur = kShadowBlur;
	return shadow;
}

std::unique_ptr<eGridDrawCell> eGridDrawCell_Text::Factory(const zRecord& configuration, ePurse& purse)
{
	return std::make_unique<eGridDrawCell_Text>(configuration, purse);
}

eGridDrawCell_Text::eGridDrawCell_Text(const zRecord& configuration, ePurse& purse)
	: fTextID(data_id(configuration, "text_id", kDefaultTextID)),
	  fCenterVertically(configuration.AsBool("center_vertically", false)),
	  fTextColor(configuration.AsColor("text_color", zColor(0, 0, 0, 255)))
{
	if (purse.fontManager != nullptr)
		fFont = purse.fontManager->MacFont_ByID(configuration.AsCString("font_id", nullptr));
}

eGridDrawCell_Text::~eGridDrawCell_Text()
{
	if (fLayout != nullptr)
		g_object_unref(fLayout);
}

int32_t eGridDrawCell_Text::CellSize(eGridDataSource*, int32_t* width, int32_t* height)
{
	if (width != nullptr)
		*width = kWidth;
	// The height is one line of the font, whatever text the row holds, so every cell can share it.
	if (height != nullptr)
		*height = fFont != nullptr ? fFont->FontPixelHeight(false) : kHeightWithoutFont;
	return 0;
}

int32_t eGridDrawCell_Text::Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell)
{
	if (data.context == nullptr || source == nullptr)
		return -1;
	RowBackground background(fBackground, data, source);
	// The background comes before the check for empty text, so cells without text are still
	// filled.
	background.fill.Draw(cell);

	zRect box = cell;
	if (fCenterVertically) {
		int32_t textHeight = 0;
		CellSize(source, nullptr, &textHeight);
		const int32_t cellHeight = cell.bottom - cell.top + 1;
		// Rectangles include their last pixel, hence the + 1 above. A 40 pixel cell with 16 pixel
		// text moves the top down by 12; text as tall as the cell or taller stays at the top.
		if (textHeight < cellHeight)
			box.top += (cellHeight - textHeight) / 2;
	}
	box.left += kTextLeft;
	const char* text = source->Cursor_GetString(fTextID, "");
	if (!box.Valid() || text == nullptr || text[0] == '\0')
		return 0;
	// The text pointer is still read after this call, so a source must keep the string valid while
	// it answers for the colour.
	const zColor color = source->Cursor_GetColor(fTextID, fTextColor);

	cairo_t* context = data.context;
	// The layout is made at the first draw and keeps its font from then on. Pango copies the
	// description, so it can be freed at once.
	if (fLayout == nullptr) {
		fLayout = pango_cairo_create_layout(context);
		PangoFontDescription* description = nullptr;
		const clMacFont labelFont;
		if ((fFont != nullptr ? fFont : &labelFont)->ToPango(&description) == 0) {
			pango_layout_set_font_description(fLayout, description);
			pango_font_description_free(description);
		}
		pango_layout_set_wrap(fLayout, PANGO_WRAP_WORD_CHAR);
	} else {
		// The kept layout may meet another context or transformation this time and has to be told
		// about it.
		pango_cairo_update_layout(context, fLayout);
	}
	const int32_t width = box.right - box.left + 1;
	// Pango measures in units of 1/PANGO_SCALE; the width makes long text wrap, and the clip below
	// cuts off lines that do not fit the cell.
	pango_layout_set_width(fLayout, width * PANGO_SCALE);
	pango_layout_set_text(fLayout, text, -1);

	cairo_save(context);
	cairo_rectangle(context, box.left, box.top, width, box.bottom - box.top + 1.0);
	cairo_clip(context);
	cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
	cairo_move_to(context, box.left, box.top);
	pango_cairo_show_layout(context, fLayout);
	cairo_restore(context);
	return 0;
}

std::unique_ptr<eGridDrawCell> eGridDrawCell_Pict::Factory(const zRecord& configuration, ePurse& purse)
{
	return std::make_unique<eGridDrawCell_Pict>(configuration, purse);
}

eGridDrawCell_Pict::eGridDrawCell_Pict(const zRecord& configuration, ePurse&)
	: fPictID(data_id(configuration, "pict_id", kDefaultPictID)),
	  fBorder(configuration.AsInt32(kRukBorder, 0)),
	  fProportion(configuration.AsFloat(kRukProportional, 0))
{
}

int32_t eGridDrawCell_Pict::GetMediaRect(const zRect& cell, zRect* out)
{
	if (out == nullptr)
		return -1;
	*out = zRect(cell.left + fBorder, cell.top + fBorder, cell.right - fBorder, cell.bottom - fBorder);
	return 0;
}

// Sizes the cell from the source's sample picture, not from the row's own, so it works without
// rows. Without a sample it falls back to a square of kSampleSide.
int32_t eGridDrawCell_Pict::CellSize(eGridDataSource* source, int32_t* width, int32_t* height)
{
	// 64-bit sums keep large borders from overflowing; the results are clamped when they are
	// stored.
	int64_t w = kSampleSide;
	int64_t h = kSampleSide;
	if (source != nullptr) {
		SourcePicture sample(source, eGridDataSource::kSampleDataID);
		if (const clPicture* picture = sample.Get()) {
			w = picture->Width();
			h = picture->Height();
		}
	}
	w += 2 * int64_t(fBorder);
	h += 2 * int64_t(fBorder);
	// A proportion is width divided by height and replaces the picture's height. A 100 pixel
	// picture with a border of 5 is 110 wide, and a proportion of 2 makes the cell 55 high.
	if (fProportion > 0)
		h = int64_t(double(w) / fProportion);
	if (width != nullptr)
		*width = int32_t(std::clamp<int64_t>(w, 0, INT32_MAX));
	if (height != nullptr)
		*height = int32_t(std::clamp<int64_t>(h, 0, INT32_MAX));
	return 0;
}

eGridDrawCell_Pict::~eGridDrawCell_Pict()
{
	if (fShadowImage != nullptr)
		cairo_surface_destroy(fShadowImage);
}

// Returns the shadow of an opaque rectangle of the given size, remade only when the size changes.
// The painter owns the surface, so callers must not destroy it. On failure it returns null and
// keeps nothing.
cairo_surface_t* eGridDrawCell_Pict::shadow_image(int32_t width, int32_t height)
{
	if (fShadowImage != nullptr && fShadowWidth == width && fShadowHeight == height)
		return fShadowImage;
	if (fShadowImage != nullptr)
		cairo_surface_destroy(fShadowImage);
	// Cleared right after the old image is destroyed, so a failure below cannot leave a dead
	// pointer for the destructor.
	fShadowImage = nullptr;
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * kShadowMargin,
		height + 2 * kShadowMargin);
	cairo_t* context = cairo_create(image);
	// The caster sits inside the margin on all sides: for 100 by 80 the image is 132 by 112 and
	// the rectangle covers 16 to 115 and 16 to 95.
	const zRect place(kShadowMargin, kShadowMargin, kShadowMargin + width - 1, kShadowMargin + height - 1);
	const int32_t result = clDrawWithShadow(context, width + 2 * kShadowMargin, height + 2 * kShadowMargin, place,
		picture_shadow(), [&](cairo_t* layer) {
			// The black rectangle stays in the image along with its shadow, which is why only a
			// picture that hides it completely may use the result.
			cairo_rectangle(layer, place.left, place.top, width, height);
			cairo_set_source_rgb(layer, 0, 0, 0);
			cairo_fill(layer);
		});
	cairo_destroy(context);
	if (result < 0 || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return nullptr;
	}
	fShadowImage = image;
	fShadowWidth = width;
	fShadowHeight = height;
	return fShadowImage;
}

// Stretches the picture to fill rect, with a drop shadow if the options ask for one. The picture
// must not be empty, since its sides are divisors here; Draw ensures that through
// SourcePicture::Get.
int32_t eGridDrawCell_Pict::draw_picture(cairo_t* context, const clPicture& picture, const zRect& rect,
	uint32_t options)
{
	if (context == nullptr || !rect.Valid())
		return -1;
	cairo_surface_t* image = picture.GetImageRef();
	if (image == nullptr)
		return -1;
	const int32_t width = rect.right - rect.left + 1;
	const int32_t height = rect.bottom - rect.top + 1;
	const double scaleX = double(width) / picture.Width();
	const double scaleY = double(height) / picture.Height();
	const cairo_filter_t filter = (options & eGridDataSource::kOptionHighQuality) != 0
		? CAIRO_FILTER_GOOD
		: CAIRO_FILTER_FAST;
	auto paint = [&](cairo_t* target) {
		cairo_save(target);
		cairo_rectangle(target, rect.left, rect.top, width, height);
		cairo_clip(target);
		// Moving before scaling keeps the offset in target pixels. A 200 pixel wide picture in a
		// 100 pixel wide rect is scaled by 0.5.
		cairo_translate(target, rect.left, rect.top);
		cairo_scale(target, scaleX, scaleY);
		cairo_set_source_surface(target, image, 0, 0);
		cairo_pattern_set_filter(cairo_get_source(target), filter);
		// The filter and extend settings belong to the source pattern just set, so they must
		// follow it. PAD repeats the border pixels; otherwise scaling would blend the edges with
		// transparency and let the black caster show through.
		cairo_pattern_set_extend(cairo_get_source(target), CAIRO_EXTEND_PAD);
		cairo_paint(target);
		cairo_restore(target);
	};
	int32_t result = 0;
	const bool shadow = (options & eGridDataSource::kOptionDropShadow) != 0
		&& cairo_surface_get_type(cairo_get_target(context)) == CAIRO_SURFACE_TYPE_IMAGE;
	// A null cast, from a see-through picture or a failed shadow image, leads to the slower branch
	// that makes the shadow from the painted picture itself.
	cairo_surface_t* cast = shadow && is_opaque(image) ? shadow_image(width, height) : nullptr;
	if (cast != nullptr) {
		// An opaque picture covers its place whole: the shadow it casts
		// depends on its size only, and is drawn from the one made before.
		cairo_save(context);
		// Shifted by the margin so the caster lands exactly under the picture: with rect.left at
		// 50 the image starts at 34, and 34 + 16 is 50.
		cairo_set_source_surface(context, cast, rect.left - kShadowMargin, rect.top - kShadowMargin);
		cairo_paint(context);
		cairo_restore(context);
		paint(context);
	} else if (shadow) {
		result = eDrawWithShadow(context, rect, picture_shadow(), paint);
	} else {
		paint(context);
	}
	// GetImageRef handed out a reference that must be dropped here; the cached shadow is not
	// released.
	cairo_surface_destroy(image);
	return result;
}

int32_t eGridDrawCell_Pict::Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell)
{
	if (data.context == nullptr || source == nullptr)
		return -1;
	RowBackground background(fBackground, data, source);
	background.fill.Draw(cell);
	// Declared after the background, so its access to the source ends before the canvas is
	// restored.
	SourcePicture picture(source, fPictID);
	if (picture.Get() == nullptr)
		return 0;
	zRect media;
	GetMediaRect(cell, &media);
	if (!media.Valid())
		return 0;
	return draw_picture(data.context, *picture.Get(), media, source->Options());
}

std::unique_ptr<eGridDrawCell> eGridDrawCell_PictText::Factory(const zRecord& configuration, ePurse& purse)
{
	return std::make_unique<eGridDrawCell_PictText>(configuration, purse);
}

eGridDrawCell_PictText::eGridDrawCell_PictText(const zRecord& configuration, ePurse& purse)
	: fPicture(configuration, purse), fText(configuration, purse)
{
}

void eGridDrawCell_PictText::SetBackground(eGridDrawBack* background)
{
	// Both parts fill their own share of the cell, so both need the same background.
	fPicture.SetBackground(background);
	fText.SetBackground(background);
}

int32_t eGridDrawCell_PictText::CellSize(eGridDataSource* source, int32_t* width, int32_t* height)
{
	int32_t pictureWidth = 0;
	int32_t pictureHeight = 0;
	int32_t textHeight = 0;
	if (int32_t err = fPicture.CellSize(source, &pictureWidth, &pictureHeight); err < 0)
		return err;
	if (int32_t err = fText.CellSize(source, nullptr, &textHeight); err < 0)
		return err;
	// Remembered for GetMediaRect, which gets no source to measure with.
	fTextHeight = textHeight;
	if (width != nullptr)
		*width = pictureWidth;
	if (height != nullptr)
		*height = pictureHeight + textHeight + kGap;
	return 0;
}

int32_t eGridDrawCell_PictText::Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell)
{
	int32_t textHeight = 0;
	// Measured again rather than taken from an earlier CellSize call, so Draw does not depend on
	// one.
	fText.CellSize(source, nullptr, &textHeight);
	fTextHeight = textHeight;
	// The text takes its height from the bottom of the cell and the picture gets what is left
	// above, including the gap that CellSize added.
	const zRect pictureCell(cell.left, cell.top, cell.right, cell.bottom - textHeight);
	const zRect textCell(cell.left, cell.bottom - textHeight, cell.right, cell.bottom);
	if (int32_t err = fPicture.Draw(data, source, pictureCell); err < 0)
		return err;
	return fText.Draw(data, source, textCell);
}

int32_t eGridDrawCell_PictText::GetMediaRect(const zRect& cell, zRect* out)
{
	if (int32_t err = fPicture.GetMediaRect(cell, out); err < 0)
		return err;
	// Relies on the text height stored by an earlier CellSize or Draw. A null out has already been
	// turned away by the call above.
	out->bottom -= fTextHeight;
	return 0;
}
