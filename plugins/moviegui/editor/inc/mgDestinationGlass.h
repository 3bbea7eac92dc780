#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "eDataGlass.h"
#include "zRecord.h"

class moExportGUIHelperFunctions;

// The editor of where a QuickTime output goes, the glass of the view built
// from "quicktime_gui_dest.xml" in the host's destination container: five
// modes (an RTSP announce, the built-in server, unicast, multicast, a movie
// file), each on its own page, with the texts under the fields, fresh
// multicast addresses, and the host's helper for help pages, numbered
// file names, saved SDP files and reference movies, and changes.
//
// The output record written keeps every key of the record last shown that
// the editor does not edit (its unique id, whether it is enabled, the
// host's own keys); the keys of the modes are written afresh. The password
// is held in the record only: the document keeps it in the Secret Service,
// and nothing here writes it anywhere else.
//
// GUI thread only. View changes under the view table's write lock,
// reading the views under its read lock. The helper outlives the glass.
class mgDestinationGlass : public eDataGlass {
public:
	// File-panel answers: the archive path, a reference movie, an SDP file.
	static constexpr uint32_t kBrowseAnswer = 'open';
	static constexpr uint32_t kRTSPMovieAnswer = 'rtsp';
	static constexpr uint32_t kSDPFileAnswer = 'sdp ';
	static constexpr int32_t kEditedViewCount = 18;

	mgDestinationGlass(ePurse& purse, moExportGUIHelperFunctions& helper, int32_t unused);
	~mgDestinationGlass() override;

	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;

	// The output record of the screen, over what record holds.
	void WriteSettingsTo(zRecord& record);
	// Holds a copy of the record and shows it: its fields, its mode, its page.
	void UpdateFormat(const zRecord& record);
	void DestinationEncoderPresetChanged();
	// The default output record of an output type; needs no editor.
	static void GetDefaults(zRecord& record, int32_t outputType);

	// The help page "cmd_page_help" opens now.
	std::string HelpPage();

private:
	bool handle_Change(uint32_t, zRecord*, zRecord*, zRecord*);
	void setup_defaults();
	void generate_output_record(zRecord& record);
	void data_to_screen_from_record(const zRecord& record);
	void update_transport_view();
	void update_description_ui();
	std::string build_file_description_string();
	void set_mode(int32_t mode);
	int32_t selected_mode();
	int32_t announce_transport();
	bool browse();
	void generate_multicast_ips();
	void save_to(uint32_t what, const zRecord& answer);
	void show_page(int32_t mode, bool visible);
	void lay_out_pages();
	int32_t id(int32_t index) const { return fIDs[size_t(index)]; }
	const char* text_of(int32_t index, const char* def);

	moExportGUIHelperFunctions& fHelper;
	int32_t fShownMode = 0;
	std::array<int32_t, kEditedViewCount> fIDs{};  // by the index of the edited views' table; 0: missing
	zRecord fHeld;                                  // the record last shown
};
