#pragma once
#include <cstdint>

#include "roRenderer.h"

class roBufferGroup;
class roMediaBuffer;
class roRenderOp;

// The renderer that draws a whole video program into an OpenGL output
// view: the target renderer a video render program keeps. The scene
// engine derives its renderer from this base; the render program only
// tells it which filter composites belong to a pass and when the pass is
// over. The base does nothing with either.
//
// Both calls come from the program's ticker thread, inside the pass (the
// theater read-locked): the composites and their frames are valid until
// PassFinished.
class ro3DSceneRenderer : public roRenderer {
public:
	bool IsProgramTarget() override;  // true

	// The filter composites of the pass just built, count of them; the
	// operations stay the program's.
	virtual void SetFilterComposites(roBufferGroup* group, roMediaBuffer* output,
		roRenderOp** composites, int32_t count);
	// The pass has been executed: what SetFilterComposites gave is gone.
	virtual void PassFinished();

protected:
	~ro3DSceneRenderer() override = default;
};
