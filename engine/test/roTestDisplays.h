#pragma once
#include <cstdint>

#include "moMediaRecord.h"
#include "ro3DSceneRenderer.h"
#include "roBufferGroup.h"
#include "roMediaBuffer.h"
#include "roRenderer.h"

// Doubles of what the renderers and the 3D scene engine give the engine
// core: a memory display, the OpenGL video group with its output view, the
// scene renderer that draws a whole program, and a source that draws
// content of its own.

// Keeps the output format it is given; reads out by copying when that
// format is its own, else by converting into it.
class roFakeMemoryDisplay : public roMediaBuffer {
public:
	int32_t SetOutputFormat(zRecord* format) override;  // 0 for every format
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override;
	int32_t BeginReadOutput(void*, int32_t, int32_t*, int32_t*) override { return -28; }
	int32_t FinishReadOutput(void*, int32_t) override { return -28; }

private:
	moMediaRecord fOutputFormat;
};

// Draws whole programs: counts its passes and keeps the filter composites
// of the current pass until it is told the pass has finished.
class roFakeSceneRenderer : public ro3DSceneRenderer {
public:
	uint32_t Type() override { return 'R3DS'; }
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	void SetFilterComposites(roBufferGroup*, roMediaBuffer*, roRenderOp**, int32_t count) override
	{
		fFilterComposites = count;
	}
	void PassFinished() override { fFilterComposites = 0; }

	int32_t Renders() const { return fRenders; }
	int32_t FilterComposites() const { return fFilterComposites; }

private:
	int32_t fRenders = 0;
	int32_t fFilterComposites = 0;
};

// The OpenGL output view: makes its scene renderer on first use and hands
// it out with a reference each time.
class roFakeOutputView : public roFakeMemoryDisplay {
public:
	roRenderer* GetVideoTargetRenderer() override;

protected:
	~roFakeOutputView() override;

private:
	roFakeSceneRenderer* fTarget = nullptr;
};

// The OpenGL video group: Open makes the shared context, and fails when it
// cannot; output devices are output views of the requested format.
class roFakeOGLBufferGroup : public roBufferGroup {
public:
	explicit roFakeOGLBufferGroup(bool contextAvailable) : fContextAvailable(contextAvailable) {}
	roFakeOGLBufferGroup(const roFakeOGLBufferGroup&) = delete;

	int32_t Open() override;
	int32_t CreateOutputDevice(void* host, zRecord* format, int32_t value,
		roMediaBuffer** outBuffer) override;

protected:
	~roFakeOGLBufferGroup() override = default;

private:
	bool fContextAvailable;
};

// A source drawing its own content; it needs rendering unless the first
// output frame already holds its content for the context's media time.
class roFakeSourceRenderer : public roRenderer {
public:
	uint32_t Type() override { return 'Rsrc'; }
	bool DrawsSource() override { return true; }
	bool NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
};
