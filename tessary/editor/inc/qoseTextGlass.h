#pragma once
#include <cstdint>
#include <memory>

#include "qosePanelGlass.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class bChannelAccessor;
class ewGridFlow_XI;
class qoAssetGridGlass;
class qoAssetGridSource;

// The shot editor's panel for titles. The selected channel's title record
// ("veil_graphic") holds up to three text lines ('txID' 1 to 3), each with
// its text, justification ("lv", "hv", "rv"), colour and font, and an
// optional background colour. The panel edits them through three text
// fields with font and colour buttons and justification pop-ups (Left,
// Centre, Right), and a background opacity slider; a channel without a
// title gets one made from the first title template. The widgets of a
// line the title lacks are ghosted, its field keeping its text. Every
// change goes into the theater with undo and is committed: the shot's
// change count moves, so that its icon and whatever else watches the shot
// redraw, and the document is marked changed. The channel's source is
// applied again so the title redraws in the editor; a shot on air shows
// the edited title when it is taken again.
//
// Views: the template grid "qose_text_tmpl_gridflow" with its search
// field, filter popup, bigger and smaller buttons and help area
// ("qose_text_tmpl_searchfield", "_popup", "_biggger", "_smaller",
// "_helparea"), "qose_veil_text_1" to "_3", "qose_veil_Aa_1" to "_3",
// "qose_veil_color_1" to "_3", "qose_veil_bg_alpha" (inside the view shown
// only while the title has a background), "veil_just_1" to "_3".
//
// Main thread, as every glass. The host outlives the panel.
class qoseTextGlass : public qosePanelGlass {
public:
	// The font panel's answer.
	static constexpr uint32_t kWhatFont = 'qoTP';
	static constexpr float kDefaultIconScale = 0.3f;

	explicit qoseTextGlass(ePurse& purse, qosePanelHost* host);
	~qoseTextGlass() override;

	void InstallHandlers() override;
	// Acts on its commands and still answers false, so others see them.
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void OneShot_Fire() override;
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	// The performance preferences' icon flags (drop shadows, smooth
	// scaling) go to the template grid, which redraws.
	void Prefs_Changed(zRecord& prefs) override;
	void DataToScreen() override;
	// The grid's criteria go with the selected layer tab.
	void ScreenToData() override;

	// The template's title for the selected channel, keeping the lines
	// typed in the fields (a template with fewer lines keeps fewer); what
	// a choice in the template grid does, after an undo mark and before a
	// commit.
	void ApplyTemplate(int32_t templateAssetID);
	// After an undo the next text edit starts a new undo step.
	void ArmUndoMark() { fUndoPending = true; }
	float IconScale() const;
	int32_t TemplateCount();
	qoAssetGridGlass* TemplateGrid() const { return fGrid; }
	qoAssetGridSource* TemplateSource() const { return fSource.get(); }

	// The installed family fontconfig matches for a family name ("" when
	// fontconfig matches none).
	static zString ResolveFontFamily(const char* family);

private:
	bool line_edited(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool alpha_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool focus_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool template_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void install_grid();

	// The channel's title, made from the first template when the channel
	// shows none; false without a channel or title.
	bool get_title(zRecord& title, bChannelAccessor& channel);
	bool make_title(bChannelAccessor& channel);
	// The title into the channel, its counter raised and its source
	// applied again.
	void store_title(bChannelAccessor& channel, const zRecord& title);
	void open_font_panel(int32_t line);
	void font_chosen(const zRecord& message);
	void choose_line_colour(int32_t line);
	void choose_background_colour();
	void set_justification(int32_t line, const char* letters);
	void fill_justifications_locked(int32_t line);
	void ghost_line_locked(int32_t line, bool ghosted);
	void show_title(const zRecord& title);
	void show_empty();
	int32_t line_of_view(const zRecord* message);  // 1 to 3, or 0

	qoAssetGridGlass* fGrid = nullptr;  // embedded: the sash's
	bAssetList* fTemplates = nullptr;   // one reference of ours
	std::unique_ptr<qoAssetGridSource> fSource;
	xRef<ewGridFlow_XI> fGridFlow;
	float fIconScale = kDefaultIconScale;  // until the source is made
	int32_t fTextIDs[3] = {};
	int32_t fFontIDs[3] = {};
	int32_t fColourIDs[3] = {};
	int32_t fJustIDs[3] = {};
	int32_t fAlphaID = 0;
	bool fHideFontPanel = false;
	bool fUndoPending = false;
	int32_t fFontLine = 0;  // the line the font panel was last opened for
};
