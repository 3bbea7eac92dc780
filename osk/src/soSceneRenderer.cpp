/*
 * Draws a scene through OpenGL's fixed-function matrix stack. InitGL sets the projection and the
 * lasting state; DrawScene then loads a starting matrix, applies the camera unless the flags say
 * it is already in that matrix, and walks the objects in draw order, evaluating each transform and
 * converting it to OpenGL's sense before the draw. A scene with morphs goes to draw_transition
 * instead, which calls DrawScene again for the scenes it carries. Those nested calls overwrite
 * fOrder and fObjectCount, so neither member can be relied on across a draw.
 */
#include "soSceneRenderer.h"

#include <cmath>
#include <epoxy/gl.h>

#include "soObjectKeys.h"
#include "soSceneObject.h"

namespace {

using T = soObjectTransform;

constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kPi = 3.14159265358979f;

// A zero vector is left as it is, so a camera placed exactly on its target causes no division by
// zero.
void normalise(float v[3])
{
	const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
	if (length > 0) {
		v[0] /= length;
		v[1] /= length;
		v[2] /= length;
	}
}

void cross(const float a[3], const float b[3], float out[3])
{
	out[0] = a[1] * b[2] - a[2] * b[1];
	out[1] = a[2] * b[0] - a[0] * b[2];
	out[2] = a[0] * b[1] - a[1] * b[0];
}

// The evaluated transform in OpenGL's terms; the bank keeps the scene's
// sense.
void to_gl(soObjectTransform& transform)
{
	soConvertTransform(transform);
	// soConvertTransform has already negated the bank, so this second negation restores its sign:
	// 1 radian becomes about -57.3 degrees there and 57.3 here.
	transform.value[T::kBank] = -transform.value[T::kBank];
}

}  // namespace

soObjectDrawer::~soObjectDrawer() = default;

soSceneRenderer::~soSceneRenderer() = default;

// Expects angles in degrees, as to_gl leaves them. OpenGL applies the last call to a vertex first:
// scale, pivot shift, pitch, heading, bank, position. The pivot shift is therefore not scaled, and
// its z is negated here because soConvertTransform leaves the pivot alone.
void soApplyTransform(const soObjectTransform& transform)
{
	const float* v = transform.value;
	glTranslatef(v[T::kPositionX], v[T::kPositionY], v[T::kPositionZ]);
	glRotatef(v[T::kBank], 0, 0, 1);
	glRotatef(v[T::kHeading], 0, 1, 0);
	glRotatef(v[T::kPitch], 1, 0, 0);
	glTranslatef(v[T::kPivotX], v[T::kPivotY], -v[T::kPivotZ]);
	glScalef(v[T::kScaleX], v[T::kScaleY], v[T::kScaleZ]);
}

// Works in place and must run once per evaluated transform: a second call would flip the signs
// back and multiply the angles again. A heading of pi/2 becomes -90.
void soConvertTransform(soObjectTransform& transform)
{
	float* v = transform.value;
	v[T::kPositionZ] = -v[T::kPositionZ];
	v[T::kPitch] = -v[T::kPitch] * kDegreesPerRadian;
	v[T::kHeading] = -v[T::kHeading] * kDegreesPerRadian;
	v[T::kBank] = -v[T::kBank] * kDegreesPerRadian;
}

void soMultPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
	// Dividing by 360 rather than 180 also halves the angle: 90 degrees gives tan(pi/4) = 1, so f
	// is 1. The matrix below is laid out column by column, as OpenGL reads it.
	const float f = 1 / std::tan(fovyDegrees * kPi / 360);
	const float m[16] = {
		f / aspect, 0, 0, 0,
		0, f, 0, 0,
		0, 0, (zFar + zNear) / (zNear - zFar), -1,
		0, 0, 2 * zFar * zNear / (zNear - zFar), 0,
	};
	glMultMatrixf(m);
}

void soMultLookAt(const float eye[3], const float centre[3], const float up[3])
{
	float forward[3] = { centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2] };
	normalise(forward);
	float side[3];
	cross(forward, up, side);
	normalise(side);
	float upward[3];
	cross(side, forward, upward);
	const float m[16] = {
		side[0], upward[0], -forward[0], 0,
		side[1], upward[1], -forward[1], 0,
		side[2], upward[2], -forward[2], 0,
		0, 0, 0, 1,
	};
	glMultMatrixf(m);
	glTranslatef(-eye[0], -eye[1], -eye[2]);
}

