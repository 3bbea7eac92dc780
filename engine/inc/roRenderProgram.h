#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "moClock.h"
#include "moMediaRecord.h"
#include "roRenderOp.h"
#include "roTheaterEvaluation.h"

class ro3DSceneRenderer;
class roBufferGroup;
class roCueThread;
class roMediaBuffer;
class roMediaFrame;
class roRenderer;
class roRendererCache;
class roSceneCache;
class roTheater;

// Renders one source on demand into a frame (pictures and icons of assets).
class roFrameProvider {
public:
	virtual ~roFrameProvider() = default;
	// The frame stays held until ReleaseFrame.
	virtual int32_t RenderSourceFrame(int32_t sourceID, roMediaFrame** outFrame, int32_t matchKey,
		bool* outHadInputs) = 0;
	virtual int32_t ReleaseFrame(roMediaFrame* frame) = 0;
};

// Renders one scene of a theater into one output buffer, once per clock
// tick: Build evaluates the scene and turns its render entries into a
// list of render operations, Execute runs them. A video program composes
// into its output, an audio program mixes.
//
// Build takes the theater's read lock and Execute releases it at its end,
// so a writer of the theater (and the purge of renderer caches) waits for
// the whole pass and never sees it half done. Build and Execute come in
// pairs on one thread, the program's ticker; Execute follows only a Build
// that returned 0. The cue thread, when started, draws every second
// source of a pass; what runs there reads the theater under the ticker's
// read lock and must never take that lock itself: a writer waiting for
// the ticker's read would block it, and the ticker waits for the cue
// thread.
//
// Lock order: the theater's lock, then a renderer cache's, then the
// buffer group's locks.
class roRenderProgram : public roFrameProvider {
public:
	// Build flags.
	static constexpr int32_t kBuildDrawNothing = 0x2;
	static constexpr int32_t kBuildNoAdaptation = 0x4;
	static constexpr int32_t kBuildSourcesOnly = 0x8;
	static constexpr int32_t kBuildPreviewSizes = 0x20;
	static constexpr int32_t kBuildReuseFrames = 0x40;  // frames released reusable, group purged
	static constexpr int32_t kBuildHighDefinition = 0x80;
	static constexpr int32_t kBuildSnapshot = 0x100;  // a still picture; renderers see it in their context
	static constexpr int32_t kBuildCompositeFlag = 0x200;

	static constexpr int32_t kEntriesStep = 50;
	// A scene needing more render entries than this is refused with
	// roerr_render_overflow rather than grown without end.
	static constexpr int32_t kMaxEntries = 5000;
	static constexpr int32_t kPurgeEvery = 30;  // executions

	// Holds a reference to the group and the output. A video program
	// keeps the output's target renderer and hands it the group.
	roRenderProgram(roBufferGroup* group, roMediaBuffer* output, roTheater* theater, roRendererCache* renderers,
		int32_t programValue, int32_t evaluationFlags);
	// Ends a pass built and not executed, releasing the theater: between
	// Build and Execute, destroy the program on the thread that built it.
	~roRenderProgram() override;
	roRenderProgram(const roRenderProgram&) = delete;
	roRenderProgram& operator=(const roRenderProgram&) = delete;

	// A program over the same group, output, theater, lookup and program
	// value, with evaluation flags 0; the caller deletes it.
	roRenderProgram* Clone() const;
	void SetSceneID(int32_t sceneID) { fSceneID = sceneID; }
	// The document's scene cache, handed to every render call (borrowed;
	// it outlives the program).
	void SetSceneCache(roSceneCache* cache) { fSceneCache = cache; }
	roSceneCache* SceneCache() const { return fSceneCache; }
	void SetRenderParams(const mo_time_rec& time);
	// Starts the cue thread once (priority 6 when 0 is given).
	void StartCueThread(uint8_t priority);

