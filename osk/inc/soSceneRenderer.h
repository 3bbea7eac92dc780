#pragma once
#include <cstdint>
#include <vector>

#include "soScene.h"
#include "soSceneTypes.h"

class soSceneObject;
class xIUnknown;
class zRecord;

// DrawScene flags.
constexpr uint32_t kSoDrawCameraSet = 8;         // the modelview already holds the camera
constexpr uint32_t kSoDrawSceneGeometryOnly = 0x10;  // layers' geometry is not merged again

// The engine's hook for drawing each object (it may send an object into a
// texture first). Called on the drawing thread with its context current.
class soObjectDrawer {
public:
	virtual ~soObjectDrawer();
	// matrix: the one DrawScene was given (or null); baseMatrix: the
	// modelview with the camera, before the object's transform.
	virtual void DrawObject(soSceneObject* object, const soDrawInfo& info, bool isLast, zRecord* layer,
		int32_t passValue, const float* matrix, const float* baseMatrix) = 0;
};

// Draws one scene into the context current on the calling thread.
class soSceneRenderer {
public:
	soSceneRenderer() = default;
	virtual ~soSceneRenderer();
	soSceneRenderer(const soSceneRenderer&) = delete;
	soSceneRenderer& operator=(const soSceneRenderer&) = delete;

	virtual void InitGL(int32_t width, int32_t height) = 0;
	virtual void SetViewport(int32_t width, int32_t height) = 0;
	// Draws the scene at the time with the layers that feed its objects;
	// matrix (column-major, or null for identity) is the modelview to
	// start from. provider answers "soXIOGLDrawingFunctions".
	virtual void DrawScene(soScene* scene, const soLayerEntry* layers, int32_t layerCount, float time,
		float timeScale, uint32_t flags, xIUnknown* provider, int32_t passValue, const float* matrix) = 0;

	// Every later object goes through the drawer (borrowed; null: drawn here).
	void SetObjectDrawer(soObjectDrawer* drawer) { fDrawer = drawer; }

protected:
	std::vector<soDrawOrderPair> fOrder;  // only grows
	int32_t fObjectCount = 0;
	soObjectDrawer* fDrawer = nullptr;
};

// The fixed-function OpenGL scene renderer: a perspective of aspect 1.5
// in which the default camera, 10 units away, sees the 7.2 x 4.8
// full-frame quad fill the view exactly. Its vertical field of view is
// therefore 2 atan(2.4 / 10), 26.99 degrees: a round 27 would show the
// quad 0.03 % small, which moves the pixels near the edges off the
// picture's grid by a tenth of a pixel and blurs fine lines there.
class soOGLSceneRenderer : public soSceneRenderer {
public:
	static constexpr float kCameraDistance = 10;
	static constexpr float kAspect = 1.5f;
	static constexpr float kNear = 0.1f;
	static constexpr float kFar = 1000;

	void InitGL(int32_t width, int32_t height) override;
	void SetViewport(int32_t width, int32_t height) override;
	void DrawScene(soScene* scene, const soLayerEntry* layers, int32_t layerCount, float time, float timeScale,
		uint32_t flags, xIUnknown* provider, int32_t passValue, const float* matrix) override;

private:
	int32_t set_camera(soScene* scene, float time);
	void draw_transition(soScene* scene, const soLayerEntry* layers, int32_t layerCount, float time,
		float timeScale, uint32_t flags, xIUnknown* provider, int32_t passValue);
};

// Multiplies the current matrix by the transform: translate, rotate about
// Z, Y and X (degrees), translate by the pivot, scale.
void soApplyTransform(const soObjectTransform& transform);
// From scene-file axes to OpenGL: Z negated, rotations to degrees and
// negated.
void soConvertTransform(soObjectTransform& transform);
// The two matrices the projection and the camera are made of (column-
// major), multiplied into the current matrix.
void soMultPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
void soMultLookAt(const float eye[3], const float centre[3], const float up[3]);
