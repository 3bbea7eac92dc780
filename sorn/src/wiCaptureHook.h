#pragma once
#include <cstdint>

// The capture hook: a library the application may ship as
// "Resources/norvessa.so" that sees every captured video picture through
// its exported "video_received"; its result is ignored. It is looked up
// once per process, not at every start of a session.
class wiCaptureHook {
public:
	// (picture, width, height, bytes per row, 2 for a YUV picture else 1,
	// the device's name or "")
	using VideoReceived = int32_t (*)(const void* data, int32_t width, int32_t height,
		int32_t bytesPerRow, int32_t kind, const char* name);

	// The program's hook, from the Resources folder beside its bin folder
	// (<root>/bin/<program>, <root>/Resources); null when there is none.
	static VideoReceived Default();
	// The "video_received" of the library at path; the library stays
	// loaded for the process. Null when it does not load or lacks it.
	static VideoReceived Load(const char* path);
};
