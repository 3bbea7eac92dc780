/*
 * Draws a two-pass blur transition between two pictures with GLSL programs read from a file.
 * Render fetches both input textures, then under the lock loads the programs if needed, sizes the
 * intermediate texture and draws. Pass 1 samples A into that texture; pass 2 samples it together
 * with B into the framebuffer the caller had bound. Programs and texture are kept from one render
 * to the next until release_locked frees them. The mold at the end describes the transition and
 * creates its renderer.
 */
#include "roOGLSLRenderer.h"

#include <cstring>

#include "moMediaKeys.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roMediaFrame.h"
#include "roMold.h"
#include "roMoldMakers.h"
#include "roOGLInterfaces.h"
#include "roResources.h"
#include "roUndoableSetter.h"
#include "xRef.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zGLScope.h"
#include "zGUIAccessor.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Nine (x, y) pairs for a 3 by 3 neighbourhood: (-1, -1) comes first, the centre (0, 0) is fifth
// and (1, 1) is last. The count of 9 passed with it means pairs, not floats.
constexpr float kOffsets[18] = { -1, -1, -1, 0, -1, 1, 0, -1, 0, 0, 0, 1, 1, -1, 1, 0, 1, 1 };

// Texture coordinates in pixels of A over the whole viewport.
void draw_program_quad(float width, float height)
{
	// Rectangle textures are addressed in pixels, so a picture 640 wide runs from 0 to 640 instead
	// of 0 to 1. The corners at -1 and 1 fill the viewport under identity matrices.
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(-1.0f, -1.0f);
	glTexCoord2f(width, 0.0f);
	glVertex2f(1.0f, -1.0f);
	glTexCoord2f(width, height);
	glVertex2f(1.0f, 1.0f);
	glTexCoord2f(0.0f, height);
	glVertex2f(-1.0f, 1.0f);
	glEnd();
}

// A render target finished and fenced for this context, or a picture the
// processor wrote, uploaded.
GLuint input_texture(const roFrameRef& input)
{
	// Zero stands for "no texture", and Render turns it into a failure before it touches any GL
	// state of its own.
	void* iface = nullptr;
	if (input.frame == nullptr || input.frame->QueryInterface(kroXIOGLTexture, &iface) != 0)
		return 0;
	xRef<roXIOGLTexture> texture(static_cast<roXIOGLTexture*>(iface));
	return texture->GetTexture();
}

}  // namespace

roOGLSLRenderer::roOGLSLRenderer() : fProgramPath(roResources::Path("blur.glsl"))
{
}

roOGLSLRenderer::~roOGLSLRenderer()
{
	release_locked();
}

int32_t roOGLSLRenderer::QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXICoreImageAccess))
		return GetInterface(&fAccessPart, out);
	return roRenderer::QueryInterface(name, out);
}

roRenderer* roOGLSLRenderer::Acquire()
{
	// The same object is handed out with one more reference, so its users share the programs and
	// the intermediate texture. That is why Render works under fLock.
	AddRef();
	return this;
}

int32_t roOGLSLRenderer::GetFormat(zRecord* format, int32_t)
{
	return GetGPUEffectFormat(format);
}

void roOGLSLRenderer::SetProgramPath(const char* path)
{
	// A new path takes effect at the next load; programs already loaded stay in use until they are
	// released. A null path is stored as an empty one.
	zCriticalLocker lock(fLock);
	fProgramPath = path != nullptr ? path : "";
}

bool roOGLSLRenderer::HasPrograms() const
{
	zCriticalLocker lock(fLock);
	return fFirst != nullptr;
}

float roOGLSLRenderer::BlurScale(const zRecord* transitionEvent)
{
	zRecord* data = transitionEvent != nullptr ? roFindTaggedChild(transitionEvent, "transition_data")
											   : nullptr;
	// The default stands when there is no event, no "transition_data" child or no parameter in it.
	// Otherwise the first parameter is read.
	float scale = kDefaultBlurScale;
	if (data != nullptr && data->ChildCount() > 0) {
		zString name;
		roFilterAccessor(data).GetFloatParameter(0, &name, &scale);
	}
	return scale;
}

int32_t roOGLSLRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef*, int32_t,
	roRenderContext* context)
{
	// The output array is not used: the result goes to the framebuffer bound by the caller. The
	// first input's size serves both passes.
	if (inputCount < 2 || inputs == nullptr)
		return zerr_failed;
	const GLuint a = input_texture(inputs[0]);
	const GLuint b = input_texture(inputs[1]);
	int32_t width = 0;
	int32_t height = 0;
	if (a == 0 || b == 0 || !inputs[0].GetFormat(&width, &height, nullptr))
		return zerr_failed;
	zCriticalLocker lock(fLock);
	if (int32_t err = load_programs(); err != 0)
		return err;
	if (int32_t err = size_target(width, height); err != 0)
		return err;
	const float t = context != nullptr ? context->progress : 0.0f;
	draw(a, b, width, height, BlurScale(context != nullptr ? context->ownerRecord : nullptr), t);
	return 0;
}

