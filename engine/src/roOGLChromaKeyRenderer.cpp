/*
 * Keys one input frame on the GPU in two shader passes. Render holds fLock, loads the settings and
 * per-source state for the input's configuration, and rebuilds the key table when the settings
 * have moved on. prepare then runs on the renderer's own context and makes the programs, the key
 * table texture and an intermediate target of the input's size. draw runs on the output frame's
 * context and samples them, so both contexts must share objects. The frames are remembered only
 * after a successful draw, which lets an unchanged render return early.
 */
#include "roOGLChromaKeyRenderer.h"

#include <algorithm>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roErrors.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "roResources.h"
#include "xRef.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zGLScope.h"
#include "zRecord.h"
#include "zTime.h"

namespace {

constexpr int32_t kKeySize = 256;
constexpr uint32_t k2vuy = '2vuy';

// Leaves the texture bound and the unpack state changed for the upload that follows. The row
// length counts pixels, and 0 means that rows are as long as the uploaded width. A caller that
// passes another value has to set it back to 0.
void bind_rectangle_unpack(GLuint texture, int32_t rowLength)
{
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

// Texture coordinates in input pixels; the input's first row is texel row
// 0, drawn at the bottom like every frame of the engine.
void draw_key_quad(float width, float height)
{
	// Rectangle textures take pixel coordinates, so the far corner is (width, height) and not (1,
	// 1). The vertices fill the viewport only under identity matrices, which draw_passes loads
	// first.
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(-1.0f, -1.0f);
	glTexCoord2f(0.0f, height);
	glVertex2f(-1.0f, 1.0f);
	glTexCoord2f(width, height);
	glVertex2f(1.0f, 1.0f);
	glTexCoord2f(width, 0.0f);
	glVertex2f(1.0f, -1.0f);
	glEnd();
}

}  // namespace

roOGLChromaKeyRenderer::roOGLChromaKeyRenderer()
	: fProgramPath(roResources::Path("tamb.dat")), fClock(&zTime::MicroNow)
{
}

roOGLChromaKeyRenderer::~roOGLChromaKeyRenderer()
{
	// prepare creates the GL objects with this context current, so without a context there is
	// nothing to delete.
	if (fContext == nullptr)
		return;
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return;
	for (const auto& state : fStates) {
		auto* own = static_cast<roOGLChromaKeySourceState*>(state.get());
		if (own->keyTexture != 0)
			glDeleteTextures(1, &own->keyTexture);
	}
	// Assigning an empty set drops the programs while the context is still current. The member's
	// own destructor would run only after the scope has ended.
	fPrograms = roChromaKeyPrograms();
	for (const roChromaKeyTarget& target : fTargets)
		glDeleteTextures(1, &target.texture);
	fTargets.clear();
	glFinish();
}

roRenderer* roOGLChromaKeyRenderer::Acquire()
{
	// Hands out this same object with one more reference, so all holders share its settings,
	// programs and targets. The caller owes a Release.
	AddRef();
	return this;
}

int32_t roOGLChromaKeyRenderer::GetFormat(zRecord* format, int32_t)
{
	return GetGPUEffectFormat(format);
}

std::unique_ptr<roChromaKeySourceState> roOGLChromaKeyRenderer::NewSourceState()
{
	return std::make_unique<roOGLChromaKeySourceState>();
}

void roOGLChromaKeyRenderer::SetProgramPath(const char* path)
{
	// prepare reads the path only while no programs are loaded, so a path set after the first
	// successful load changes nothing. Null is stored as an empty path.
	zCriticalLocker lock(fLock);
	fProgramPath = path != nullptr ? path : "";
}

int32_t roOGLChromaKeyRenderer::TargetCount() const
{
	zCriticalLocker lock(fLock);
	return int32_t(fTargets.size());
}

int32_t roOGLChromaKeyRenderer::SetBufferGroup(roBufferGroup* group)
{
	if (group == nullptr)
		return 0;
	void* resources = nullptr;
	// The query only tests whether the group is an OpenGL one, and the reference it returns is
	// given back at once. Any other group is accepted without making a context.
	if (group->QueryInterface(kroXIOGLGroupResources, &resources) != 0 || resources == nullptr)
		return 0;
	static_cast<roXIOGLGroupResources*>(resources)->Release();
	zCriticalLocker lock(fLock);
	// The result can be dropped here because render_locked calls make_context again and reports
	// the failure then.
	make_context();
	return 0;
}

int32_t roOGLChromaKeyRenderer::make_context()
{
	// Called with fLock held. The context is made once and kept until the renderer goes.
	if (fContext != nullptr)
		return 0;
	zGLContext* context = nullptr;
	if (zGLContext::Create(&context) != 0)
		return roerr_key_no_configuration;
	fContext.reset(context);
	return 0;
}

roOGLChromaKeyRenderer::PassOne roOGLChromaKeyRenderer::ChoosePassOne(bool yuv, uint32_t encoding,
	GLint* outFilter)
{
	// The filter chosen here serves the source, the key table and the intermediate target alike.
	// Encoding '4:11' on a YUV frame gives kYUV411 with linear filtering, any other code on a YUV
	// frame gives kYUV422 with nearest, and a frame that is not YUV gives kRGB whatever its
	// encoding says.
	if (yuv && encoding == '4:11') {
		*outFilter = GL_LINEAR;
		return PassOne::kYUV411;
	}
	// Every other YUV code reads two pixels per word, as the processor
	// key does.
	if (yuv) {
		*outFilter = GL_NEAREST;
		return PassOne::kYUV422;
	}
	*outFilter = GL_LINEAR;
	return PassOne::kRGB;
}

// Maps the 0 to 255 settings to the 0 to 1 range of the shader. A blackClip of 51 gives 0.2, and a
// lumaClipHigh of 300 is clamped to 255 and gives 1.0.
void roOGLChromaKeyRenderer::Cutoffs(const roChromaKeyParams& params, float* outWhite, float* outBlack)
{
	*outWhite = float(std::clamp(params.lumaClipHigh, 0, 255)) / 255.0f;
	*outBlack = float(std::clamp(params.blackClip, 0, 255)) / 255.0f;
}

int32_t roOGLChromaKeyRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (inputCount != 1 || outputCount != 1 || inputs == nullptr || outputs == nullptr)
		return zerr_failed;
	// Held for the whole render: the programs, the target list and the source states are shared by
	// all callers, and the target pointer used by draw points into fTargets.
	zCriticalLocker lock(fLock);
	return render_locked(inputs[0], outputs[0], context);
}

