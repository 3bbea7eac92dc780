#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "roChromaKeyPrograms.h"
#include "roChromaKeyRenderer.h"
#include "roClock.h"

class zGLContext;

// A configuration's key table as a 256 x 256 rectangle texture: the texel
// at (column Cr, row Cb) holds the corrected Cr in red, the corrected Cb
// in blue and the key alpha in alpha.
class roOGLChromaKeySourceState : public roChromaKeySourceState {
public:
	GLuint keyTexture = 0;                    // 0 until made; shared objects
	std::unique_ptr<uint32_t[]> keyTexels;    // the texture's upload block
};

// An intermediate picture of one size: the first pass's alpha and YCbCr.
// Its framebuffer is made in the context that draws, for each render:
// framebuffer objects are not shared between contexts.
struct roChromaKeyTarget {
	int32_t width = 0;
	int32_t height = 0;
	GLuint texture = 0;
	int64_t lastUse = 0;  // microseconds of the renderer's clock
};

// 'GLck': the chroma key on the graphics card, with the software key's
// configuration, tables, skip test and frame requests. Pass 1 turns the
// source into alpha and YCbCr in an intermediate target through the key
// table texture; pass 2 turns that into premultiplied ARGB in the output,
// which must be a render target.
//
// Objects are made in a private context of the display's share group,
// made by the buffer group poll (SetBufferGroup) or at the first Render;
// drawing runs in the context the output's render target makes current.
class roOGLChromaKeyRenderer : public roChromaKeyRenderer {
public:
	static constexpr uint32_t kType = 'GLck';
	static constexpr int32_t kQuickRender = 0x100;
	static constexpr int64_t kTargetIdleMicros = 2000000;

	enum class PassOne { kRGB, kYUV411, kYUV422 };

	roOGLChromaKeyRenderer();

	roRenderer* Acquire() override;
	// 0; -29 without configuration id or context; -1 for anything but one
	// input and one output, an input without a texture or an output that
	// is not a render target; the program file's or the YUV upload's
	// error, and the build error of a program that does not compile or
	// link (nothing is drawn then; the next render tries again).
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	// Makes the private context when the group is an OpenGL one; 0 always.
	int32_t SetBufferGroup(roBufferGroup* group) override;
	uint32_t GetFlags() override { return 2; }
	std::unique_ptr<roChromaKeySourceState> NewSourceState() override;

	// The program file ("tamb.dat" of the resources unless set) and the
	// clock the targets' idle time is read on.
	void SetProgramPath(const char* path);
	void SetClock(roMicroClock clock) { fClock = clock; }
	int32_t TargetCount() const;

	// The first pass's program and texture filter for an input: a YUV
	// input keyed as 4:1:1 is filtered, pairs of 4:2:2 are sampled as
	// they are; RGB is filtered.
	static PassOne ChoosePassOne(bool yuv, uint32_t encoding, GLint* outFilter);
	// The second pass's clips, each clamped to 0..255, over 255.
	static void Cutoffs(const roChromaKeyParams& params, float* outWhite, float* outBlack);

protected:
	~roOGLChromaKeyRenderer() override;

private:
	int32_t render_locked(const roFrameRef& input, const roFrameRef& output, roRenderContext* context);
	int32_t make_context();
	// In the private context: the programs, the key texture (uploaded when
	// new) and the target of the input's size.
	int32_t prepare(roOGLChromaKeySourceState* state, bool tableIsNew, int32_t width, int32_t height,
		roChromaKeyTarget** outTarget);
	int32_t get_target(int32_t width, int32_t height, int64_t now, roChromaKeyTarget** outTarget);
	int32_t upload_key_table(roOGLChromaKeySourceState* state, bool create);
	// Both passes in the context the output's render target makes current.
	int32_t draw(const roFrameRef& input, const roFrameRef& output, const roChromaKeyParams& params,
		const roChromaKeyTarget& target, GLuint keyTexture);
	void draw_passes(GLuint source, bool yuv, const roChromaKeyParams& params,
		const roChromaKeyTarget& target, GLuint keyTexture, GLuint outputFramebuffer,
		int32_t outputWidth, int32_t outputHeight);

	std::unique_ptr<zGLContext> fContext;  // under fLock
	roChromaKeyPrograms fPrograms;
	std::vector<roChromaKeyTarget> fTargets;
	std::string fProgramPath;
	roMicroClock fClock;
};
