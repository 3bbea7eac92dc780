#pragma once
#include <cstdint>

#include "moOutputAccessor.h"

class bDocument;
class bExportPresets;
class zRecord;
class zString;

// Output lists shared by the output settings window, the broadcast panel
// and the output job thread. A list is a record whose children are output
// records (moOutputAccessor's keys). The calling thread owns the records.

// Appends the document's simple output to the list as entries of their
// own, each an output of its type (the file output first, then the
// network output), enabled, its 'mPRS' the document's preset; the network
// output's annotations are copied into annotations. The document is left
// as it was: the caller forgets its simple output only when it stores the
// list (the output window on OK), so that a window cancelled loses nothing.
void add_simple_output(const bDocument& document, zRecord& list, zRecord& annotations);

// Fills output with the default destination that the preset's format
// offers for the mode (kMoExportModeBroadcast or kMoExportModeRecording)
// and names the preset in its 'mPRS'. Without a name, the first supported
// preset. 0; -1 when the preset, its format or the format's export
// settings are missing ('mPRS' then unset); else the failure met.
int32_t default_destination_settings(zRecord& output, bExportPresets& presets, mo_output mode, const char* preset);

// One reference movie at path offering every network output of the list
// that has an RTSP address, through the movie formats' "moXIQuickTimeUtils";
// nothing is written when there is none. The presets come from the
// application's table. 0, or the failure with no file made.
int32_t write_reference_movie(const char* path, const zRecord& list);

// The encoded-preview menu: an item per output ("cmd_encodedpreview_"
// and its preset's name), then a separator and "Stop"; empty for an empty
// list.
void build_encoded_preview_menu(const zRecord& list, zRecord& menu);

// The outputs of the type that are enabled.
int32_t count_enabled_outputs(const zRecord& list, int32_t type);

// The RTSP address of a network output: the built-in server on this
// computer's address and port 7070, or an announce's 'mURL' with its
// location. 0; -1 for other transports.
int32_t create_url_string(const moOutputAccessor& output, zString& text);
