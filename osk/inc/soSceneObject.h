#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "soSceneTypes.h"
#include "zString.h"

class soTextureSet;
class soXIOGLDrawingFunctions;
class roMediaFrame;

// The kind of the OpenGL object library; Load lays its quad out for it.
constexpr uint32_t kSoOGLLibraryKind = 'rhtH';

// One vertex of a surface's interleaved array (40 bytes, the stride the
// GL arrays are given): position, normal, the picture's texture
// coordinates and the border texture's.
struct soVertex {
	float x, y, z;
	float nx, ny, nz;
	float s, t;
	float s2, t2;
};
static_assert(sizeof(soVertex) == 40, "the GL arrays assume a 40-byte stride");

// One drawable piece of an object, owned by its object.
struct soSurface {
	std::vector<float> vertices;   // x, y, z per vertex
	std::vector<float> normals;    // x, y, z per vertex
	std::vector<float> texCoords;  // s, t per vertex; empty before the first set-up
	// The parameters of the last geometry set-up: texture size (a negative
	// height: the picture is stored bottom-up) and crops in texture pixels.
	float width = 0;
	float height = 0;
	float cropLeft = 0;
	float cropTop = 0;
	float cropRight = 0;
	float cropBottom = 0;
	bool expandEdges = false;
	// The edge expansion's share of the drawn extent on each side, across
	// and down (0 without expansion): the outermost picture pixels' centres
	// lie at 1.5 times it from the drawn edges.
	float edgeShareX = 0;
	float edgeShareY = 0;
	float color[4] = { 200.0f / 255, 200.0f / 255, 200.0f / 255, 0 };  // when no texture is bound
	int32_t texCoordFlag = 0;  // non-zero: coordinates are computed whatever the name
	std::vector<soVertex> interleaved;
	zString name;

	int32_t VertexCount() const { return int32_t(vertices.size() / 3); }
};

// An object of a scene. Every object is a full-frame quad; scenes differ
// in where they place their objects and which input each one shows.
class soSceneObject {
public:
	explicit soSceneObject(const char* name) : fName(name != nullptr ? name : "") {}
	virtual ~soSceneObject();
	soSceneObject(const soSceneObject&) = delete;
	soSceneObject& operator=(const soSceneObject&) = delete;

	virtual void Draw(const soDrawInfo& info);
	virtual bool Load(const char* path, uint32_t kind);
	virtual int32_t SurfaceCount() const = 0;
	virtual soSurface* GetSurface(int32_t index) = 0;
	// Records the parameters in the surface and computes its texture
	// coordinates: only for surfaces named "One" to "Four" or with the
	// coordinate flag. The crops and the one-pixel edge expansion need a
	// positive picture size; a surface without extent keeps its
	// coordinates. The expansion widens the drawn quad (the interleaved
	// positions; the vertices stay) by as much as the coordinates, so a
	// texel keeps its size: the picture lands on the pixel grid it would
	// have without it, with one more texel, the edge one again, around it.
	virtual void SetupGeometry(soSurface* surface, float width, float height, int32_t pictureWidth,
		int32_t pictureHeight, float cropLeft, float cropTop, float cropRight, float cropBottom,
		bool expandEdges);
	virtual void GetBounds(float min[3], float max[3]);

	const zString& Name() const { return fName; }

private:
	zString fName;
};

// An object's geometry: one surface, the full-frame quad, once loaded.
class soMeshObject : public soSceneObject {
public:
	soMeshObject(const char* name, soTextureSet* textureSet) : soSceneObject(name), fTextureSet(textureSet) {}

	// Lays out the quad in the vertex order of the library kind; the path
	// is not read. True; nothing happens once loaded.
	bool Load(const char* path, uint32_t kind) override;
	int32_t SurfaceCount() const override { return int32_t(fSurfaces.size()); }
	soSurface* GetSurface(int32_t index) override;
	// Computed on the first call over every vertex and kept.
	void GetBounds(float min[3], float max[3]) override;

private:
	std::vector<soSurface> fSurfaces;
	soTextureSet* fTextureSet;  // borrowed from the library
	float fMin[3] = {};
	float fMax[3] = {};
	bool fBoundsComputed = false;
};

// A named object as the library hands it out, over a mesh it owns.
class soObjectInstance : public soSceneObject {
public:
	soObjectInstance(std::unique_ptr<soMeshObject> mesh, soTextureSet* textureSet);

	bool Load(const char* path, uint32_t kind) override { return fMesh->Load(path, kind); }
	int32_t SurfaceCount() const override { return fMesh->SurfaceCount(); }
	soSurface* GetSurface(int32_t index) override { return fMesh->GetSurface(index); }
	void SetupGeometry(soSurface* surface, float width, float height, int32_t pictureWidth,
		int32_t pictureHeight, float cropLeft, float cropTop, float cropRight, float cropBottom,
		bool expandEdges) override
	{
		fMesh->SetupGeometry(surface, width, height, pictureWidth, pictureHeight, cropLeft, cropTop,
			cropRight, cropBottom, expandEdges);
	}
	void GetBounds(float min[3], float max[3]) override { fMesh->GetBounds(min, max); }

protected:
	soTextureSet* TextureSet() const { return fTextureSet; }

private:
	std::unique_ptr<soMeshObject> fMesh;
	soTextureSet* fTextureSet;  // borrowed from the library
};

// The object that shows live video: it draws its surfaces with the
// texture registered for it in the texture set, blended by the texture's
// pixel format, and with a layer's border texture on texture unit 1.
// Drawing is fixed-function; it runs on the pass's thread with its
// context current and leaves texture unit 0 selected.
class soLiveVideoObject : public soObjectInstance {
public:
	using soObjectInstance::soObjectInstance;

	void Draw(const soDrawInfo& info) override;

private:
	struct Binding {
		bool textured = false;
		int32_t format = 0;
		bool blending = false;
	};

	void draw_surface(soSurface* surface, const soDrawInfo& info, soXIOGLDrawingFunctions* functions);
	void refresh_geometry(soSurface* surface, int32_t width, int32_t height, float cropScaleX,
		float cropScaleY, const soObjectTransform* transform, bool expandEdges);
	bool border_pass(soSurface* surface, const soDrawInfo& info, const Binding& binding,
		soXIOGLDrawingFunctions* functions);
	static void ignore_texture_alpha(bool ignore);
};
