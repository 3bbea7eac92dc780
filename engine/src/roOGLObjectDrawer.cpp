/*
 * Draws scene objects, sending those that belong to a filter group through the group's work frame.
 * DrawObject finds the group for a layer and draws its objects into that frame. When the group
 * changes or the last object is done, flush_group runs the group's renderer and draws the result
 * over the scene. SetGroups has to come before the objects and ClearGroups after them, because
 * fCurrent and fDrawingIntoWork carry over from one call to the next.
 */
#include "moMediaKeys.h"
#include "roMediaBuffer.h"
#include "roOGL3DSceneRenderer.h"
#include "roOGLInterfaces.h"
#include "roRenderOp.h"
#include "soSceneObject.h"
#include "xRef.h"

namespace {

// Index in a group's outputRefs. Index 0 is the frame that the renderer fills.
constexpr int32_t kWorkFrame = 1;

// The frame as a full-frame quad of the scene (7.2 x 4.8 units), its
// premultiplied picture blended over what is drawn at opacity 1.
void draw_frame_quad(roMediaFrame* frame)
{
	roXIOGLTexture* texture = nullptr;
	if (frame == nullptr || frame->QueryInterface(kroXIOGLTexture, (void**)&texture) != 0 || texture == nullptr)
		return;
	xRef<roXIOGLTexture> hold(texture);
	const float w = float(frame->AsInt32(kMoWidth, 0));
	const float h = float(frame->AsInt32(kMoHeight, 0));
	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture->FinishAndGetTexture());
	glEnable(GL_BLEND);
	glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(1, 1, 1, 1);
	glBegin(GL_QUADS);
	// Row 0 of the picture is at the bottom, so h goes with the upper edge.
	glTexCoord2f(0, h);
	glVertex2f(-3.6f, 2.4f);
	glTexCoord2f(0, 0);
	glVertex2f(-3.6f, -2.4f);
	glTexCoord2f(w, 0);
	glVertex2f(3.6f, -2.4f);
	glTexCoord2f(w, h);
	glVertex2f(3.6f, 2.4f);
	glEnd();
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_RECTANGLE);
}

}  // namespace

void roOGLObjectDrawer::SetGroups(roBufferGroup* group, roMediaBuffer* output, roRenderOp** groups, int32_t count)
{
	// Bare pointers are kept without a reference, so the groups and their frames must live until
	// ClearGroups.
	fBufferGroup = group;
	fOutput = output;
	fGroups = groups;
	fGroupCount = groups != nullptr ? count : 0;
}

void roOGLObjectDrawer::ClearGroups()
{
	fBufferGroup = nullptr;
	fOutput = nullptr;
	fGroups = nullptr;
	fGroupCount = 0;
	fCurrent = nullptr;
	fDrawingIntoWork = false;
}

// The first group whose first input is of this layer and one of whose
// inputs shows this layer record.
roRenderOp* roOGLObjectDrawer::find_group(zRecord* layer, int32_t layerKey) const
{
	for (int32_t g = 0; g < fGroupCount; g++) {
		roRenderOp* group = fGroups[g];
		if (group == nullptr || group->inputCount == 0 || ro3DSceneRenderer::LayerKey(group->inputRefs[0]) != layerKey)
			continue;
		for (int32_t i = 0; i < group->inputCount; i++) {
			if (group->inputRefs[i].eventRecord == layer)
				return group;
		}
	}
	return nullptr;
}

// The current group's work frame through its renderer into its output
// frame, and that drawn back over the scene.
void roOGLObjectDrawer::flush_group(const float* matrix)
{
	// Nothing to do when no object of the group reached its work frame.
	if (!fDrawingIntoWork || fCurrent == nullptr)
		return;
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixf(matrix);
	if (fCurrent->outputCount == 2 && fCurrent->renderer != nullptr) {
		fCurrent->context.outputTarget = fOutput;
		// The work frame was an output of the group until now and becomes the single input of its
		// renderer.
		roFrameRef work = fCurrent->outputRefs[kWorkFrame];
		fCurrent->renderer->Render(&work, 1, &fCurrent->outputRefs[0], 1, &fCurrent->context);
	}
	draw_frame_quad(fCurrent->outputRefs[0].frame);
}

void roOGLObjectDrawer::DrawObject(soSceneObject* object, const soDrawInfo& info, bool isLast, zRecord* layer,
	int32_t layerKey, const float* matrix, const float* baseMatrix)
{
	const float* flushMatrix = matrix != nullptr ? matrix : baseMatrix;
	if (fGroupCount == 0) {
		soApplyTransform(*info.transform);
		object->Draw(info);
		return;
	}
	xRef<soXIRenderTarget> target;
	if (roRenderOp* group = find_group(layer, layerKey)) {
		// The earlier group is flushed before this object is drawn, so its picture lies beneath.
		if (group != fCurrent) {
			flush_group(flushMatrix);
			fDrawingIntoWork = false;
		}
		fCurrent = group;
		roMediaFrame* work = group->outputCount == 2 ? group->outputRefs[kWorkFrame].frame : nullptr;
		soXIRenderTarget* made = nullptr;
		if (work != nullptr && work->QueryInterface(ksoXIRenderTarget, (void**)&made) == 0 && made != nullptr) {
			target.Reset(made);
			if (target->BeginRendering(2) == 0) {
				// Objects enter the work frame under baseMatrix. The layer's own matrix, when
				// there is one, is applied once to the whole group in flush_group.
				glMatrixMode(GL_MODELVIEW);
				glLoadMatrixf(baseMatrix);
				fDrawingIntoWork = true;
			} else {
				// Dropped so that EndRendering is not called below. The object is then drawn
				// straight into the scene.
				target.Reset();
			}
		}
	}
	soApplyTransform(*info.transform);
	object->Draw(info);
	// Ends before any flush, which samples this work frame.
	if (target)
		target->EndRendering();
	if (isLast) {
		flush_group(flushMatrix);
		fCurrent = nullptr;
		fDrawingIntoWork = false;
	}
}
