/*
 * Paints the backgrounds behind grid cells, either in two alternating list colours or in one plain
 * colour with an optional selection picture. SetupCanvas picks the fill and saves the cairo state,
 * Draw fills rectangles with the colour kept in the returned state, and RestoreCanvas undoes the
 * save. The calls must come in that order, with one restore for each setup, because cairo's saved
 * states form a stack.
 */
#include <cairo.h>

#include "clPicture.h"
#include "eGridDrawCells.h"
#include "eMacUtils.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "zRecord.h"

namespace {

// Restoring the state is left to RestoreCanvas: the fill stays the
// source between Draw calls of one row.
eGridBackState save_with_fill(cairo_t* context, const zColor& fill, bool selected)
{
	cairo_save(context);
	eGridBackState state;
	state.fill = fill;
	state.selected = selected;
	state.saved = true;
	return state;
}

int32_t fill_rect(cairo_t* context, const zColor& color, const zRect& rect)
{
	// Having nothing to paint on, or an empty rectangle, counts as success rather than as an
	// error.
	if (context == nullptr)
		return 0;
	if (!rect.Valid())
		return 0;
	zFloatRect area;
	eMacUtils::ConvertRect(&area, rect);
	// cairo takes channels from 0 to 1, so 255 becomes 1.0. The alpha is kept, and a translucent
	// colour blends with what is already there.
	cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
	cairo_rectangle(context, area.x, area.y, area.width, area.height);
	cairo_fill(context);
	return 0;
}

void restore(cairo_t* context, const eGridBackState& state)
{
	// The saved flag keeps this from popping a cairo state that SetupCanvas never pushed.
	if (context != nullptr && state.saved)
		cairo_restore(context);
}

zColor selection_color(const eGridDrawData& data, bool active)
{
	return active ? data.highlight : data.highlightInactive;
}

}  // namespace

std::unique_ptr<eGridDrawBack> eGridDrawBack_Alternating::Factory(const zRecord&, ePurse&)
{
	return std::make_unique<eGridDrawBack_Alternating>();
}

eGridBackState eGridDrawBack_Alternating::SetupCanvas(const eGridDrawData& data, bool selected,
	int32_t parity, bool active)
{
	if (data.context == nullptr)
		return eGridBackState();
	zColor fill;
	// Selection wins over the alternating colours, so parity matters only for unselected rows.
	// Parity 1 takes Color_List_A and other values take Color_List_B.
	if (selected)
		fill = selection_color(data, active);
	else
		fill = eMacUtils::ToColor(parity == 1 ? eMacUtils::Color_List_A : eMacUtils::Color_List_B);
	return save_with_fill(data.context, fill, selected);
}

void eGridDrawBack_Alternating::RestoreCanvas(const eGridDrawData& data, const eGridBackState& state)
{
	restore(data.context, state);
}

int32_t eGridDrawBack_Alternating::Draw(const eGridDrawData& data, const eGridBackState& state,
	const zRect& rect)
{
	return fill_rect(data.context, state.fill, rect);
}

std::unique_ptr<eGridDrawBack> eGridDrawBack_Plain::Factory(const zRecord& configuration, ePurse& purse)
{
	return std::make_unique<eGridDrawBack_Plain>(configuration, purse);
}

eGridDrawBack_Plain::eGridDrawBack_Plain(const zRecord& configuration, ePurse& purse)
	: fPurse(purse),
	  fHasColor(configuration.ExistsName("background_color")),
	  fColor(configuration.AsColor("background_color", eMacUtils::ToColor(eMacUtils::Color_List_B)))
{
	const char* image = configuration.AsCString("selection_image", nullptr);
	// The picture stays null when no image is named or the purse has no picture store; selection
	// is then shown by colour alone.
	if (image != nullptr && image[0] != '\0' && purse.pictures != nullptr)
		fSelectionPicture = purse.pictures->GetByURL(image);
}

eGridDrawBack_Plain::~eGridDrawBack_Plain()
{
	// The picture goes back to the store it came from, so the purse and its picture store must
	// outlive this background. A non-null picture implies that the store was there at
	// construction.
	if (fSelectionPicture != nullptr)
		fPurse.pictures->Return(fSelectionPicture);
}

eGridBackState eGridDrawBack_Plain::SetupCanvas(const eGridDrawData& data, bool selected,
	int32_t, bool active)
{
	if (data.context == nullptr)
		return eGridBackState();
	// With a selection picture the row keeps its colour: the picture
	// marks the selection.
	const bool marked = selected && fSelectionPicture == nullptr;
	// Three cases in order: the highlight for a selected row without a picture, then the
	// configured colour, then the list colour. A selected row with a picture thus falls through to
	// its normal colour.
	zColor fill = marked ? selection_color(data, active)
		: fHasColor      ? fColor
						 : eMacUtils::ToColor(eMacUtils::Color_List_B);
	return save_with_fill(data.context, fill, selected);
}

void eGridDrawBack_Plain::RestoreCanvas(const eGridDrawData& data, const eGridBackState& state)
{
	restore(data.context, state);
}

int32_t eGridDrawBack_Plain::Draw(const eGridDrawData& data, const eGridBackState& state,
	const zRect& rect)
{
	if (data.context == nullptr)
		return 0;
	// The fill goes first because the selection picture is drawn on top of it.
	fill_rect(data.context, state.fill, rect);
	if (state.selected && fSelectionPicture != nullptr
		&& int64_t(fSelectionPicture->Width()) * 2 < int64_t(rect.bottom) - rect.top + 1)
		return fSelectionPicture->DrawRubberImage(data.context, rect, 'c', 'c');
	return 0;
}
