#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "moClock.h"
#include "moMediaRecord.h"
#include "roRenderer.h"

class roBufferGroup;
class roCueThread;
class roMediaBuffer;

// One step of a program's render list: a renderer, the frames it reads
// and writes (by frame key) and their formats. The key -1 stands for the
// program's own output buffer. A render program builds the list on its
// ticker thread and executes it there; the cue thread only runs the
// source draws it is handed.
class roRenderOp {
public:
	// Kinds.
	static constexpr int32_t kClear = 1;      // clear the output buffer
	static constexpr int32_t kDraw = 3;       // a source draws its content
	static constexpr int32_t kComposite = 5;  // the renderer composes inputs into outputs
	static constexpr int32_t kNothing = 6;    // drawn already, or executed by another renderer

	static constexpr int32_t kOutputKey = -1;   // the program's output buffer
	static constexpr int32_t kMaxOutputs = 2;
	static constexpr int32_t kRequestComposite = 0x2;  // request key bit of composite outputs

	// Execution flags.
	static constexpr int32_t kExecSourcesOnly = 0x2;
	static constexpr int32_t kExecMarkReusable = 0x4;
	static constexpr int32_t kExecPurge = 0x8;
	static constexpr int32_t kExecCompositeFlag = 0x10;  // handed to DidComposite

	// Format adaptation modes.
	static constexpr int32_t kModePreview = 1;
	static constexpr int32_t kModeNormal = 2;
	static constexpr int32_t kModeHighDefinition = 3;

	roRenderOp();
	roRenderOp(const roRenderOp&) = delete;
	roRenderOp& operator=(const roRenderOp&) = delete;

	void reset();
	// Room for count inputs; existing inputs are dropped when it grows.
	// False without memory.
	bool reserve_inputs(int32_t count);
	// Appends an input (count must have been reserved): key, a copy of
	// the format, the reference's fields (frame cleared) and request key.
	void add_input(int32_t key, const zRecord& format, const roFrameRef& ref, int32_t requestKey);
	int32_t InputCapacity() const { return fInputCapacity; }

	// RenderSource of the renderer under its lock, stored in result:
	// roerr_no_renderer, roerr_no_output_frame, or the renderer's result.
	static int32_t run_locked(roRenderOp* op);
	// Executes the list from first: frames obtained from the group, the
	// sources drawn (every second one on the cue thread when there is one),
	// inputs composed into outputs, frames handed back. 0.
	static int32_t ExecuteList(roRenderOp* first, roBufferGroup* group, roMediaBuffer* output,
		const mo_time_rec* renderParams, int32_t flags, roCueThread* cue);
	// One operation outside a list: its frames obtained (and kept held),
	// the source drawn when it needs it, then Render with no inputs. The
	// result of Render.
	static int32_t execute_single(roRenderOp* op, roBufferGroup* group, roMediaBuffer* output);
	// Hands back the frames the operation holds (not the output buffer).
	static void release_frames(roRenderOp* op, roBufferGroup* group, bool markReusable);
	// Moves colour spaces and source sizes towards the program's format
	// for the mode; scratch is a record the call may overwrite. A source
	// (an operation with a renderer and no inputs) is expected to hold its
	// renderer's format in its first output: only one of a large size is
	// asked for its format again. A source in RGB keeps it in a YUV
	// program, and a large one is drawn smaller only as far as it still
	// covers the program's size (its width and height, when given): both
	// would otherwise cost the picture detail the program shows.
	static void adapt_formats(roRenderOp* first, const zRecord& programFormat, zRecord* scratch,
		int32_t mode);

	int32_t kind = kNothing;
	roRenderOp* previous = nullptr;
	roRenderOp* next = nullptr;
	int32_t sampleCount = 0;
	roRenderer* renderer = nullptr;  // no reference held
	int32_t result = 0;              // of the last RenderSource
	int32_t inputCount = 0;
	int32_t outputCount = 0;
	std::unique_ptr<int32_t[]> inputKeys;
	std::unique_ptr<moMediaRecord[]> inputFormats;
	std::unique_ptr<roFrameRef[]> inputRefs;
	std::unique_ptr<int32_t[]> inputRequestKeys;
	int32_t outputKeys[kMaxOutputs] = {0, 0};
	moMediaRecord outputFormats[kMaxOutputs];
	roFrameRef outputRefs[kMaxOutputs];
	int32_t outputRequestKeys[kMaxOutputs] = {0, 0};
	roRenderContext context;

private:
	static constexpr int32_t kInitialInputs = 5;

	int32_t fInputCapacity = 0;
};

// The pooled operations of one program: taken in order during a Build,
// reset for the next one, never freed before the list. One thread.
class roRenderOpList {
public:
	roRenderOpList();
	~roRenderOpList();
	roRenderOpList(const roRenderOpList&) = delete;
	roRenderOpList& operator=(const roRenderOpList&) = delete;

	// The next pooled operation, reset, linked nowhere.
	roRenderOp* take_op();
	// take_op, linked after the last operation.
	roRenderOp* AppendOp();
	// Links an operation taken earlier after the last one.
	void append_existing(roRenderOp* op);
	roRenderOp* First() const { return fFirst; }  // null when nothing is linked
	int32_t Taken() const { return fTaken; }
	void reset();

private:
	std::vector<std::unique_ptr<roRenderOp>> fPool;
	int32_t fTaken = 0;
	roRenderOp* fFirst = nullptr;
	roRenderOp* fLast = nullptr;
};
