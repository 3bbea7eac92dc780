#pragma once
#include <cstdint>
#include <memory>

#include "clShadow.h"
#include "eGridDrawCell.h"
#include "zColor.h"

class clMacFont;
class clPicture;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo_surface cairo_surface_t;

// One line or box of text: the source's string and colour for the text
// data ID, wrapped to the cell and clipped to it, 2 pixels in from the
// left. Configuration: "text_id" (else "data_id", else 'text'),
// "text_color" (black), "center_vertically" (false), "font_id" (the font
// manager's default GUI font when absent or unknown). Without a font
// manager in the purse the painter holds no font and draws in the
// system's label font.
class eGridDrawCell_Text : public eGridDrawCell {
public:
	static constexpr int32_t kWidth = 24;
	static constexpr int32_t kHeightWithoutFont = 18;
	static constexpr int32_t kTextLeft = 2;

	static std::unique_ptr<eGridDrawCell> Factory(const zRecord& configuration, ePurse& purse);
	eGridDrawCell_Text(const zRecord& configuration, ePurse& purse);
	~eGridDrawCell_Text() override;

	int32_t Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell) override;
	// 24 wide; 18 high, or the font's pixel height.
	int32_t CellSize(eGridDataSource* source, int32_t* width, int32_t* height) override;

private:
	uint32_t fTextID;
	const clMacFont* fFont = nullptr;  // the font manager's; null without one
	bool fCenterVertically;
	zColor fTextColor;
	PangoLayout* fLayout = nullptr;    // kept between cells; owned
};

// One picture, inset by the border, scaled into the cell. Source option
// bit 1 casts a shadow (blur 4, one pixel down, black at alpha 0.7), bit
// 2 scales with the good filter instead of the fast one. Configuration:
// "pict_id" (else "data_id", else 'pict'), `border`, `proportional`
// (width over height of a cell; 0 none).
class eGridDrawCell_Pict : public eGridDrawCell {
public:
	static constexpr int32_t kSampleSide = 16;
	static constexpr double kShadowBlur = 4;
	static constexpr double kShadowOffsetY = 1;
	static const zColor kShadowColor;

	static std::unique_ptr<eGridDrawCell> Factory(const zRecord& configuration, ePurse& purse);
	eGridDrawCell_Pict(const zRecord& configuration, ePurse& purse);
	~eGridDrawCell_Pict() override;
	eGridDrawCell_Pict(const eGridDrawCell_Pict&) = delete;
	eGridDrawCell_Pict& operator=(const eGridDrawCell_Pict&) = delete;

	int32_t Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell) override;
	// The 'samp' picture's size (16 x 16 without one) plus the border on
	// each side; with a proportion the height is width / proportion.
	int32_t CellSize(eGridDataSource* source, int32_t* width, int32_t* height) override;
	// The cell inset by the border.
	int32_t GetMediaRect(const zRect& cell, zRect* out) override;
	// The shadow option 1 casts.
	static clShadow picture_shadow();

private:
	// Draws the picture scaled into rect with the source's options.
	int32_t draw_picture(cairo_t* context, const clPicture& picture, const zRect& rect, uint32_t options);
	// The shadow an opaque picture of that size casts, with the picture's
	// place black; made once for each size in a row.
	cairo_surface_t* shadow_image(int32_t width, int32_t height);

	uint32_t fPictID;
	int32_t fBorder;
	float fProportion;
	cairo_surface_t* fShadowImage = nullptr;  // owned; null until a shadow is cast
	int32_t fShadowWidth = 0;
	int32_t fShadowHeight = 0;
};

// A picture above a line of text, both painters made from the same
// configuration.
class eGridDrawCell_PictText : public eGridDrawCell {
public:
	static constexpr int32_t kGap = 2;

	static std::unique_ptr<eGridDrawCell> Factory(const zRecord& configuration, ePurse& purse);
	eGridDrawCell_PictText(const zRecord& configuration, ePurse& purse);

	void SetBackground(eGridDrawBack* background) override;  // given to both inner painters
	int32_t Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell) override;
	// The picture's width; picture height + text height + 2.
	int32_t CellSize(eGridDataSource* source, int32_t* width, int32_t* height) override;
	int32_t GetMediaRect(const zRect& cell, zRect* out) override;

private:
	eGridDrawCell_Pict fPicture;
	eGridDrawCell_Text fText;
	int32_t fTextHeight = 0;  // measured last
};

// Rows alternating pale blue (even) and white (odd); selected rows in the
// highlight colour, or grey when the window is not active.
class eGridDrawBack_Alternating : public eGridDrawBack {
public:
	static std::unique_ptr<eGridDrawBack> Factory(const zRecord& configuration, ePurse& purse);

	eGridBackState SetupCanvas(const eGridDrawData& data, bool selected, int32_t parity,
		bool active) override;
	void RestoreCanvas(const eGridDrawData& data, const eGridBackState& state) override;
	int32_t Draw(const eGridDrawData& data, const eGridBackState& state, const zRect& rect) override;
};

// Rows in one colour ("background_color", pale blue by default); selected
// rows in the highlight colour, grey in an inactive window, or, with a
// "selection_image" from the resource pictures, that picture stretched
// over the row.
class eGridDrawBack_Plain : public eGridDrawBack {
public:
	static std::unique_ptr<eGridDrawBack> Factory(const zRecord& configuration, ePurse& purse);
	eGridDrawBack_Plain(const zRecord& configuration, ePurse& purse);
	~eGridDrawBack_Plain() override;

	eGridBackState SetupCanvas(const eGridDrawData& data, bool selected, int32_t parity,
		bool active) override;
	void RestoreCanvas(const eGridDrawData& data, const eGridBackState& state) override;
	int32_t Draw(const eGridDrawData& data, const eGridBackState& state, const zRect& rect) override;

private:
	ePurse& fPurse;
	bool fHasColor;
	zColor fColor;
	clPicture* fSelectionPicture = nullptr;  // the purse's pictures', returned on destruction
};
