#pragma once
#include <cstdint>

// Result codes of the QuickTime utilities and the export settings editors,
// besides the foundation's (zErrors.h): 0 success, zerr_bad_argument for a
// missing out argument.
constexpr int32_t mgerr_not_writable = -1001;         // no file can be written at the path
constexpr int32_t mgerr_disk_full = -1253;
constexpr int32_t mgerr_no_codec_name = -3028;
constexpr int32_t mgerr_codec_not_listed = -3029;     // no codec of that name in the editor's list
constexpr int32_t mgerr_no_editor = -3032;            // the operation needs an editor: none made, or it is gone
constexpr int32_t mgerr_no_gui = -3033;               // the GUI description is not loaded or its views not built
constexpr int32_t mgerr_bad_path = -3096;
constexpr int32_t mgerr_no_sound_compressor = -3097;  // no audio encoder of that name
constexpr int32_t mgerr_no_codec_list = -3098;
constexpr int32_t mgerr_no_codec = -3099;             // no name, or no video encoder of that name or code
constexpr int32_t mgerr_no_transport_summary = -3100;
constexpr int32_t mgerr_not_an_output = -3101;        // neither a file nor a stream
constexpr int32_t mgerr_alias_text = -3102;           // a path that is no text
constexpr int32_t mgerr_alias_resolve = -3105;        // the path does not resolve
constexpr int32_t mgerr_no_memory_for_url = -3106;
constexpr int32_t mgerr_sample_not_added = -3107;     // the location movie's sample is not there
