#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"
#include "roRenderer.h"
#include "xCUnknown.h"
#include "zBuffer.h"

class roMediaFrame;
class roPixelConverter;

constexpr const char* kroXIChromaKey = "roXIChromaKey";

// What the key panel asks a chroma-key renderer for: the next unkeyed
// frame of one configuration. Made by the panel (reference count 1); the
// renderer holds a second reference while the request is pending.
class roChromaKeyFrameHolder : public xCUnknown {
public:
	roChromaKeyFrameHolder() = default;

	int32_t configurationID = 0;  // set by the requester
	zBuffer pixels;               // bytesPerRow x height after a copy
	int32_t width = 0;
	int32_t height = 0;
	int32_t bytesPerRow = 0;
	uint32_t encoding = 0;        // 'ARGB', '4:22' or '4:11' after a copy

	int32_t AddRef() { return Concrete_AddRef(); }
	int32_t Release() { return Concrete_Release(); }

protected:
	~roChromaKeyFrameHolder() override = default;
};

// The key panel's way in. RequestFrame takes a reference to the holder, a
// copy of the request record and the observer to notify; -1 while another
// request is pending (the caller keeps its holder). The request is answered
// by the next render of the holder's configuration: the holder is filled
// with the unkeyed frame and released, and the record is posted back to the
// observer unchanged. -22 without holder, record or observer. Safe from
// any thread.
class roXIChromaKey : public xIUnknown {
public:
	virtual int32_t RequestFrame(roChromaKeyFrameHolder* holder, long observerID,
		const zRecord* request) = 0;
};

// What a chroma-key renderer keeps per configuration id.
class roChromaKeySourceState {
public:
	roChromaKeySourceState() = default;
	virtual ~roChromaKeySourceState() = default;
	roChromaKeySourceState(const roChromaKeySourceState&) = delete;
	roChromaKeySourceState& operator=(const roChromaKeySourceState&) = delete;

	roChromaKeyTables tables;  // configurationID names the state
	uint32_t detectedEncoding = 0;
	int32_t detectedWidth = 0;
	const roMediaFrame* lastInput = nullptr;  // compared by identity only
	const roMediaFrame* lastOutput = nullptr;
	int64_t inputStamp = 0;
	int64_t outputStamp = 0;
};

// Base of the chroma-key filters: per-configuration states, loading of the
// configuration, the skip test and the key panel's frame requests. A
// frame's content stamp is its content time, which the render operation
// carries from a filter's input to its output.
//
// Render runs on the rendering thread under the renderer's lock; the
// pending request is set from the main thread, so it has a lock of its own
// and a render reads it whole.
class roChromaKeyRenderer : public roRenderer {
public:
	int32_t QueryInterface(const char* name, void** out) override;
	virtual std::unique_ptr<roChromaKeySourceState> NewSourceState();
	int32_t RequestFrame(roChromaKeyFrameHolder* holder, long observerID, const zRecord* request);

	// The 'rcid' of the input's event record; 0 without one.
	static int32_t GetConfigID(const roFrameRef& input);
	// Defaults kept for a missing record or field; true when the record of
	// that id is in the context's table.
	static bool LoadSettings(const roRenderContext* context, int32_t configurationID,
		roChromaKeyParams* params);

protected:
	// A snapshot of the pending request taken in one hold of its lock.
	struct Pending {
		roChromaKeyFrameHolder* holder = nullptr;  // not referenced by the snapshot
		long observerID = 0;
		bool forThisConfiguration = false;
	};

	roChromaKeyRenderer();
	~roChromaKeyRenderer() override;

	roChromaKeySourceState* GetSourceState(int32_t configurationID);  // null when none can be had
	Pending TakePending(int32_t configurationID);
	bool SourceUnchanged(const roChromaKeySourceState& state, const roMediaFrame* input,
		const roMediaFrame* output) const;
	static void RememberFrames(roChromaKeySourceState* state, const roMediaFrame* input,
		const roMediaFrame* output);
	// Fills the pending holder with the unkeyed frame (the request stays
	// pending), then, once the render succeeded, releases the holder and
	// posts the request back: the request is over.
	static void FillHolder(const Pending& pending, const void* pixels, int32_t width, int32_t height,
		int32_t bytesPerRow, uint32_t encoding);
	void PostPending(const Pending& pending);
	// The key tables when the configuration changed, or when they were
	// never built (whatever the configuration's time). Quick renders only
	// build missing tables and leave the built time.
	static bool BuildIfChanged(roChromaKeySourceState* state, roChromaKeyParams* params, bool quick,
		long width, long height, const void* pixels, long bytesPerRow);

	std::unique_ptr<roKeyer> fKeyer;
	std::unique_ptr<roPixelConverter> fConverter;
	std::vector<std::unique_ptr<roChromaKeySourceState>> fStates;  // under fLock, never shrunk

private:
	class ro_key_part : public roXIChromaKey {
	public:
		explicit ro_key_part(roChromaKeyRenderer* renderer) : fRenderer(renderer) {}
		int32_t QueryInterface(const char* name, void** out) override { return fRenderer->QueryInterface(name, out); }
		int32_t AddRef() override { return fRenderer->AddRef(); }
		int32_t Release() override { return fRenderer->Release(); }
		int32_t RequestFrame(roChromaKeyFrameHolder* holder, long observerID, const zRecord* request) override
		{
			return fRenderer->RequestFrame(holder, observerID, request);
		}

	private:
		roChromaKeyRenderer* fRenderer;
	};

	ro_key_part fKeyPart{ this };
	std::mutex fPendingLock;
	roChromaKeyFrameHolder* fPendingHolder = nullptr;  // one reference while set
	long fPendingObserver = 0;
	zRecord* fPendingRequest = nullptr;  // owned
};

// 'RchK': keys on the processor into an 'RGBA' output of the input's size.
class roSoftChromaKeyRenderer : public roChromaKeyRenderer {
public:
	static constexpr uint32_t kType = 'RchK';
	static constexpr int32_t kQuickRender = 0x100;

	roSoftChromaKeyRenderer() = default;

	int64_t Timescale() override { return 1; }
	int64_t Duration() override { return 1; }
	roRenderer* Acquire() override;
	// 0; -1 for anything but one input and one output of the same size,
	// an 'RGBA', 'rgb ', 'rgba' or '2vuy' input and an 'RGBA' output;
	// -29 without a configuration id. Keying off copies an RGB input
	// unchanged and converts a '2vuy' one to opaque RGB.
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	bool SupportsFormat(zRecord* format) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	int32_t Describe(zRecord*, int32_t) override { return 1; }

protected:
	~roSoftChromaKeyRenderer() override = default;

private:
	int32_t render_locked(const roFrameRef& input, const roFrameRef& output, roRenderContext* context);
	int32_t key_pixels(roChromaKeySourceState* state, roChromaKeyParams* params, bool quick,
		const void* source, int32_t width, int32_t height, uint32_t colourSpace, int32_t sourceRow,
		void* destination, int32_t destinationRow);
};

// '2vuy' words into opaque host-order ARGB pixels (BT.601, video range);
// each pair's chroma serves both of its pixels; an odd last pixel, which
// has no pair, repeats the pixel before it.
void roChromaKey_2vuyToARGB(const void* source, int32_t width, int32_t height, int32_t sourceRow,
	void* destination, int32_t destinationRow);
