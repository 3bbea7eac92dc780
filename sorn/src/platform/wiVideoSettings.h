#pragma once
#include <cstdint>
#include <string>

class wiVideoDevice;

// The "device_settings" text of a video stream: the values of the
// device's controls, kept in documents. The bytes are the tag "wvs1" and
// then one record per control, its id and its value (each 32 bits, little
// endian); the text writes each byte as two lower-case hexadecimal digits,
// without separators.
//
// The text comes from documents and so from anywhere: only an even number
// of hexadecimal digits within kWiVideoSettingsMaxRecords records, each id
// once, decodes, and only controls the device reports apply.
constexpr int32_t kWiVideoSettingsMaxRecords = 256;

// The current values of every control the device reports. 0, -22 without
// device or out, -1 when the device does not answer.
int32_t wiReadVideoSettings(wiVideoDevice* device, std::string* outText);

// Sets the controls the text names, each value clamped to the control's
// range. 0; -22 without device or text; -1, changing nothing, for a text
// that does not decode or that names a control the device does not
// report (a text written by another system does not apply); -1 as well
// when the device refuses a value, with the controls before it set.
int32_t wiApplyVideoSettings(wiVideoDevice* device, const char* text);