int32_t roOGLChromaKeyRenderer::render_locked(const roFrameRef& input, const roFrameRef& output,
	roRenderContext* context)
{
	if (make_context() != 0)
		return roerr_key_no_configuration;
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	const int32_t id = GetConfigID(input);
	const bool quick = context != nullptr && (context->buildFlags & kQuickRender) != 0;
	const Pending pending = TakePending(id);
	LoadSettings(context, id, &params);
	// Configuration id 0 has no state and ends in the error below.
	auto* state = static_cast<roOGLChromaKeySourceState*>(id != 0 ? GetSourceState(id) : nullptr);
	if (state == nullptr)
		return roerr_key_no_configuration;
	// A table built at counter 7 is stale when the settings stand at 8, while 8 against 8 is
	// current.
	const bool changed = state->tables.builtTime < params.modificationCounter;
	// The output already holds this picture when both frames and the settings are the same. A
	// pending request for this configuration still forces the full path, since its holder has to
	// be filled from the pixels.
	if (SourceUnchanged(*state, input.frame, output.frame) && !changed && !pending.forThisConfiguration)
		return 0;

	int32_t width = 0;
	int32_t height = 0;
	uint32_t colourSpace = 0;
	if (!input.GetFormat(&width, &height, &colourSpace) || width <= 0 || height <= 0)
		return zerr_failed;
	const bool yuv = colourSpace == k2vuy;
	// Only '2vuy' counts as YUV. For all other formats the sampling is fixed before the tables are
	// built, so nothing is detected from the picture.
	if (!yuv) {
		params.detectSampling = 0;
		params.sourceSampling = 'ARGB';
	}
	bool tableIsNew = false;
	if (pending.forThisConfiguration || changed || !state->tables.built) {
		int32_t rowBytes = 0;
		const void* pixels = input.LockPixelsForRead(nullptr, nullptr, nullptr, &rowBytes);
		// A picture drawn on the card has no pixels here: the tables are
		// built without measuring it.
		const bool measured = pixels != nullptr;
		// A size of 0 by 0 stands for a picture that cannot be measured. The parameters go in by
		// address, so FillHolder and draw must read the sampling after this call, not before it.
		tableIsNew = BuildIfChanged(state, &params, quick, measured ? width : 0,
			measured ? height : 0, pixels, rowBytes);
		// Has to come before the unlock, because it is given the locked pixel pointer.
		FillHolder(pending, pixels, width, height, rowBytes, params.sourceSampling);
		input.UnlockPixelsForRead();
	}
	roChromaKeyTarget* target = nullptr;
	if (int32_t err = prepare(state, tableIsNew, width, height, &target); err != 0)
		return err;
	if (int32_t err = draw(input, output, params, *target, state->keyTexture); err != 0)
		return err;
	// Recorded only once draw has succeeded, so a failed render is not mistaken for an unchanged
	// one next time.
	RememberFrames(state, input.frame, output.frame);
	output.frame->SetTime(1);
	PostPending(pending);
	return 0;
}