void soOGLSceneRenderer::InitGL(int32_t, int32_t)
{
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	// The angle at which a plane kSoSceneHeight high, kCameraDistance from the eye, exactly fills
	// the height of the view.
	const double fieldOfView = 2 * std::atan(double(kSoSceneHeight) / 2 / kCameraDistance) * 180 / kPi;
	soMultPerspective(float(fieldOfView), kAspect, kNear, kFar);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glShadeModel(GL_SMOOTH);
	glClearColor(0, 0, 0, 1);
	glClearDepth(1.0);
	glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
	glPolygonMode(GL_FRONT, GL_FILL);
	glColor3f(1, 1, 1);
	glEnable(GL_COLOR_MATERIAL);
	glEnable(GL_RESCALE_NORMAL);
}

void soOGLSceneRenderer::SetViewport(int32_t width, int32_t height)
{
	glViewport(0, 0, width, height);
}

int32_t soOGLSceneRenderer::set_camera(soScene* scene, float time)
{
	soObjectTransform camera;
	if (scene->Camera(time, false, &camera) != 0)
		return -1;
	soConvertTransform(camera);
	const float* c = camera.value;
	// With a target, object 0 supplies the point to look at, and the camera's own heading, pitch
	// and bank are not used.
	if (scene->HasCameraTarget()) {
		soObjectTransform target;
		scene->Object(0, time, false, &target, nullptr, nullptr);
		soConvertTransform(target);
		const float eye[3] = { c[T::kPositionX], c[T::kPositionY], c[T::kPositionZ] };
		const float centre[3] = { target.value[T::kPositionX], target.value[T::kPositionY], target.value[T::kPositionZ] };
		const float up[3] = { 0, 1, 0 };
		soMultLookAt(eye, centre, up);
		return 0;
	}
	glRotatef(-c[T::kHeading], 0, 1, 0);
	glRotatef(-c[T::kPitch], 1, 0, 0);
	glRotatef(-c[T::kBank], 0, 0, 1);
	glTranslatef(-c[T::kPositionX], -c[T::kPositionY], -c[T::kPositionZ]);
	return 0;
}

void soOGLSceneRenderer::DrawScene(soScene* scene, const soLayerEntry* layers, int32_t layerCount, float time,
	float timeScale, uint32_t flags, xIUnknown* provider, int32_t passValue, const float* matrix)
{
	if (scene == nullptr)
		return;
	glMatrixMode(GL_MODELVIEW);
	if (matrix != nullptr)
		glLoadMatrixf(matrix);
	else
		glLoadIdentity();
	if (!(flags & kSoDrawCameraSet)) {
		if (set_camera(scene, time) != 0)
			return;
		flags |= kSoDrawCameraSet;
	}
	fObjectCount = scene->ObjectCount();
	// The size is rounded up to a multiple of four, so 5 objects make room for 8 pairs; the vector
	// is not shrunk for smaller scenes.
	if (fOrder.size() < size_t(fObjectCount))
		fOrder.resize((size_t(fObjectCount) + 3) / 4 * 4);
	scene->DrawOrder(fOrder.data(), fObjectCount);
	if (scene->HasMorphs()) {
		draw_transition(scene, layers, layerCount, time, timeScale, flags, provider, passValue);
		return;
	}
	float base[16] = {};
	if (fDrawer != nullptr)
		glGetFloatv(GL_MODELVIEW_MATRIX, base);
	// The drawer may draw nested scenes that reuse the order.
	const std::vector<soDrawOrderPair> order(fOrder.begin(), fOrder.begin() + fObjectCount);
	for (size_t i = 0; i < order.size(); i++) {
		const int32_t n = order[i].index;
		soSceneObject* object = scene->ObjectAt(n);
		if (object == nullptr)
			return;
		soObjectTransform transform;
		soObjectInfo info;
		if (scene->Object(n, time, false, &transform, &info, nullptr) != 0)
			return;
		zRecord* layer = nullptr;
		zRecord* second = nullptr;
		int32_t found = 0;
		// The later of two exact matches becomes the layer and the earlier one the second layer;
		// the search stops at two. With no exact match, soMatchLayerEntry picks the entry.
		for (int32_t e = 0; e < layerCount && found < 2; e++) {
			if (layers[e].inputIndex == info.inputIndex && layers[e].objectId == info.objectId) {
				second = layer;
				layer = layers[e].layer;
				found++;
			}
		}
		if (found < 2)
			second = nullptr;
		if (found == 0) {
			if (const soLayerEntry* entry = soMatchLayerEntry(layers, layerCount, info); entry != nullptr)
				layer = entry->layer;
		}
		// Evaluates the transform again, this time with the layer. This has to come before to_gl,
		// since it overwrites the transform with unconverted values.
		if (layer != nullptr && !(flags & kSoDrawSceneGeometryOnly))
			scene->Object(n, time, false, &transform, nullptr, layer);
		to_gl(transform);

		glPushMatrix();
		soDrawExtra extra;
		if (info.flags & kSoInfoWantsExtra)
			extra = soDrawExtra{ transform, info.extraA, info.extraB, scene->Width(), scene->Height() };
		// The pointers set here lead to locals of this loop pass, so they hold only until the draw
		// call returns.
		soDrawInfo drawInfo;
		drawInfo.info = &info;
		drawInfo.opacity = transform.value[T::kOpacity];
		drawInfo.drawingFunctions = provider;
		drawInfo.extra = (info.flags & kSoInfoWantsExtra) ? &extra : nullptr;
		drawInfo.layer = layer;
		drawInfo.time = time;
		drawInfo.secondLayer = second;
		drawInfo.transform = &transform;
		// A drawer gets the object with its transform not yet applied to the matrix stack; it
		// receives the converted transform in drawInfo and the matrix from before the loop in
		// base.
		if (fDrawer != nullptr) {
			fDrawer->DrawObject(object, drawInfo, i + 1 == order.size(), layer, passValue, matrix, base);
		} else {
			soApplyTransform(transform);
			object->Draw(drawInfo);
		}
		glPopMatrix();
	}
}

