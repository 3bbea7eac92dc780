#pragma once
#include <array>
#include <cstdint>
#include <epoxy/gl.h>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "xCUnknown.h"
#include "zString.h"

class soSurface;
struct soObjectInfo;

// Pixel formats of a registered texture: how its alpha is stored.
constexpr int32_t kSoPixelOpaque = 1;          // opaque, or anything else
constexpr int32_t kSoPixelStraightAlpha = 2;   // 'rgba' frames
constexpr int32_t kSoPixelPremultiplied = 3;   // 'RGBA' frames

// What a scene object shows: the textures the engine registers for one
// drawing pass, by object id and input index, and a registry of named
// textures. Counted: the object library holds the set, the engine borrows
// it through the buffer group.
//
// The live entries belong to the pass that fills them, on the thread that
// runs it (the buffer group's lock is held around a pass); the registry
// has a lock of its own.
class soTextureSet : public xCUnknown {
public:
	soTextureSet();

	int32_t AddRef() { return Concrete_AddRef(); }
	int32_t Release() { return Concrete_Release(); }

	// Enables and binds the object's texture (by object id, else by the
	// current entry of its input index) and fills the outputs: false
	// without one. The surface is not used.
	virtual bool BindTexture(soSurface* surface, const soObjectInfo* info, int32_t* format, int32_t* width,
		int32_t* height, float* cropScaleX, float* cropScaleY) = 0;
	// The same search as BindTexture, without binding.
	virtual bool HasTexture(soSurface* surface, const soObjectInfo* info) = 0;
	// Forgets the live entries of the pass; their slots are reused.
	virtual void EndPass() = 0;
	// True when textures are RGBA, false for alpha-only ones.
	virtual bool IsColor() const { return false; }
	// The default border texture and its six coordinate pairs, written
	// to coords every stride bytes when coords is given: 0, or
	// zerr_failed when the set has none.
	virtual int32_t GetBorderTexture(float* coords, int32_t stride, GLuint* texture);
	// Adds {fileName, id} unless an entry has the id; marks the set
	// changed either way. 0.
	int32_t RegisterTexture(const char* fileName, int32_t id);
	bool IsChanged() const;
	int32_t RegistryCount() const;

	// An application setting the buffer group passes on; the set does not
	// read it.
	void SetApplicationFlag(bool on) { fApplicationFlag = on; }
	bool ApplicationFlag() const { return fApplicationFlag; }

protected:
	~soTextureSet() override;

private:
	struct Registered {
		zString fileName;
		int32_t id;
	};

	mutable std::mutex fLock;
	std::list<Registered> fRegistry;  // guarded by fLock
	bool fChanged = false;            // guarded by fLock
	bool fApplicationFlag = true;
};

// Writes six rectangle-texture coordinate pairs, one every stride bytes
// (rounded down to a multiple of 4): (w, 0), (0, 0), (0, h), (w, h),
// (w, 0), (0, h), the vertex order of the OpenGL library's quad for a
// texture whose row 0 is the top.
void soSetRectTexCoords(float width, float height, float* coords, int32_t stride);

// The OpenGL texture set. Its GL calls need a context of the share group
// current on the calling thread.
class soOGLTextureSet : public soTextureSet {
public:
	static constexpr int32_t kInputSlots = 6;
	static constexpr int32_t kBorderWidth = 720;
	static constexpr int32_t kBorderHeight = 480;

	explicit soOGLTextureSet(bool colorTextures);

	bool BindTexture(soSurface* surface, const soObjectInfo* info, int32_t* format, int32_t* width,
		int32_t* height, float* cropScaleX, float* cropScaleY) override;
	bool HasTexture(soSurface* surface, const soObjectInfo* info) override;
	void EndPass() override;
	bool IsColor() const override { return fColorTextures; }

	// Registers a live texture for this pass under the object id and makes
	// it the current entry of its index (0 to 5; another index is only
	// found by object id). A negative height marks a bottom-up picture; the
	// crop factors scale the horizontal and vertical crop channels into
	// texture pixels.
	void SetExternalTexture(int32_t objectId, int32_t index, GLuint texture, int32_t format, int32_t width,
		int32_t height, float cropScaleX, float cropScaleY, GLenum target);
	// The set's own border texture, made on first use: opaque white with
	// a transparent one-pixel frame, 720 x 480.
	int32_t GetBorderTexture(float* coords, int32_t stride, GLuint* texture) override;
	int32_t SetId() const { return fSetId; }
	int32_t EntryCount() const { return int32_t(fEntries.size()); }

protected:
	// Deletes the border texture: a context of the share group must be
	// current (the buffer group drops its library with one current).
	~soOGLTextureSet() override;

private:
	struct Entry {
		int32_t objectId = 0;
		int32_t index = 0;
		bool owned = false;  // the border texture, deleted with the set
		int32_t format = kSoPixelOpaque;
		GLuint texture = 0;  // 0: an emptied slot
		GLenum target = GL_TEXTURE_RECTANGLE;
		int32_t width = 0;
		int32_t height = 0;
		float cropScaleX = 1;
		float cropScaleY = 1;
		float coords[12] = {};
	};

	Entry* find(const soObjectInfo* info);
	int32_t make_border_texture();

	const bool fColorTextures;
	const int32_t fSetId;
	Entry* fBorder = nullptr;
	std::array<Entry*, kInputSlots> fCurrent{};
	std::vector<std::unique_ptr<Entry>> fEntries;
};