// Must succeed before draw, which uses the programs, the key texture and the target without
// checking them. The caller's context is back in place when the scope ends.
int32_t roOGLChromaKeyRenderer::prepare(roOGLChromaKeySourceState* state, bool tableIsNew,
	int32_t width, int32_t height, roChromaKeyTarget** outTarget)
{
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return scope.Result();
	bool made = false;
	if (!fPrograms.IsLoaded()) {
		if (int32_t err = LoadShaderPrograms(&fPrograms, fProgramPath.c_str()); err != 0)
			return err;
		made = true;
	}
	// The missing texture is tested as well as the new table: if an earlier render built the table
	// but failed before the upload, tableIsNew is false now and the texture is still 0.
	if (state->keyTexture == 0 || tableIsNew) {
		if (int32_t err = upload_key_table(state, state->keyTexture == 0); err != 0)
			return err;
		made = true;
	}
	const size_t before = fTargets.size();
	if (int32_t err = get_target(width, height, fClock(), outTarget); err != 0)
		return err;
	// The drawing context samples what this one made: it must be complete.
	if (made || fTargets.size() > before)
		glFinish();
	return 0;
}

// Rewrites the block from the table first, then uploads it: the GL copies
// the block during the call.
int32_t roOGLChromaKeyRenderer::upload_key_table(roOGLChromaKeySourceState* state, bool create)
{
	if (state->keyTexels == nullptr) {
		// Allocated once per source and reused for later tables. The nothrow form turns a lack of
		// memory into an error code.
		state->keyTexels.reset(new (std::nothrow) uint32_t[kKeySize * kKeySize]);
		if (state->keyTexels == nullptr)
			return zerr_failed;
	}
	const uint32_t* table = state->tables.keyTable;
	uint32_t* texels = state->keyTexels.get();
	for (int32_t i = 0; i < kKeySize * kKeySize; i++) {
		const uint32_t e = table[i];
		// Keeps the top byte, moves bits 8-15 to 16-23 and bits 16-23 to 0-7, and drops the lowest
		// byte. For example 0x11223344 becomes 0x11330022, which the BGRA upload reads as alpha
		// 0x11, red 0x33, green 0 and blue 0x22.
		texels[i] = (e & 0xFF000000u) | ((e >> 8) & 0xFFu) << 16 | ((e >> 16) & 0xFFu);
	}
	if (create) {
		glGenTextures(1, &state->keyTexture);
		if (state->keyTexture == 0)
			return zerr_failed;
	}
	bind_rectangle_unpack(state->keyTexture, kKeySize);
	// The first upload allocates the storage; later ones replace the contents under the same name.
	if (create)
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, kKeySize, kKeySize, 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, texels);
	else
		glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, kKeySize, kKeySize, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, texels);
	// The row length is context state and would skew later uploads on this context if it stayed at
	// 256.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	return 0;
}

// A target of another size unused for more than two seconds goes; one of
// this size is reused, else made.
int32_t roOGLChromaKeyRenderer::get_target(int32_t width, int32_t height, int64_t now,
	roChromaKeyTarget** outTarget)
{
	roChromaKeyTarget* found = nullptr;
	for (auto it = fTargets.begin(); it != fTargets.end();) {
		// The use time is refreshed before the age test, so a target of the wanted size is never
		// dropped for having been idle.
		if (it->width == width && it->height == height) {
			it->lastUse = now;
			++it;
			continue;
		}
		if (it->lastUse + kTargetIdleMicros < now) {
			glDeleteTextures(1, &it->texture);
			it = fTargets.erase(it);
			continue;
		}
		++it;
	}
	// Searched again after the erasing loop, because erase moves the later elements and a pointer
	// taken there could be stale. The pointer handed out holds only until the next call changes
	// the vector.
	for (roChromaKeyTarget& target : fTargets) {
		if (target.width == width && target.height == height)
			found = &target;
	}
	if (found == nullptr) {
		roChromaKeyTarget target;
		target.width = width;
		target.height = height;
		target.lastUse = now;
		glGenTextures(1, &target.texture);
		if (target.texture == 0)
			return roerr_ogl_out_of_memory;
		bind_rectangle_unpack(target.texture, 0);
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		// A failed allocation shows only as a GL error. The texture is deleted before it can enter
		// fTargets, so a later render does not find it by size.
		if (glGetError() == GL_OUT_OF_MEMORY) {
			glDeleteTextures(1, &target.texture);
			return roerr_ogl_out_of_memory;
		}
		fTargets.push_back(target);
		found = &fTargets.back();
	}
	*outTarget = found;
	return 0;
}