// The file is read again after a failure, so a render after the cause is
// mended draws.
int32_t roOGLSLRenderer::load_programs()
{
	// fFirst answers for both programs, because the two members are set together once both have
	// loaded. A failure on the way leaves neither set.
	if (fFirst != nullptr)
		return 0;
	zRecord file;
	if (int32_t err = roGLSLProgram::ReadFile(fProgramPath.c_str(), &file); err != 0)
		return err;
	auto first = std::make_unique<roGLSLProgram>();
	auto second = std::make_unique<roGLSLProgram>();
	if (int32_t err = first->Load(file, "vertex", "blur9"); err != 0)
		return err;
	if (int32_t err = second->Load(file, "vertex", "blur9_2nd"); err != 0)
		return err;
	// Uniform values stay with a program object, so the constant offsets are sent once here and
	// not in each draw.
	first->SetUniform2fv("offsets", 9, kOffsets);
	second->SetUniform2fv("offsets", 9, kOffsets);
	glUseProgram(0);
	fFirst = std::move(first);
	fSecond = std::move(second);
	return 0;
}

int32_t roOGLSLRenderer::size_target(int32_t width, int32_t height)
{
	// The texture is kept while the size stays the same. A change from 1920 by 1080 to 1280 by 720
	// keeps the name and gives it new storage.
	if (fTarget != 0 && fTargetWidth == width && fTargetHeight == height)
		return 0;
	if (fTarget == 0)
		glGenTextures(1, &fTarget);
	if (fTarget == 0)
		return zerr_gl_out_of_memory;
	glBindTexture(GL_TEXTURE_RECTANGLE, fTarget);
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
		GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	fTargetWidth = width;
	fTargetHeight = height;
	return 0;
}

// The intermediate framebuffer is made in the drawing context for each
// render: framebuffer objects are not shared between contexts. Pass 2
// goes back to the framebuffer bound when Render began.
void roOGLSLRenderer::draw(GLuint a, GLuint b, int32_t width, int32_t height, float blurScale, float t)
{
	// Pass 1 changes both the framebuffer binding and the viewport, so both are read first and put
	// back before pass 2.
	GLint saved = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	GLuint framebuffer = 0;
	glGenFramebuffers(1, &framebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, fTarget, 0);
	const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glDisable(GL_BLEND);
	if (complete) {
		glViewport(0, 0, width, height);
		fFirst->BindTexture("samplerA", a, 0, GL_LINEAR);
		fFirst->SetUniform1f("maxBlurScale", blurScale);
		fFirst->SetUniform1f("t", t);
		draw_program_quad(float(width), float(height));
	}
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved));
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	fSecond->BindTexture("samplerB", fTarget, 1, GL_LINEAR);
	fSecond->BindTexture("samplerA", b, 0, GL_LINEAR);
	fSecond->SetUniform1f("maxBlurScale", blurScale);
	fSecond->SetUniform1f("t", t);
	draw_program_quad(float(width), float(height));
	// The program and both texture units are unbound and unit 0 is left active, so that later
	// fixed-function drawing does not pick up this transition's state.
	glUseProgram(0);
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glDeleteFramebuffers(1, &framebuffer);
}

void roOGLSLRenderer::ReleaseTargetResources(void*)
{
	zCriticalLocker lock(fLock);
	release_locked();
}

// Shared names may be freed in any context of the display; without one
// current, a context of its own is made for the span.
void roOGLSLRenderer::release_locked()
{
	// A renderer that holds nothing returns here and does not make a context just to free nothing.
	if (fFirst == nullptr && fSecond == nullptr && fTarget == 0)
		return;
	zGLAnyCurrentScope scope;
	if (scope.Result() != 0)
		return;
	fFirst.reset();
	fSecond.reset();
	if (fTarget != 0)
		glDeleteTextures(1, &fTarget);
	// With the name and size at zero, a later render generates a new texture and loads the
	// programs again.
	fTarget = 0;
	fTargetWidth = fTargetHeight = 0;
}

int32_t roOGLSLRenderer::FilterName(int32_t index, zString& name)
{
	if (index != 0)
		return zerr_failed;
	name = "OGSL";
	return 0;
}

int32_t roOGLSLRenderer::FilterDisplayName(int32_t index, zString& name)
{
	return FilterName(index, name);
}

int32_t roOGLSLRenderer::FilterParameters(int32_t index, zRecord& record)
{
	if (index != 0)
		return zerr_failed;
	// The slider and BlurScale share one default, so an untouched control shows the value that is
	// drawn.
	return zGUIAccessor(&record).SetSlider("maxBlurScale", "Blur Scale", 0.0f, 60.0f, kDefaultBlurScale);
}

namespace {

// "Blur Fade" among the transitions.
class ro_blur_fade_mold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override
	{
		// One record is given for each BeginDescribe; the next call fails, which tells the caller
		// that the list has ended.
		if (record == nullptr || fDescribed > 0)
			return zerr_failed;
		fDescribed++;
		record->SetCString("name", "Blur Fade");
		record->SetCString("type", "transition");
		record->SetCString("url", "roOGLSLFactoryMaker");
		record->SetCString(kRoFieldUniqueID, "roOGLSLFactoryMaker");
		return 0;
	}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*,
		zRecord*, bool* outHandled, zRecord*) override
	{
		if (source == nullptr || outHandled == nullptr || renderers == nullptr
			|| std::strcmp(source->AsCString("type", ""), "transition") != 0
			|| std::strcmp(source->AsCString("name", ""), "Blur Fade") != 0)
			return zerr_failed;
		auto* renderer = new roOGLSLRenderer;
		// On success the list holds the reference made by new. A null result means it was not
		// taken, so it is released here.
		if (renderers->Append(renderer) == nullptr) {
			renderer->Release();
			return zerr_failed;
		}
		*outHandled = true;
		return 0;
	}

private:
	int32_t fDescribed = 0;
};

}  // namespace

roXIFactoryMold* roOGLSLFactoryMaker::New()
{
	return new ro_blur_fade_mold;
}
