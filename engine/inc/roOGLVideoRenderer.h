#pragma once
#include <cstdint>

#include "roRenderer.h"

class roXIOGLTexture;
class roMediaBuffer;
class roMediaFrame;

// Base of the renderers that compose frames already rendered, with OpenGL,
// into whatever context is current on the rendering thread: Render turns
// each input frame into its texture interface and hands the table to the
// subclass's DrawTextures.
class roOGLVideoRenderer : public roRenderer {
public:
	static constexpr int32_t kMaxInputs = 22;

	// -1, drawing nothing, for more than kMaxInputs inputs or an input
	// without a frame or texture interface; else DrawTextures' result.
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;  // 'type' 'vido'
	bool IsProgramTarget() override;  // true

	// textures[i] belongs to inputs[i]; target is the first output's frame
	// (null without outputs), output the program's output (may be null).
	virtual int32_t DrawTextures(roXIOGLTexture** textures, roFrameRef* inputs, int32_t count,
		roMediaFrame* target, roMediaBuffer* output) = 0;

protected:
	~roOGLVideoRenderer() override = default;
};

// 'rTOG': draws its first input, unchanged, at the input's pixel size over
// what the current context holds (premultiplied alpha), with the fixed
// function pipeline. The input may be a render target or a picture the
// processor wrote.
class roOGLCopyRenderer : public roOGLVideoRenderer {
public:
	static constexpr uint32_t kType = 'rTOG';

	uint32_t Type() override { return kType; }
	int32_t DrawTextures(roXIOGLTexture** textures, roFrameRef* inputs, int32_t count,
		roMediaFrame* target, roMediaBuffer* output) override;

protected:
	~roOGLCopyRenderer() override = default;
};
