#pragma once
#include <cstdint>

#include "roMold.h"
#include "roRenderer.h"
#include "xCUnknown.h"

// The "Squash" transition ('RTSQ'): A is squeezed into the left part of
// the picture while B grows from the right edge, with fixed-function
// OpenGL into the target current when Render is called. With the blend
// flag of the context (drawnBelow bit 2) the two are blended over what is
// drawn already; without it GL_BLEND is left as the caller had it.
class roOGLSquashRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'RTSQ';

	roRenderer* Acquire() override;
	// -1 with fewer than two inputs; else 0.
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;  // 720 x 480 'RGBA' video
	uint32_t Type() override { return kType; }
	uint32_t GetFlags() override { return 2; }

private:
	bool fProjectionCached = false;
	float fProjection[16] = {};
};

// Offers "Squash" once per listing and makes its renderer for a source
// named "Squash" of type "transition".
class roOGLSquashMold : public xCObject<roXIFactoryMold> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group, xIUnknown* events,
		zRecord* info, bool* outHandled, zRecord* details) override;
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override;

private:
	int32_t fDescribed = 0;
};
