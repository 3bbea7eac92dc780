#include "soSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "soObjectKeys.h"

namespace {

bool computes_coordinates(const soSurface& surface)
{
	if (surface.texCoordFlag != 0)
		return true;
	for (const char* name : { "One", "Two", "Three", "Four" }) {
		if (std::strcmp(surface.name.String(), name) == 0)
			return true;
	}
	return false;
}

// One texture coordinate along an axis of the picture, from the vertex's
// place between the surface's edges (0 at the picture's first row or
// column, 1 at its last). The crops and the edge expansion are taken in
// the picture's own orientation, before a bottom-up picture is turned.
struct AxisSetup {
	float size;        // texture units along the axis (positive)
	float picture;     // picture pixels along it; crops need it positive
	float cropNear;    // cut from the first row or column
	float cropFar;
	bool expand;
};

// How much the expansion widens the drawn extent on each side, as a share
// of the extent without it: one picture pixel against the coordinates'
// span. 0 without expansion.
float axis_growth(const AxisSetup& axis)
{
	if (!axis.expand || axis.picture <= 0)
		return 0;
	const float perPixel = axis.size / axis.picture;
	const float span = axis.size - (axis.cropNear + axis.cropFar) * perPixel;
	return span > 0 ? perPixel / span : 0;
}

float axis_coordinate(float fraction, const AxisSetup& axis)
{
	const float plain = fraction * axis.size;
	float value = plain;
	if (axis.picture <= 0)
		return value;
	const float perPixel = axis.size / axis.picture;
	if (axis.cropNear != 0 && plain <= 0)
		value += axis.cropNear * perPixel;
	if (axis.cropFar != 0 && plain > 0)
		value -= axis.cropFar * perPixel;
	if (axis.expand)
		value += plain > 0 ? perPixel : -perPixel;
	return value;
}

}  // namespace

soSceneObject::~soSceneObject() = default;

void soSceneObject::Draw(const soDrawInfo&)
{
}

bool soSceneObject::Load(const char*, uint32_t)
{
	return false;
}

void soSceneObject::GetBounds(float*, float*)
{
}

void soSceneObject::SetupGeometry(soSurface* surface, float width, float height, int32_t pictureWidth,
	int32_t pictureHeight, float cropLeft, float cropTop, float cropRight, float cropBottom, bool expandEdges)
{
	if (surface == nullptr)
		return;
	surface->width = width;
	surface->height = height;
	surface->cropLeft = cropLeft;
	surface->cropTop = cropTop;
	surface->cropRight = cropRight;
	surface->cropBottom = cropBottom;
	surface->expandEdges = expandEdges;
	surface->edgeShareX = 0;
	surface->edgeShareY = 0;
	if (!computes_coordinates(*surface))
		return;
	const int32_t count = surface->VertexCount();
	if (count == 0)
		return;
	float minX = surface->vertices[0], maxX = minX;
	float minY = surface->vertices[1], maxY = minY;
	for (int32_t i = 1; i < count; i++) {
		minX = std::min(minX, surface->vertices[size_t(3 * i)]);
		maxX = std::max(maxX, surface->vertices[size_t(3 * i)]);
		minY = std::min(minY, surface->vertices[size_t(3 * i + 1)]);
		maxY = std::max(maxY, surface->vertices[size_t(3 * i + 1)]);
	}
	// A flat line of vertices would divide by zero.
	if (!(maxX > minX) || !(maxY > minY))
		return;

	const bool bottomUp = height < 0;
	// Crops and expansion are scaled by the picture size, in both axes.
	const bool hasPicture = pictureWidth > 0 && pictureHeight > 0;
	const AxisSetup across{ width, hasPicture ? float(pictureWidth) : 0, cropLeft, cropRight, expandEdges };
	const AxisSetup down{ std::fabs(height), hasPicture ? float(pictureHeight) : 0, cropTop, cropBottom, expandEdges };
	const float growX = axis_growth(across);
	const float growY = axis_growth(down);
	surface->edgeShareX = growX / (1 + 2 * growX);
	surface->edgeShareY = growY / (1 + 2 * growY);
	const float centreX = (minX + maxX) / 2;
	const float centreY = (minY + maxY) / 2;
	surface->texCoords.resize(size_t(2 * count));
	surface->interleaved.resize(size_t(count));
	for (int32_t i = 0; i < count; i++) {
		const float x = surface->vertices[size_t(3 * i)];
		const float y = surface->vertices[size_t(3 * i + 1)];
		surface->interleaved[size_t(i)].x = centreX + (x - centreX) * (1 + 2 * growX);
		surface->interleaved[size_t(i)].y = centreY + (y - centreY) * (1 + 2 * growY);
		surface->interleaved[size_t(i)].z = surface->vertices[size_t(3 * i + 2)];
		const float s = axis_coordinate((x - minX) / (maxX - minX), across);
		float t = axis_coordinate(1 - (y - minY) / (maxY - minY), down);
		// A bottom-up picture keeps its top row at |height|.
		if (bottomUp)
			t = down.size - t;
		surface->texCoords[size_t(2 * i)] = s;
		surface->texCoords[size_t(2 * i + 1)] = t;
		surface->interleaved[size_t(i)].s = s;
		surface->interleaved[size_t(i)].t = t;
	}
}

