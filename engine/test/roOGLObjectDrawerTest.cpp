/*
 * Checks how roOGLObjectDrawer gathers the objects of a layer that has an effect. Fake objects log
 * the framebuffer bound at each draw into one shared vector, and a fake effect counts its renders
 * and keeps the frames it was handed. The test feeds objects through DrawObject and compares both
 * logs after the group is left, after the scene ends inside the group, and when no group applies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "moMediaKeys.h"
#include "roOGL3DSceneRenderer.h"
#include "roOGLTestSupport.h"
#include "roRenderOp.h"
#include "soSceneObject.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

constexpr int32_t kOGLObjectDrawerWidth = 96, kOGLObjectDrawerHeight = 64;

// Remembers the framebuffer each of its draws went into.
class FakeObject : public soSceneObject {
public:
	explicit FakeObject(std::vector<GLint>* draws) : soSceneObject("One"), fDraws(draws) {}
	void Draw(const soDrawInfo&) override
	{
		GLint bound = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
		fDraws->push_back(bound);
	}
	int32_t SurfaceCount() const override { return 0; }
	soSurface* GetSurface(int32_t) override { return nullptr; }

private:
	// Not owned; the vector must outlive the object. Sharing one among several objects keeps their
	// draws in call order.
	std::vector<GLint>* fDraws;
};

// The layer's effect: counts its renders and checks it was given the work
// frame as its one input and the output frame as its one output.
class FakeEffect : public roRenderer {
public:
	uint32_t Type() override { return 'Reff'; }
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override
	{
		renders++;
		// Any count other than one leaves null here, so the later comparison with the expected
		// frame also fails on a wrong count.
		inputsSeen = inputCount == 1 ? inputs[0].frame : nullptr;
		outputsSeen = outputCount == 1 ? outputs[0].frame : nullptr;
		outputTarget = context != nullptr ? context->outputTarget : nullptr;
		return 0;
	}
	int renders = 0;
	roMediaFrame* inputsSeen = nullptr;
	roMediaFrame* outputsSeen = nullptr;
	roMediaBuffer* outputTarget = nullptr;
};

using roOGLObjectDrawerTest = OGLFixture;

TEST_F(roOGLObjectDrawerTest, LayeredGroupDrawsItsObjectsIntoTheWorkFrameAndItsOutputOnce)
{
	xRef<roOGLTexture> output(NewTexture(kOGLObjectDrawerWidth, kOGLObjectDrawerHeight, 'RGBA'));
	xRef<roOGLTexture> work(NewTexture(kOGLObjectDrawerWidth, kOGLObjectDrawerHeight, 'RGBA'));
	xRef<FakeEffect> effect(new FakeEffect);
	zRecord layer;
	zRecord otherLayer;
	roRenderOp group;
	ASSERT_TRUE(group.reserve_inputs(1));
	roFrameRef input;
	// This order and the record below are the key that DrawObject's layer arguments are matched
	// against.
	input.groupOrder = 5;
	input.eventRecord = &layer;
	group.add_input(1, OGLFormat(kOGLObjectDrawerWidth, kOGLObjectDrawerHeight, 'RGBA'), input, 0);
	group.outputCount = 2;
	// Slot 0 is the final output and slot 1 the work frame, which the effect later receives as its
	// input.
	group.outputRefs[0].frame = output.Get();
	group.outputRefs[1].frame = work.Get();
	group.renderer = effect.Get();
	roRenderOp* groups[] = { &group };

	// A work frame's framebuffer exists once it was drawn into.
	ASSERT_EQ(work->BeginRendering(2), 0);
	GLint workFramebuffer = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &workFramebuffer);
	work->EndRendering();
	// Read after EndRendering, this is the binding that objects outside the group are expected to
	// draw into.
	GLint ownFramebuffer = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &ownFramebuffer);

	roOGLObjectDrawer drawer;
	drawer.SetGroups(nullptr, nullptr, groups, 1);
	std::vector<GLint> draws;
	FakeObject a(&draws), b(&draws), c(&draws), outside(&draws);
	soObjectTransform transform;
	soDrawInfo info;
	info.transform = &transform;
	const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	drawer.DrawObject(&a, info, false, &layer, 5, nullptr, identity);
	drawer.DrawObject(&b, info, false, &layer, 5, nullptr, identity);
	drawer.DrawObject(&c, info, false, &layer, 5, nullptr, identity);
	EXPECT_EQ(effect->renders, 0) << "the group is flushed only when it is left or the scene ends";
	// The order is still 5 but the record differs, so this object is outside the group: the effect
	// runs first, then the object draws.
	drawer.DrawObject(&outside, info, true, &otherLayer, 5, nullptr, identity);
	EXPECT_EQ(effect->renders, 1);
	EXPECT_EQ(effect->inputsSeen, work.Get());
	EXPECT_EQ(effect->outputsSeen, output.Get());
	// The fourth entry shows that the earlier binding is back once the group has been flushed.
	EXPECT_EQ(draws, (std::vector<GLint>{ workFramebuffer, workFramebuffer, workFramebuffer, ownFramebuffer }));

	// The last object of the scene closes its group too.
	draws.clear();
	// The same group fills again after its flush, taking the render count from 1 to 2.
	drawer.DrawObject(&a, info, false, &layer, 5, nullptr, identity);
	drawer.DrawObject(&b, info, true, &layer, 5, nullptr, identity);
	EXPECT_EQ(effect->renders, 2);
	EXPECT_EQ(draws, (std::vector<GLint>{ workFramebuffer, workFramebuffer }));

	// A layer of another key is no member, and without groups every object
	// is drawn where it stands.
	draws.clear();
	// Here the record matches and only the order differs, 6 against 5.
	drawer.DrawObject(&a, info, true, &layer, 6, nullptr, identity);
	drawer.ClearGroups();
	drawer.DrawObject(&b, info, true, &layer, 5, nullptr, identity);
	EXPECT_EQ(effect->renders, 2);
	EXPECT_EQ(draws, (std::vector<GLint>{ ownFramebuffer, ownFramebuffer }));
}

}  // namespace