// Objects 0 and 1 of a transition scene carry the outgoing and incoming
// scenes, drawn inside them at their own times.
void soOGLSceneRenderer::draw_transition(soScene* scene, const soLayerEntry* layers, int32_t layerCount, float time,
	float timeScale, uint32_t flags, xIUnknown* provider, int32_t passValue)
{
	const float scale = timeScale != 0 ? timeScale : 1;
	for (int32_t r = 0; r < scene->MorphRecordCount(); r++) {
		const soMorphRecord record = *scene->MorphRecord(r);
		for (int32_t i = 0;; i++) {
			soObjectTransform transform;
			soObjectInfo info;
			if (scene->Object(i, time, false, &transform, &info, nullptr) != 0)
				break;
			to_gl(transform);
			glPushMatrix();
			soApplyTransform(transform);
			if (info.inputIndex == 0 || info.inputIndex == 1) {
				glPushMatrix();
				float m[16];
				// The nested DrawScene loads this matrix as its start, which places the inner
				// scene inside the object. The flags already carry kSoDrawCameraSet, so no second
				// camera is applied.
				glGetFloatv(GL_MODELVIEW_MATRIX, m);
				// The nested scene gets a pointer to its side's first entry and a count, so the
				// entries of one side must lie next to each other in the array.
				const soLayerEntry* first = nullptr;
				int32_t count = 0;
				for (int32_t e = 0; e < layerCount; e++) {
					if (layers[e].side == info.inputIndex) {
						if (first == nullptr)
							first = &layers[e];
						count++;
					}
				}
				// The inner time wraps at 2: time 3, scale 2 and timeA 1 give 2.5, which becomes
				// 0.5.
				if (info.inputIndex == 0 && record.sceneA != nullptr)
					DrawScene(record.sceneA, first, count, std::fmod(time / scale + record.timeA, 2.0f), timeScale,
						flags | kSoDrawSceneGeometryOnly, provider, passValue, m);
				if (info.inputIndex == 1 && record.sceneB != nullptr && record.sceneB->HasObjects() && layerCount > 0)
					DrawScene(record.sceneB, first, count, std::fmod(time / scale + record.timeB, 2.0f), timeScale,
						flags | kSoDrawSceneGeometryOnly, provider, passValue, m);
				glPopMatrix();
			}
			glPopMatrix();
		}
	}
}
