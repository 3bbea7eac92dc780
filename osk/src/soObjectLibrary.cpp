/*
 * Shares scene objects by name and counts their uses under one lock. GetObject finds or creates an
 * entry, AddRef and Release adjust it by pointer, and the last Release destroys the object. The
 * OpenGL subclass supplies the texture set and the concrete object type.
 */
#include "soObjectLibrary.h"

#include <cstring>

#include "soSceneObject.h"
#include "soTextureSet.h"
#include "zErrors.h"

soObjectLibrary::~soObjectLibrary() = default;

std::list<soObjectLibrary::Entry>::iterator soObjectLibrary::find_locked(const soSceneObject* object)
{
	for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
		if (it->object.get() == object)
			return it;
	}
	return fEntries.end();
}

int32_t soObjectLibrary::GetObject(const char* name, soSceneObject** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	const char* wanted = name != nullptr ? name : "";
	std::lock_guard<std::mutex> hold(fLock);
	for (Entry& entry : fEntries) {
		if (std::strcmp(entry.object->Name().String(), wanted) == 0) {
			entry.uses++;
			*out = entry.object.get();
			return 0;
		}
	}
	// Still under the lock, so two callers cannot both create the same name; MakeInstance must
	// therefore not call back into this library.
	std::unique_ptr<soSceneObject> object(MakeInstance(std::make_unique<soMeshObject>(wanted, TextureSet())));
	if (!object)
		return zerr_failed;
	*out = object.get();
	fEntries.push_back({ 1, std::move(object) });
	return 0;
}

int32_t soObjectLibrary::AddRef(soSceneObject* object)
{
	if (object == nullptr)
		return 0;
	std::lock_guard<std::mutex> hold(fLock);
	auto it = find_locked(object);
	if (it == fEntries.end())
		return zerr_failed;
	// Returns the count before the increment, while Release returns the count after its decrement:
	// from 1, AddRef returns 1 and leaves 2.
	return it->uses++;
}

int32_t soObjectLibrary::Release(soSceneObject* object)
{
	if (object == nullptr)
		return 0;
	// Declared outside the locked block so the object's destructor runs after the lock is
	// released.
	std::unique_ptr<soSceneObject> last;
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto it = find_locked(object);
		if (it == fEntries.end())
			return zerr_failed;
		if (--it->uses > 0)
			return it->uses;
		last = std::move(it->object);
		fEntries.erase(it);
	}
	return 0;
}

soOGLObjectLibrary::soOGLObjectLibrary(bool colorTextures) : fTextureSet(new soOGLTextureSet(colorTextures))
{
}

soOGLObjectLibrary::~soOGLObjectLibrary()
{
	fTextureSet->Release();
}

uint32_t soOGLObjectLibrary::Kind() const
{
	return kSoOGLLibraryKind;
}

soTextureSet* soOGLObjectLibrary::TextureSet()
{
	return fTextureSet;
}

soSceneObject* soOGLObjectLibrary::MakeInstance(std::unique_ptr<soMeshObject> mesh)
{
	return new soLiveVideoObject(std::move(mesh), fTextureSet);
}
