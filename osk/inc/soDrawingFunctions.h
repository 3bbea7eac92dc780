#pragma once
#include <cstdint>
#include <epoxy/gl.h>

#include "xIUnknown.h"

class roMediaFrame;
class zRecord;

constexpr const char* ksoXIOGLDrawingFunctions = "soXIOGLDrawingFunctions";

// What the engine's scene drawing renderer offers the objects it draws:
// further live textures (a layer's border decoration) rendered by the
// pass's frame provider. Called on the thread that runs the pass, with its
// context current.
class soXIOGLDrawingFunctions : public xIUnknown {
public:
	// Renders source sourceId for the layer and hands out its texture: the
	// name (0 when none could be had), its pixel format (1 opaque or other,
	// 2 straight alpha, 3 premultiplied) and six rectangle coordinate pairs
	// written to coords, one every stride bytes. *reused tells whether the
	// source was already rendered in this pass. *frame is what the caller
	// gives back to ReleaseLiveTexture (it may be null).
	virtual int32_t GetLiveTexture(int32_t sourceId, zRecord* layer, GLuint* texture, int32_t* format,
		float* coords, int32_t stride, bool* reused, roMediaFrame** frame) = 0;
	virtual int32_t ReleaseLiveTexture(roMediaFrame* frame) = 0;
};