	// Read-locks the theater and builds the pass for the scene (the
	// program's own when 0). 0 with the theater still read-locked; on an
	// error the lock is released: roerr_no_scene_record,
	// roerr_render_overflow, zerr_no_memory.
	virtual int32_t Build(int32_t buildFlags, int32_t sceneID);
	// Runs the pass built and releases the theater. 0, or
	// roerr_operation_failed when a source failed with that code;
	// zerr_bad_state without a Build before it.
	virtual int32_t Execute();

	// roerr_unknown_source when the lookup has no video renderer for the
	// source, roerr_source_no_frame when no frame results, else the
	// renderer's result.
	int32_t RenderSourceFrame(int32_t sourceID, roMediaFrame** outFrame, int32_t matchKey,
		bool* outHadInputs) override;
	// zerr_bad_argument for null; else the frame's hold is dropped.
	int32_t ReleaseFrame(roMediaFrame* frame) override;

	// The operations of the pass built (null outside a pass).
	const roRenderOp* Operations() const { return fOps.First(); }
	uint32_t MediaType() const { return fMediaType; }
	roRenderer* TargetRenderer() const { return fTarget; }
	int32_t EntryCapacity() const { return int32_t(fEntries.size()); }

private:
	struct Walk;

	int32_t evaluate(int32_t sceneID, int32_t* outCount);
	void deduplicate_audio(int32_t count);
	int32_t build_operations(int32_t count);
	void walk_draw(Walk& walk, const roRenderEntry& entry);
	void walk_transition_end(Walk& walk, const roRenderEntry& entry);
	void walk_filter_begin(Walk& walk, const roRenderEntry& entry, int32_t count);
	roRenderOp* append_collected_composite(Walk& walk, const roRenderEntry& entry);
	void feed_filter_composite(roRenderOp* made, zRecord* owner);
	void finish_filter_composites();
	void share_repeated_sources();
	void fill_context(roRenderOp* op, const roRenderEntry& entry);
	int32_t adaptation_mode() const;
	const zRecord& adapt_format();
	void finish_pass();

	uint32_t fMediaType;
	roBufferGroup* fGroup;
	roMediaBuffer* fOutput;
	roTheater* fTheater;
	roRendererCache* fRenderers;
	roRenderProgramState fState;
	roRenderOpList fOps;
	roRenderer* fTarget = nullptr;           // one reference; video programs only
	ro3DSceneRenderer* fSceneTarget = nullptr;  // fTarget when it is a scene renderer
	int32_t fProgramValue;
	int32_t fBuildFlags = 0;
	bool fBuilt = false;  // between a successful Build and its Execute
	int32_t fSceneID;
	roSceneCache* fSceneCache = nullptr;
	mo_time_rec fTime{};
	int32_t fEvaluationFlags;
	std::vector<roRenderEntry> fEntries;
	std::unique_ptr<roCueThread> fCue;
	// The Build walk's state, kept between Builds for its memory.
	std::vector<roRenderOp*> fCollected;
	std::vector<const roRenderEntry*> fSingleFilters;  // open single-input filters
	std::vector<int32_t> fOpenComposites;  // indexes into fFilterComposites
	std::vector<std::pair<roRenderer*, int32_t>> fDrawKeys;  // frame key of each renderer drawn
	// Per source of an audio pass, the entry index of its first draw
	// outside transitions, in a transition's first input and in a later
	// one (-1: none).
	struct AudioDraws {
		int32_t sourceID;
		int32_t outside;
		int32_t firstInput;
		int32_t laterInput;
	};
	std::vector<AudioDraws> fAudioDraws;
	std::vector<roRenderOp*> fFilterComposites;
	int32_t fLastComposite = -1;
	moMediaRecord fFormat;
	moMediaRecord fPictureFormat;  // the two pictures a transition blends
	moMediaRecord fScratch;
	moMediaRecord fAdaptFormat;  // fFormat's colour space at the output's present size
	std::unique_ptr<roRenderOp> fSingle;
	uint32_t fExecutions = 0;
};