int32_t roOGLChromaKeyRenderer::draw(const roFrameRef& input, const roFrameRef& output,
	const roChromaKeyParams& params, const roChromaKeyTarget& target, GLuint keyTexture)
{
	void* iface = nullptr;
	if (output.frame == nullptr || output.frame->QueryInterface(ksoXIRenderTarget, &iface) != 0)
		return zerr_failed;
	xRef<soXIRenderTarget> renderTarget(static_cast<soXIRenderTarget*>(iface));
	void* textureIface = nullptr;
	if (input.frame == nullptr
		|| input.frame->QueryInterface(kroXIOGLTextureExtensions, &textureIface) != 0)
		return zerr_failed;
	xRef<roXIOGLTextureExtensions> texture(static_cast<roXIOGLTextureExtensions*>(textureIface));
	// After this succeeds there is no early return: errors are collected in result so that
	// EndRendering always runs.
	if (int32_t err = renderTarget->BeginRendering(1); err != 0)
		return err;
	// The source is taken in the drawing context, so its upload or its
	// finishing fence belongs to the context that samples it.
	const bool yuv = input.format->AsUInt32(kMoColourSpace, 0) == k2vuy;
	GLuint source = 0;
	int32_t result = yuv ? texture->UploadYUVAsBGRA(&source) : 0;
	if (!yuv)
		source = texture->GetTexture();
	if (result == 0 && source == 0)
		result = zerr_failed;
	if (result == 0) {
		// The binding left by BeginRendering is the output's framebuffer. Pass 2 needs its name to
		// get back to it.
		GLint saved = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
		GLuint framebuffer = 0;
		// Framebuffer objects are not shared between contexts, so one is made here for each draw,
		// while the target texture comes from the renderer's context.
		glGenFramebuffers(1, &framebuffer);
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE,
			target.texture, 0);
		if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
			result = zerr_failed;
		else
			draw_passes(source, yuv, params, target, keyTexture, GLuint(saved),
				output.format->AsInt32(kMoWidth, 0), output.format->AsInt32(kMoHeight, 0));
		// Also needed when the framebuffer was incomplete and draw_passes never ran.
		glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved));
		glDeleteFramebuffers(1, &framebuffer);
	}
	renderTarget->EndRendering();
	return result;
}

// Pass 1 into the bound intermediate framebuffer, pass 2 into the output's.
void roOGLChromaKeyRenderer::draw_passes(GLuint source, bool yuv, const roChromaKeyParams& params,
	const roChromaKeyTarget& target, GLuint keyTexture, GLuint outputFramebuffer,
	int32_t outputWidth, int32_t outputHeight)
{
	// Both quads must replace what is there. The saved matrices are the caller's and are popped at
	// the end.
	glDisable(GL_BLEND);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	const float width = float(target.width);
	const float height = float(target.height);
	GLint filter = GL_LINEAR;
	const PassOne pass = ChoosePassOne(yuv, params.sourceSampling, &filter);
	roGLSLProgram* first = pass == PassOne::kYUV411 ? fPrograms.yuv411ToAYUV.get()
		: pass == PassOne::kYUV422                  ? fPrograms.yuv422ToAYUV.get()
													: fPrograms.rgbToAYUV.get();
	glViewport(0, 0, target.width, target.height);
	first->BindTexture("tex", source, 0, filter);
	first->BindTexture("lut", keyTexture, 1, filter);
	draw_key_quad(width, height);

	// Switched before the target is sampled: reading a texture that is attached to the bound
	// framebuffer is undefined.
	glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
	glViewport(0, 0, outputWidth, outputHeight);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	float white = 1.0f;
	float black = 0.0f;
	Cutoffs(params, &white, &black);
	roGLSLProgram* second = fPrograms.ayuvToARGB.get();
	second->BindTexture("tex", target.texture, 0, filter);
	second->SetUniform1f("norm_white_cutoff", white);
	second->SetUniform1f("norm_black_cutoff", black);
	second->SetUniform1f("edge_cleanup", 3.0f);
	// The coordinates span the target while the viewport spans the output, so a 720x480 target
	// drawn into a 360x240 output is scaled to half.
	draw_key_quad(width, height);

	glUseProgram(0);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	// The matrix mode is still projection here, so that stack is popped first.
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}
