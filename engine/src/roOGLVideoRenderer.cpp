/*
 * Borrows a GL texture interface from the input frames, draws with them and gives them back.
 * Render checks the inputs, collects the interfaces, calls DrawTextures and releases what it
 * collected whether or not drawing took place. The copy renderer's DrawTextures paints the first
 * input into the framebuffer that is currently bound and ignores the target it is handed. The
 * calling thread needs a current GL context.
 */
#include "roOGLVideoRenderer.h"

#include <epoxy/gl.h>

#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "zErrors.h"

int32_t roOGLVideoRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (inputCount < 0 || inputCount > kMaxInputs || (inputCount > 0 && inputs == nullptr))
		return zerr_failed;
	// Starts out all null, so after a failure part way the loop at the end releases just the
	// interfaces that were obtained.
	roXIOGLTexture* textures[kMaxInputs] = {};
	int32_t result = 0;
	for (int32_t i = 0; i < inputCount && result == 0; i++) {
		roMediaFrame* frame = inputs[i].frame;
		if (frame == nullptr || frame->QueryInterface(kroXIOGLTexture, (void**)&textures[i]) != 0)
			result = zerr_failed;
	}
	if (result == 0) {
		roMediaFrame* target = outputCount > 0 && outputs != nullptr ? outputs[0].frame : nullptr;
		result = DrawTextures(textures, inputs, inputCount, target,
			context != nullptr ? context->outputTarget : nullptr);
	}
	for (roXIOGLTexture* texture : textures) {
		if (texture != nullptr)
			texture->Release();
	}
	return result;
}

int32_t roOGLVideoRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return zerr_bad_argument;
	format->SetUInt32(kMoType, kMoTypeVideo);
	return 0;
}

bool roOGLVideoRenderer::IsProgramTarget()
{
	return true;
}

// The texture is taken through GetTexture, which finishes a render target
// and gives a processor-written frame its uploaded picture.
int32_t roOGLCopyRenderer::DrawTextures(roXIOGLTexture** textures, roFrameRef* inputs, int32_t count,
	roMediaFrame*, roMediaBuffer*)
{
	if (count < 1)
		return 0;
	const float width = float(inputs[0].frame->AsInt32(kMoWidth, 0));
	const float height = float(inputs[0].frame->AsInt32(kMoHeight, 0));
	const GLuint texture = textures[0]->GetTexture();

	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glColor4f(1, 1, 1, 1);
	glEnable(GL_BLEND);
	// Premultiplied alpha: the source colour is added as it is, and the picture behind is dimmed
	// by the source's alpha.
	glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	// Rectangle textures are addressed in texels, not 0 to 1, so one width and height serve as
	// both vertex and texture coordinates.
	glOrtho(0, width, 0, height, -1, 1);
	glBegin(GL_QUADS);
	glTexCoord2f(0, height);
	glVertex2f(0, height);
	glTexCoord2f(0, 0);
	glVertex2f(0, 0);
	glTexCoord2f(width, 0);
	glVertex2f(width, 0);
	glTexCoord2f(width, height);
	glVertex2f(width, height);
	glEnd();
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_RECTANGLE);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	return 0;
}
