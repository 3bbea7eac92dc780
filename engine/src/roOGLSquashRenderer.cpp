/*
 * Draws a transition in which the first picture is squeezed towards the left edge while the second
 * widens from the right. Render splits the unit square at 1 minus the progress and fits each whole
 * texture into its own part, under a projection that maps that square to the viewport. The mold
 * describes the transition and creates a renderer for a source whose name and type match.
 */
#include "roOGLSquashRenderer.h"

#include <cstring>
#include <epoxy/gl.h>

#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"

namespace {

GLuint finished_texture(roMediaFrame* frame)
{
	roXIOGLTexture* texture = nullptr;
	if (frame == nullptr || frame->QueryInterface(kroXIOGLTexture, (void**)&texture) != 0 || texture == nullptr)
		return 0;
	xRef<roXIOGLTexture> hold(texture);
	// A render target is finished and fenced; a source frame gives its texture.
	return texture->GetTexture();
}

// One quad of the unit square's columns left to right, the texture's rows
// top row first.
void draw_columns(GLuint texture, float w, float h, float left, float right)
{
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glBegin(GL_QUADS);
	glTexCoord2f(0, h);
	glVertex2f(left, 1);
	glTexCoord2f(0, 0);
	glVertex2f(left, 0);
	glTexCoord2f(w, 0);
	glVertex2f(right, 0);
	glTexCoord2f(w, h);
	glVertex2f(right, 1);
	glEnd();
}

}  // namespace

roRenderer* roOGLSquashRenderer::Acquire()
{
	AddRef();
	return this;
}

int32_t roOGLSquashRenderer::GetFormat(zRecord* format, int32_t)
{
	return format != nullptr ? GetGPUEffectFormat(format) : 0;
}

int32_t roOGLSquashRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef*, int32_t,
	roRenderContext* context)
{
	if (inputs == nullptr || inputCount < 2)
		return -1;
	const GLuint a = finished_texture(inputs[0].frame);
	const GLuint b = finished_texture(inputs[1].frame);
	int32_t width = 0, height = 0;
	inputs[0].GetFormat(&width, &height, nullptr);
	// Blending is switched on only when the context's flags ask for it, and is switched off again
	// below only in that case.
	const bool blend = context != nullptr && (context->drawnBelow & roRenderContext::kDrawnBelowBlend) != 0;
	const float t = context != nullptr ? context->progress : 0;
	// The split runs from right to left. At progress 0.25, s is 0.75: the first picture fills
	// columns 0 to 0.75 and the second 0.75 to 1. At 0 the second has no width, at 1 the first has
	// none.
	const float s = 1 - t;
	if (blend)
		glEnable(GL_BLEND);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	// The matrix is built from identity once, read back and then reloaded on later renders, so it
	// does not depend on the projection the caller had.
	if (!fProjectionCached) {
		glLoadIdentity();
		glOrtho(0, 1, 0, 1, -1, 1);
		glGetFloatv(GL_PROJECTION_MATRIX, fProjection);
		fProjectionCached = true;
	} else {
		glLoadMatrixf(fProjection);
	}
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glEnable(GL_TEXTURE_RECTANGLE);
	glColor4f(1, 1, 1, 1);
	draw_columns(a, float(width), float(height), 0, s);
	draw_columns(b, float(width), float(height), s, 1);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	if (blend)
		glDisable(GL_BLEND);
	return 0;
}

int32_t roOGLSquashMold::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIFactoryMold))
		return GetInterface(static_cast<roXIFactoryMold*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

int32_t roOGLSquashMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*,
	zRecord*, bool* outHandled, zRecord*)
{
	if (source == nullptr)
		return -1;
	const char* name = source->AsCString("name", nullptr);
	const char* type = source->AsCString("type", nullptr);
	if (name == nullptr || type == nullptr || std::strcmp(name, "Squash") != 0 || std::strcmp(type, "transition") != 0)
		return -1;
	// Without a list the source is still claimed, but no renderer is made that nobody would own.
	if (renderers != nullptr)
		renderers->Append(new roOGLSquashRenderer);
	if (outHandled != nullptr)
		*outHandled = true;
	return 0;
}

int32_t roOGLSquashMold::Describe(zRecord* record)
{
	// Only one record is described while fDescribed counts up from zero; further calls fail and
	// end the listing.
	if (record == nullptr || fDescribed > 0)
		return -1;
	fDescribed++;
	record->SetCString("name", "Squash");
	record->SetCString("type", "transition");
	record->SetCString("url", "roOGLSquashFactoryMaker");
	record->SetCString("runi", "roOGLSquashFactoryMaker");
	return 0;
}
