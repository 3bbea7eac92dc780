#pragma once
#include <cstdint>
#include <vector>

#include "eDialogGlass.h"
#include "zRecord.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

// The two dialogs the preset editor opens over its view, from
// "quicktime_gui_packetizer.xml" (GUI "test_gui") and
// "quicktime_gui_mp4a.xml" (GUI "config_mp4a_dialog"). GUI thread.

// Chooses the RTP packetizer of a track among those of its codec, and the
// largest packet. The answer carries "qt_packetizer_4cc" (when the list
// had one) and "qt_max_packet_size" unless the dialog was cancelled.
class mgPacketizerDialogGlass : public eDialogGlass {
public:
	// track: the editor's track, its "qt_max_packet_size" already set.
	mgPacketizerDialogGlass(ePurse& purse, int32_t observerID, const zRecord& track, uint32_t mediaType,
		AVCodecID codec);
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	zRecord* BuildResultRecord() override;

private:
	zRecord fTrack;
	const uint32_t fMediaType;  // 'vide' or 'soun'
	const AVCodecID fCodec;
	bool fCancelled = false;
};

// Bit rate, sample rate and quality of the MPEG-4 audio encoder, from the
// tables of the combinations it takes. The media record holds 'mbps' (the
// bit rate in kbit/s), 'msmr', 'mcha' and "qtQuality". The answer is
// 'bttn' 1 with a copy of the record as its child, or 'bttn' 2 when
// cancelled.
class mgConfigMPEG4DialogGlass : public eDialogGlass {
public:
	static constexpr const char* kQuality = "qtQuality";

	mgConfigMPEG4DialogGlass(ePurse& purse, int32_t observerID, const zRecord& media);
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	zRecord* BuildResultRecord() override;

	// The 107-byte parameter list of the record.
	static std::vector<uint8_t> MediaRecordToHandle(const zRecord& media);
	// Reads a list into the record: 1, or 0 when it is not one.
	static int32_t HandleToMediaRecord(zRecord& media, const std::vector<uint8_t>& parameters);
	// The bit rate the encoder starts at for a rate and channel count.
	static int32_t DefaultBitRate(int32_t sampleRate, int32_t channels);

private:
	void rebuild_menus();
	void data_to_screen();

	zRecord fMedia;
	zRecord fRateMenu;  // as the popups hold them
	zRecord fBitRateMenu;
	zRecord fQualityMenu;
	bool fCancelled = false;
};
