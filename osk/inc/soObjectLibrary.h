#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

class soMeshObject;
class soOGLTextureSet;
class soSceneObject;
class soTextureSet;

// The objects of every scene made for one buffer group, shared by name
// and counted by use. One library serves the scene caches of every open
// document, so its table has a lock of its own; drawing an object is
// serialised by the buffer group's lock around a pass.
class soObjectLibrary {
public:
	soObjectLibrary() = default;
	// Deletes every object, whatever its use count.
	virtual ~soObjectLibrary();
	soObjectLibrary(const soObjectLibrary&) = delete;
	soObjectLibrary& operator=(const soObjectLibrary&) = delete;

	virtual uint32_t Kind() const = 0;
	virtual soTextureSet* TextureSet() = 0;

	// The object of this name with one more use, made (not loaded) on the
	// first call: 0, or zerr_failed when none could be made. The library
	// keeps the object; the caller gives its use back with Release.
	int32_t GetObject(const char* name, soSceneObject** out);
	// 0 for null; zerr_failed when the object is not in the library; else
	// the use count before this one.
	int32_t AddRef(soSceneObject* object);
	// 0 for null; zerr_failed when not in the library; else the uses left.
	// The last use deletes the object.
	int32_t Release(soSceneObject* object);

protected:
	// A library's own object over the mesh, which it takes.
	virtual soSceneObject* MakeInstance(std::unique_ptr<soMeshObject> mesh) = 0;

private:
	struct Entry {
		int32_t uses;
		std::unique_ptr<soSceneObject> object;
	};

	std::list<Entry>::iterator find_locked(const soSceneObject* object);

	std::mutex fLock;
	std::list<Entry> fEntries;  // guarded by fLock
};

// The OpenGL library ('rhtH'): live-video objects and a texture set of its
// own. Deleted with a context of the share group current, which the set
// needs to delete its border texture.
class soOGLObjectLibrary : public soObjectLibrary {
public:
	// colorTextures: RGBA textures (the buffer group's), else alpha-only.
	explicit soOGLObjectLibrary(bool colorTextures);
	~soOGLObjectLibrary() override;

	uint32_t Kind() const override;
	soTextureSet* TextureSet() override;
	soOGLTextureSet* GetTextureSet() const { return fTextureSet; }

protected:
	soSceneObject* MakeInstance(std::unique_ptr<soMeshObject> mesh) override;

private:
	soOGLTextureSet* fTextureSet;  // one reference held
};
