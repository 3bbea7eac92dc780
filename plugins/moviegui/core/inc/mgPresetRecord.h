#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class zRecord;

// The QuickTime encoder preset: a "movie" record with "format"
// "QuickTime" and two "track" children, video then audio. The editors
// read it into these two values and write them back; every field starts
// at the value assumed when its key is missing.

// Keys that only this format's presets carry, under their own names.
constexpr const char* kMgFormat = "format";
constexpr const char* kMgCodec4CC = "qt_codec_4cc";
constexpr const char* kMgSpecific = "qt_specific";  // the encoder's own settings, hexadecimal
constexpr const char* kMgPacketizer4CC = "qt_packetizer_4cc";
constexpr const char* kMgMaxPacketSize = "qt_max_packet_size";
constexpr const char* kMgQuality = "qt_quality";  // 0 to 1024, 512 normal
constexpr const char* kMgKeyFramesEnabled = "qt_kfe_enabled";
constexpr const char* kMgKeyFrameInterval = "qt_kfe";
constexpr const char* kMgLimitEnabled = "qt_ldr_enabled";
constexpr const char* kMgLimitKbps = "qt_limitdr";
constexpr const char* kMgHardLimit = "qt_hard_limit";
constexpr const char* kMgLockAspect = "qt_lock_ar";

constexpr uint32_t kMgProfileBaseline = 'base';
constexpr uint32_t kMgProfileMain = 'main';

// What both tracks carry.
struct mgTrackSettings {
	bool enabled = false;
	std::string codec;
	uint32_t code = 0;              // the encoder's four-character code; 0 when none was open
	std::vector<uint8_t> specific;  // empty: no settings, and no key
	std::optional<uint32_t> packetizer;
	std::optional<int32_t> maxPacketSize;
};

struct mgVideoSettings : mgTrackSettings {
	mgVideoSettings() { codec = "MPEG-4 Video"; }
	int32_t width = 320;
	int32_t height = 240;
	int32_t quality = 512;
	bool keyFramesEnabled = false;
	int32_t keyFrameInterval = 0;
	bool limitEnabled = false;
	int32_t limitKbps = 0;
	bool hardLimit = false;
	bool lockAspect = false;
	float fps = 15.0f;
	uint32_t profile = kMgProfileMain;

	// The quality as the editor's slider shows it, 0 to 1.
	float QualitySlider() const { return float(quality) / 1024.0f; }
};

struct mgAudioSettings : mgTrackSettings {
	mgAudioSettings() { codec = "None"; }
	// Written only while one of the two sample-size buttons is on.
	std::optional<int32_t> bitsPerSample = 16;
	int32_t channels = 2;
	int32_t sampleRate = 44100;  // 0 when no rate is chosen
};

// The last video and the last audio child of the root; a missing child
// leaves its value as it is. A "qt_specific" that is not hexadecimal
// counts as absent.
void mgReadPreset(const zRecord& root, mgVideoSettings* video, mgAudioSettings* audio);
// Sets the root's "xTag" and "format" and appends the two tracks after any
// children it has; its other keys stay. 0, zerr_no_memory.
int32_t mgWritePreset(const mgVideoSettings& video, const mgAudioSettings& audio, zRecord& root);
// 'tmsc' of a frame rate: the rate times 100 in single precision,
// truncated (29.97 gives 2997).
int32_t mgTimescaleForRate(float fps);
