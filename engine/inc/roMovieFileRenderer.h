#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "roRenderer.h"
#include "zRefCount.h"

class moMovie;
class moStream;
class roXIFactoryMold;

// Where the render thread last read a movie stream: the media time of the
// latest pass and the pass's position in the event. Shared by every
// renderer of one stream, written by the render thread and read by the
// content model; the two times are written and read together under a
// small lock, so a reader never pairs the new media time with the old
// position. Passes move it only once someone has asked for it (through any
// renderer of the stream). Safe from any thread.
class roMovieFilePlayhead : public zRefCount {
public:
	// A pass's times; ignored until the playhead is watched.
	void Follow(int64_t mediaTime, int64_t position);
	void Set(int64_t mediaTime, int64_t position);
	// Marks the playhead watched; the media time when which is 1, else the
	// position; both 0 at first.
	int64_t Get(int32_t which);
	// Both times of one pass; marks the playhead watched.
	void Read(int64_t* outMediaTime, int64_t* outPosition);

private:
	std::atomic<bool> fWatched{false};
	std::mutex fLock;
	int64_t fMediaTime = 0;  // guarded by fLock
	int64_t fPosition = 0;   // guarded by fLock
};

// One stream of a movie file as an engine source ('Rpil'): each pass seeks
// the stream to the pass's media time and reads the sample there straight
// into the frame, unless the frame already holds that sample. Play, pause
// and loop are the engine's: the renderer goes wherever it is sent.
//
// RenderSource runs under the renderer's lock on a render thread; the
// stream answers the other calls from any engine thread.
class roMovieFileRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'Rpil';
	// Codes of the movie renderer and its mold.
	static constexpr int32_t kErrNoFrameData = -2043;
	static constexpr int32_t kErrDescribedTwice = -2044;
	static constexpr int32_t kErrNoType = -2045;
	static constexpr int32_t kErrNoURL = -2046;
	static constexpr int32_t kErrNotAFile = -2047;

	// Takes over the references to stream and movie; adds one to the
	// playhead, or makes a new one when it is null.
	roMovieFileRenderer(int32_t streamIndex, moStream* stream, moMovie* movie,
		roMovieFilePlayhead* playhead);

	int64_t Timescale() override;
	int64_t Duration() override;
	void Sleep() override;
	void Wake() override;
	// A stream of samples in sequence gives each user a renderer with its
	// own read stream (and read position) on the shared playhead; null when
	// no read stream can be made. A still is shared.
	roRenderer* Acquire() override;
	bool DrawsSource() override { return true; }
	bool NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
	bool SupportsFormat(zRecord* format) override;
	// Marks the shared playhead as watched: only then do passes move it.
	int64_t GetMarkTime(int32_t which) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// With a non-zero flag only "stream_id"; else the movie's own
	// description and "type" "file". 1.
	int32_t Describe(zRecord* record, int32_t flags) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;

	roMovieFilePlayhead* Playhead() const { return fPlayhead; }

protected:
	~roMovieFileRenderer() override;

private:
	bool holds_sample(const roFrameRef& output, int64_t mediaTime) const;

	const int32_t fStreamIndex;
	moStream* fStream;               // one reference
	moMovie* fMovie;                 // one reference
	roMovieFilePlayhead* fPlayhead;  // one reference; shared with the clones
};

// The mold of movie files ("file" records a movie format can open); one
// reference for the caller.
roXIFactoryMold* roMovieFileMold_New();
