#pragma once
#include <cstdint>
#include <functional>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

#include "mgTrackInfo.h"

struct AVDictionary;
struct AVFormatContext;
class mgCodecCatalogue;
struct mgCodecEntry;
class moMediaRecord;
class moOutputAccessor;
class zRecord;
class zString;

// The QuickTime format's utilities on FFmpeg, shared by the movie plug-in
// and its export settings editors: names and codes of the format, codec
// look-ups in the catalogue, destination summaries, the estimated bit rate
// of a preset, media records of a file's tracks, format checks, paths of
// the editors' bundle and file-system helpers. Class functions without
// state; every one is safe from any thread.
class mgQTUtils {
public:
	static int32_t FormatID() { return 2; }
	static const char* FormatName() { return "QuickTime"; }
	// Kind 0: "mov" and true; other kinds false and out unchanged.
	static bool GetFileExtension(int32_t kind, zString& out);
	// The version of the FFmpeg format library in use (avformat_version()).
	static uint32_t GetQTVersion();
	// mgerr_disk_full for a full disk, else the fallback.
	static int32_t TranslateError(int averror, int32_t fallback);

	// The video encoder of the record: the entry named by 'mcon', else
	// the last entry whose code is the record's "qt_codec_4cc" (when not
	// 0). 0; mgerr_no_codec_list without a catalogue; mgerr_no_codec.
	static int32_t FindVideoCodecForFormat(const mgCodecCatalogue* catalogue, const zRecord& media,
		const mgCodecEntry** out);
	// The four-character code of the audio encoder of that name; 0 or
	// mgerr_no_sound_compressor.
	static int32_t FindAudioCodec(const mgCodecCatalogue& catalogue, const char* name, uint32_t* outCode);

	// "rtsp://" + URL + "/" + location, with ".sdp" appended when there
	// is a location and the whole text holds no ".sdp". A URL that is a
	// whole address already ("rtmp://host/app") keeps its own scheme.
	static void get_rtsp_url(const moOutputAccessor& output, zString& out);
	// One line naming an output: a file's path, an RTSP address, a
	// "unicast://" or "multicast://" address. 0; mgerr_no_transport_summary
	// ("Unknown transport"); mgerr_not_an_output.
	static int32_t GenerateDestinationSummaryString(const moOutputAccessor& output, zString& out);
	// Bits per second of a preset: the data-rate limit of its last enabled
	// video track ("qt_limitdr" kbit/s when "qt_ldr_enabled") plus the
	// maximum rate of its last enabled MPEG-4 audio track's parameters
	// ("qt_specific" of 107 or 95 bytes, big-endian at byte 54). 0;
	// zerr_bad_argument without out.
	static int32_t GetEstimatedBitRate(const zRecord& preset, int32_t* bitsPerSecond);

	// The media record of a track: 'mseq', 'mkeq', 'tmsc', 'dura', then
	// 'type' with 'mwid', 'mhei', 'mcol', 'mfps' or 'mcha', 'mbps', 'msmr'.
	static void FillRecord(const mgTrackInfo& track, moMediaRecord& record);
	// "url", and 'mvid', 'maut', 'mvit' (one-frame video tracks) where a
	// count is at least 1. 0.
	static int32_t SetDescriptionForMovie(const std::vector<mgTrackInfo>& tracks, const char* url,
		zRecord& record);
	// The output's non-empty annotations as a movie's metadata: "title",
	// "author", "copyright" and the info as "comment".
	static void SetMetaDataOnMovie(AVDictionary** metadata, const zRecord& output);

	// A movie file at path that plays the RTSP stream at url (see
	// mgLocationMovieBytes), written by temporary file and rename. 0, or
	// the failure with no file left behind.
	static int32_t CreateRTSPLocationMovie(const char* path, const char* url, const zRecord* annotations,
		const zRecord* video);

	// Whether a video track of the open file has no decoder; the walk ends
	// at the first such track, and *outKnownMissing tells whether its code
	// is one of the DivX family users may install a decoder for.
	static bool HasMissingVideoCodec(const AVFormatContext* context, bool* outKnownMissing);
	// A picture type when the decoder gave one; else the packet's key flag.
	static bool IsIFrame(AVPictureType type, bool keyPacket);
	// Whether pictures of the description's format can be handed over as
	// pixelFormat, given the decoder's list of pixel formats (listBytes
	// long, four bytes an entry; may be null).
	static bool CleverIsFormatSupported(uint32_t format, const uint32_t* list, size_t listBytes,
		uint32_t pixelFormat);
	// The same with the list of what the movie plug-in's reader hands over
	// for the format's codec (a QuickTime code such as 'avc1'): false when
	// FFmpeg has no decoder for it.
	static bool CleverIsFormatSupported(uint32_t format, uint32_t pixelFormat);

	// The editors' bundle, moviegui.plugin in the PlugIns folder beside
	// the module this code is linked into; just "moviegui.plugin" when
	// there is none.
	static void GUIPluginPath(zString& out);
	// The file in the Resources folder beside the module this code is
	// linked into (moviegui.so); out unchanged when the module is unknown
	// or the path is longer than 2047 bytes.
	static void GUIResourcePath(const char* file, zString& out);
	// The same from a module's path, for either bundle.
	static void GUIPluginPathFor(const char* modulePath, zString& out);
	static bool GUIResourcePathFor(const char* modulePath, const char* file, zString& out);
	// The path of the module (shared object or program) this code is in.
	static bool ModulePath(zString& out);
	// The XML description at GUIResourcePath; null when it does not
	// parse. The caller deletes it.
	static zRecord* LoadGUI(const char* file);

	// Whether a file can be written at path. An existing file is kept as
	// it is; a file the probe made is removed again. 0 or mgerr_not_writable.
	static int32_t MakeWritableFSSpec(const char* path);
	// The path with every link resolved; unchanged on failure.
	// mgerr_alias_text for no text, mgerr_alias_resolve.
	static int32_t GetAliasResolvedPath(zString& path);
	// Whether a media's data can be cached on disk: true when at least
	// one of its data references (reference(1), reference(2) ... until
	// one is null or empty) was read and each equals the anchor.
	static bool CanUseDiskCache(const char* anchor, const std::function<const char*(int32_t index)>& reference);
};