bool soMeshObject::Load(const char*, uint32_t kind)
{
	if (!fSurfaces.empty())
		return true;
	const float w = kSoSceneWidth / 2;
	const float h = kSoSceneHeight / 2;
	const float glOrder[6][2] = { { w, h }, { -w, h }, { -w, -h }, { w, -h }, { w, h }, { -w, -h } };
	const float otherOrder[6][2] = { { -w, -h }, { -w, h }, { w, h }, { -w, -h }, { w, h }, { w, -h } };
	const auto& corners = kind == kSoOGLLibraryKind ? glOrder : otherOrder;

	soSurface surface;
	surface.name = "One";
	surface.width = 1;
	surface.height = 1;
	surface.interleaved.resize(6);
	for (size_t i = 0; i < 6; i++) {
		surface.vertices.insert(surface.vertices.end(), { corners[i][0], corners[i][1], 0.0f });
		surface.normals.insert(surface.normals.end(), { 0.0f, 0.0f, -1.0f });
		soVertex& vertex = surface.interleaved[i];
		vertex = soVertex{ corners[i][0], corners[i][1], 0, 0, 0, -1, 0, 0, 0, 0 };
	}
	fSurfaces.push_back(std::move(surface));
	SetupGeometry(&fSurfaces.back(), 1, 1, 0, 0, 0, 0, 0, 0, false);
	return true;
}

soSurface* soMeshObject::GetSurface(int32_t index)
{
	if (index < 0 || index >= SurfaceCount())
		return nullptr;
	return &fSurfaces[size_t(index)];
}

void soMeshObject::GetBounds(float min[3], float max[3])
{
	if (!fBoundsComputed) {
		std::fill_n(fMin, 3, 1000000.0f);
		std::fill_n(fMax, 3, -100000.0f);
		for (const soSurface& surface : fSurfaces) {
			for (size_t i = 0; i < surface.vertices.size(); i++) {
				fMin[i % 3] = std::min(fMin[i % 3], surface.vertices[i]);
				fMax[i % 3] = std::max(fMax[i % 3], surface.vertices[i]);
			}
		}
		fBoundsComputed = true;
	}
	std::copy_n(fMin, 3, min);
	std::copy_n(fMax, 3, max);
}

soObjectInstance::soObjectInstance(std::unique_ptr<soMeshObject> mesh, soTextureSet* textureSet)
	: soSceneObject(mesh->Name().String()), fMesh(std::move(mesh)), fTextureSet(textureSet)
{
}
