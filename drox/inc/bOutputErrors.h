#pragma once
#include <cstdint>

class zRecord;

// Turns an output's failure into the two texts the windows show: writes
// "first_error" (what went wrong) and "second_error" (where, or which
// code) into the output's result record, which may hold "port" (the RTSP
// port, 554 when absent), "destination" (the output's summary) and the
// writer's "rtsp:error_code" and "rtsp:error_message". The texts are
// localisation keys looked up through the GUI hooks; a translated text
// used as a format is filled by zFormatChecked. Any thread.
void map_output_error(int32_t code, zRecord& record);

// The RTMP publish points of an outside live-streaming service whose
// publishing failures get their own text ("flash_publish_failed_mogulus");
// a destination beginning with either takes it. Empty (matching nothing)
// until set. Any thread.
void set_outside_publish_prefixes(const char* first, const char* second);
