#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "eDataGlass.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

class bAppInterface;
class bExportPresets;
class moMovie;
class moXIExportGUI;

// The controller of the encoder details window: the operator picks a
// movie format and one of its encoder presets, edits the preset on the
// settings page the format's plug-in builds ("moXIExportGUI"), and saves
// the page into the preset, saves it as a new preset or deletes the
// preset. The presets are the application's table (bExportPresets::
// Default), written to the user's file when the window goes.
//
// Views: "output_fmt_group" around the format popup "output_format", the
// preset popup "encoder_preset", the page container "for_export" (its
// parent is hidden while the page changes) and the page's tab view
// "quicktime_details", read for the help page. A view the description
// lacks is skipped.
//
// Pages are built once per format and kept while the window lives: the
// page shown belongs to the window's view tree and sash, the others to
// this glass. What the operator typed on a page left by switching formats
// is kept and shown again when the format comes back.
//
// Main thread, as every glass; the table's notices arrive through the
// window's observer on the main thread.
class qoEncoderDetailsGlass : public eDataGlass {
public:
	static constexpr uint32_t kWindowClass = 'bEnP';
	static constexpr int32_t kModeApplication = 2;  // opened by the application
	// The flags a page is built with.
	static constexpr int32_t kPageFlagBase = 2;
	static constexpr int32_t kPageFlagApplication = 4;
	static constexpr int32_t kPageFlagWide = 8;  // a 16:9 document
	// The questions the window asks.
	static constexpr int32_t kQuestionDeletePreset = 1;
	static constexpr int32_t kQuestionPresetName = 2;
	static constexpr int32_t kQuestionReplacePreset = 3;  // a save under a name that is taken

	// presetName (may be null) is the preset to show first; aspectRatio
	// the session document's (1.5 without a session); a non-empty
	// formatRestriction offers only that format. owner is borrowed and
	// outlives the window.
	qoEncoderDetailsGlass(bAppInterface& owner, const char* presetName, int32_t mode, float aspectRatio,
		const char* formatRestriction);
	// Frees the pages not shown, stops observing the presets and saves
	// them to the user's file.
	~qoEncoderDetailsGlass() override;

	// eGlass
	bool WindowPositionIsPointInPrefs() const override { return true; }
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override;

	// eDataGlass: the popup's preset into the page, the page into the preset.
	void DataToScreen() override;
	void ScreenToData() override;

private:
	enum class Keep { kNo, kYes };  // whether the page's settings are kept on a switch

	struct Page {
		uint32_t format;
		eView* view;    // owned here while not shown
		eGlass* glass;  // owned here while not shown; may be null
	};
	struct Saved {
		uint32_t format;
		std::unique_ptr<zRecord> settings;
	};

	bool format_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool preset_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void build_format_popup();
	void build_preset_popup();
	void select_preset_item(const char* name);
	void select_format_item(const char* format);
	void select_preset(const char* name);
	int32_t switch_format(const char* name, Keep keep);
	void take_down_page(eView* container);
	void put_up_page(eView* container, const Page& page);
	Page* built_page(uint32_t format);
	const zRecord* saved_settings(uint32_t format) const;
	void keep_settings(uint32_t format, const zRecord& settings);
	void set_page_parent_visible(eView* container, bool visible);
	void ask_for_name();
	void ask_to_delete();
	void save_preset(const char* name, const zRecord& settings);
	void toggle_format();
	void open_help();

	bAppInterface& fOwner;
	bExportPresets& fPresets;
	const int32_t fMode;
	const float fAspectRatio;
	// Opened for a preset: the one used last is not brought back. The
	// preset name cannot tell, as the window fills it in once it shows.
	const bool fOpenedForPreset;
	zString fPresetName;     // the preset worked on: last selected, saved or loaded
	zString fSelectedPreset;  // the preset popup's current command
	zRecord fEdited;          // the encoder record shown
	zRecord fPresetMenu;      // the preset popup's items
	zRecord fFormatMenu;      // the supported formats, in the registry's order
	int32_t fPresetPopupID = 0;
	int32_t fFormatPopupID = 0;  // 0 while the format group is hidden
	int32_t fObserverID = 0;     // the window's, once installed
	xRef<moMovie> fMovie;        // an empty movie of the current format
	xRef<moXIExportGUI> fExportGUI;  // its settings interface, or null
	uint32_t fFormatID = 0;
	bool fPageShown = false;  // the current format's page is in "for_export"
	zString fDefaultFormat;
	zString fFormatRestriction;
	zString fPresetToDelete;
	zString fNameToReplace;     // the taken name a save waits on
	zRecord fReplacingSettings;  // the page's settings that save holds
	std::vector<Saved> fSaved;
	std::vector<Page> fPages;
};
