#pragma once
#include <cstdint>

#include "xCUnknown.h"

class roBufferGroup;
class roMediaBuffer;
class roMediaFrame;
class roRenderProgram;
class roSceneCache;
class zCritical;
class zRecord;
class zTable;
struct mo_time_rec;

// One entry of the frame arrays that render operations hand to renderers.
// A renderer always reads the frame and the format; the other fields are
// filled where the operation has them.
struct roFrameRef {
	roMediaFrame* frame = nullptr;  // null when not (yet) obtained
	zRecord* format = nullptr;      // the format the frame must have
	int32_t channel = 0;            // 'rchi' of the event
	int32_t groupOrder = 0;         // accumulated z-order of the enclosing group
	int32_t sceneID = 0;            // 'rsci' of the enclosing group
	int32_t transitionID = 0;       // record ID of the enclosing transition, 0 outside
	int32_t sourceID = 0;           // 'rsid' of the event
	int32_t inputIndex = 0;         // position of the input inside its transition
	zRecord* eventRecord = nullptr; // the theater record of the event
	float scaleX = 1.0f;
	float scaleY = 1.0f;

	// Width 'mwid', height 'mhei' and colour space 'mcol' of the format
	// (each output may be null); false, writing nothing, without a frame
	// or a format.
	bool GetFormat(int32_t* outWidth, int32_t* outHeight, uint32_t* outColourSpace) const;
	// The frame's pixels with its format and, when asked, its own row
	// bytes ('mbpr', or the plain rows of its colour space when it has
	// none, as it was allocated); null when GetFormat is false. Each lock is paired with
	// its unlock.
	void* LockPixelsForRead(int32_t* outWidth, int32_t* outHeight, uint32_t* outColourSpace,
		int32_t* outBytesPerRow) const;
	void UnlockPixelsForRead() const;
	void* LockPixels(int32_t* outWidth, int32_t* outHeight, uint32_t* outColourSpace,
		int32_t* outBytesPerRow) const;
	void UnlockPixels() const;
};

// What every render call is told about the pass: embedded in each render
// operation and passed to NeedsRender, Render and RenderSource.
struct roRenderContext {
	roMediaBuffer* outputTarget = nullptr;  // the program's output while Render runs
	int32_t programValue = 0;
	int32_t buildFlags = 0;      // of the program's current Build
	// Bit kDrawnBelowBlend is set when draws came before this operation's
	// transition: its picture then blends over theirs.
	static constexpr int32_t kDrawnBelowBlend = 2;
	int32_t drawnBelow = 0;
	int64_t position = 0;        // the event's position in its media, theater units
	int64_t mediaTime = 0;       // the same position in the renderer's timescale
	int64_t systemTime = 0;      // of the tick being rendered
	float progress = 0.0f;       // elapsed part of the event's action, 0 to 1
	int32_t transitionSeed = 0;  // 'rtsd' of the transition event, 0 when none
	const mo_time_rec* renderParams = nullptr;  // the program's time record
	int32_t sceneID = 0;         // of a transition
	zRecord* ownerRecord = nullptr;  // the transition event's record
	roRenderProgram* program = nullptr;
	// Read-locked by the program for the whole pass. Renderers read it
	// without taking its lock: on the cue thread a read would queue behind
	// a waiting writer, who waits for the ticker, who waits for the cue
	// thread.
	zTable* theater = nullptr;
	// The document's loaded scenes, for the program's target renderer;
	// null when the program was given none.
	roSceneCache* sceneCache = nullptr;
};

// The contract of everything the engine draws or mixes: sources, effects,
// transitions, program targets. Reference counted from 1; every holder
// releases. The base gives each operation a harmless default so that a
// subclass overrides only what it does, and an ID that owns the
// renderer's frames in a buffer group.
//
// RenderSource runs under the renderer's own lock (render_locked); render
// operations of one program may run on two threads at once, each on a
// different renderer. The rest follows the caller's threading.
class roRenderer : public xCUnknown {
public:
	static constexpr uint32_t kFlagCompositeFilter = 0x20;  // GetFlags: a multi-input composite

	roRenderer();

	int32_t GetID() const { return fID; }
	// RenderSource under the renderer's lock; its result.
	int32_t render_locked(roFrameRef* outputs, int32_t count, roRenderContext* context);

	virtual int64_t Timescale();  // units per second of the media time; 0
	virtual int64_t Duration();   // 0
	virtual void Sleep();         // the source goes idle (leaves an active cache entry)
	virtual void Wake();          // the source becomes active (enters a cache active)
	// The instance for a further user, with a reference for the caller:
	// this one when it can be shared, else a new one; null in the base.
	virtual roRenderer* Acquire();
	virtual bool DrawsSource();   // false: no content of its own
	virtual bool NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context);  // true
	// An output frame for a render operation: the group's GetFrame with
	// this renderer's ID as owner key.
	virtual int32_t GetFrame(roBufferGroup* group, zRecord* format, int32_t count,
		int32_t requestKey, int32_t frameKey, roFrameRef* outRef);
	virtual int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
		int32_t outputCount, roRenderContext* context);  // 0
	virtual bool SupportsFormat(zRecord* format);  // false
	// Time of the second mark when which is 1, else of the first; 0.
	virtual int64_t GetMarkTime(int32_t which);
	virtual int32_t GetFormat(zRecord* format, int32_t flags);  // 0
	virtual bool IsProgramTarget();  // false
	virtual uint32_t Type() = 0;
	// The group the renderer works in; capture renderers restart their
	// device here and answer its error.
	virtual int32_t SetBufferGroup(roBufferGroup* group);  // 0
	virtual void Stop();
	// A display target goes away: free what is bound to its context.
	virtual void ReleaseTargetResources(void* target);
	// Capability flags; 0 means the output frames are committed before Render.
	virtual uint32_t GetFlags();
	virtual int32_t Describe(zRecord* record, int32_t flags);  // 0
	virtual int32_t SetDescription(zRecord* record);           // 0
	// New settings (capture renderers hand them to their device), with the
	// wanted format or null. zerr_not_implemented.
	virtual int32_t Reconfigure(zRecord* settings, zRecord* format);
	virtual int32_t QueryInterface(const char* name, void** out);
	virtual int32_t AddRef();
	virtual int32_t Release();
	virtual int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context);  // 0

protected:
	~roRenderer() override;
	// The format an effect or transition drawing on the GPU answers from
	// GetFormat: 720 x 480 'RGBA' video, which the program adapts to its
	// targets; zerr_bad_argument for a null record.
	static int32_t GetGPUEffectFormat(zRecord* format);

	zCritical* fLock;  // held around RenderSource; subclasses guard their state with it

private:
	const int32_t fID;
};
