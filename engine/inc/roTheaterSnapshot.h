#pragma once
#include <cstdint>

class roBufferGroup;
class roMediaBuffer;
class roRendererCache;
class roSceneCache;
class roTheater;
class zCritical;
struct mo_time_rec;

// A small picture of a theater scene at one moment (the icons of shots
// and sources): 180 by 120 pixels in 'rgb ', rendered by a temporary
// render program into a private output buffer and read back into the
// caller's memory. Callers on any thread are served one at a time.
class roTheaterSnapshot {
public:
	static constexpr int32_t kWidth = 180;
	static constexpr int32_t kHeight = 120;
	static constexpr uint32_t kColourSpace = 'rgb ';

	// Holds a reference to the group, which makes the output buffer. The
	// scene cache (not owned, may be null) gives the layers' scenes to the
	// group's scene renderer, which draws no layer without one.
	roTheaterSnapshot(roBufferGroup* group, int32_t programValue, int32_t value, roSceneCache* scenes = nullptr);
	~roTheaterSnapshot();
	roTheaterSnapshot(const roTheaterSnapshot&) = delete;
	roTheaterSnapshot& operator=(const roTheaterSnapshot&) = delete;

	static int32_t Width() { return kWidth; }
	static int32_t Height() { return kHeight; }
	int32_t GetValue() const { return fValue; }

	// Renders the scene (the main scene for 0) at the time (every source at
	// its in point without one) into destination: 120 rows of
	// bytes / 120 bytes each, at least 180 pixels of 4 bytes. The result
	// of the render (0, or roerr_operation_failed with the picture still
	// read), else the read-back's error; zerr_bad_argument, nothing
	// written, for a destination too small; roerr_snapshot_no_frame when
	// no output buffer can be made.
	int32_t Render(roTheater* theater, roRendererCache* renderers, int32_t bytes, void* destination,
		int32_t sceneID, const mo_time_rec* time);

private:
	int32_t ensure_frame();
	int32_t read_back(int32_t bytes, void* destination);

	zCritical* fLock;
	roBufferGroup* fGroup;
	roSceneCache* fScenes;
	roMediaBuffer* fOutput = nullptr;  // made on first use; one reference
	int32_t fProgramValue;
	int32_t fValue;
};
