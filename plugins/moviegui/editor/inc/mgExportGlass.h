#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eDataGlass.h"
#include "zRecord.h"

class mgCodecCatalogue;
struct mgCodecEntry;

// The editor of a QuickTime encoder preset, the glass of the view built
// from "quicktime_gui.xml": it shows the preset it holds, offers the
// encoders of the codec catalogue, opens the packetizer and MPEG-4 audio
// dialogs, and writes the preset back. An "open" encoder is the catalogue
// entry chosen last, with its own settings: for video the bytes of
// "qt_specific", carried through as they came (no encoder here has a
// settings dialog); for MPEG-4 audio the 107-byte parameter list.
//
// GUI thread only. View changes happen under the view table's write lock,
// reading the views under its read lock.
class mgExportGlass : public eDataGlass {
public:
	static constexpr int32_t kOutputFile = 1;
	static constexpr int32_t kOutputStream = 2;  // keeps the packetizer views, no lossless audio
	static constexpr int32_t kAspect4By3 = 1;
	static constexpr int32_t kAspect16By9 = 2;
	// Dialog requests.
	static constexpr uint32_t kVideoPacketizer = 'pakV';
	static constexpr uint32_t kAudioPacketizer = 'pakA';
	static constexpr uint32_t kMPEG4Audio = 'mp4d';

	// Copies the preset; the views are not touched until InstallHandlers.
	// The catalogue outlives the editor.
	mgExportGlass(ePurse& purse, const zRecord& preset, int32_t outputKind, int32_t aspectKind,
		const mgCodecCatalogue& catalogue);
	~mgExportGlass() override;

	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	void WindowModalCustom_Response(int32_t question, const zRecord& result) override;
	void DataToScreen() override;

	// Sets the record's 'xTag' and "format" and appends a video and then an
	// audio track after the children it has: hosts pass an empty record.
	void WriteSettingsTo(zRecord& preset);
	// Holds a copy of the preset and shows it.
	void UpdateFormat(const zRecord& preset);

	// Where the dialogs' descriptions are read from; the Resources folder
	// beside the plug-in when empty.
	void SetResourceFolder(const char* folder) { fResourceFolder = folder != nullptr ? folder : ""; }

private:
	// Video half.
	bool video_compressor_changed_handler(uint32_t, zRecord*, zRecord*, zRecord*);
	bool width_changed(uint32_t, zRecord*, zRecord*, zRecord*);
	bool height_changed(uint32_t, zRecord*, zRecord*, zRecord*);
	void set_aspect_ratio(bool fromWidth);
	void set_video_compressor(const char* name);
	void video_compressor_changed();
	void check_video_compressor_options();
	void set_video_depths(uint32_t flags, int32_t wanted);
	void fill_fps(float rate);
	float get_fps();
	void check_ghost_checkboxes();
	void check_group_ghosting();
	void write_video_settings(zRecord& track);
	void show_video(const zRecord* video);
	// Audio half.
	bool audio_compressor_changed_handler(uint32_t, zRecord*, zRecord*, zRecord*);
	bool audio_channels_changed(uint32_t, zRecord*, zRecord*, zRecord*);
	bool audio_rate_changed(uint32_t, zRecord*, zRecord*, zRecord*);
	bool audio_options_pressed(uint32_t, zRecord*, zRecord*, zRecord*);
	void set_audio_compressor(const char* name);
	void audio_compressor_changed(int32_t rate);
	void open_audio(const mgCodecEntry* entry, int32_t rate);
	void update_sample_rates(int32_t rate);
	void set_audio_rate(int32_t rate);
	void check_audio_compressor_options();
	void set_audio_output_radios(uint32_t flags);
	void set_compressor_channels();
	void set_compressor_rate();
	int32_t get_sample_rate();
	int32_t get_audio_channels();
	void get_audio_bps(zRecord& track);
	void write_audio_settings(zRecord& track);
	void show_audio(const zRecord* audio);
	void show_audio_parameters(const zRecord* audio);
	void mpeg4_answer(const zRecord& result);
	// Both.
	void packetizer_dialog(bool video);
	void packetizer_answer(bool video, const zRecord& result);
	void remove_packetizer(uint32_t type);
	zRecord* held_track(uint32_t type) const;
	zRecord* load_gui(const char* file) const;
	void remove_view(const char* name);
	void set_visible(const char* name, bool visible);
	void ghost(const char* name, bool ghosted);
	bool checked(const char* name, bool def);
	void set_checked(const char* name, bool on);
	int32_t id_of(const char* name);
	std::string current_command(const char* popupName);
	const mgCodecEntry* find_codec(uint32_t kind, const std::string& name) const;

	const int32_t fOutputKind;
	const int32_t fAspectKind;
	zRecord fPreset;                                // the held preset
	std::vector<const mgCodecEntry*> fVideoCodecs;  // the codec cache, in catalogue order
	std::vector<const mgCodecEntry*> fAudioCodecs;
	const mgCodecEntry* fAudioComponent = nullptr;  // remembered choice
	const mgCodecEntry* fAudioInstance = nullptr;   // the open encoder
	std::vector<uint8_t> fAudioParameters;          // its decompression parameters
	const mgCodecEntry* fVideoComponent = nullptr;
	const mgCodecEntry* fVideoInstance = nullptr;
	std::vector<uint8_t> fVideoSettings;            // empty: none
	bool fVideoMenuSet = false;
	bool fAudioMenuSet = false;
	bool fFpsMenuSet = false;
	std::string fResourceFolder;
};
