/*
 * Keeps the OpenGL textures that scene objects are drawn with. SetExternalTexture records borrowed
 * textures for a pass, BindTexture and HasTexture look them up through find, and EndPass forgets
 * them. The border texture is different: the set makes it on first request, owns it and deletes it
 * in the destructor. The base class keeps a registry of file names and ids under a lock; the
 * texture entries have no lock.
 */
#include "soTextureSet.h"

#include <algorithm>
#include <cstring>

#include "soSceneTypes.h"
#include "soUnpackState.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zIDGenerator.h"

soTextureSet::soTextureSet() = default;

soTextureSet::~soTextureSet() = default;

// The first name registered for an id stays; a repeat adds nothing but still marks the set as
// changed.
int32_t soTextureSet::RegisterTexture(const char* fileName, int32_t id)
{
	std::lock_guard<std::mutex> hold(fLock);
	fChanged = true;
	const bool known = std::any_of(fRegistry.begin(), fRegistry.end(),
		[id](const Registered& entry) { return entry.id == id; });
	if (!known)
		fRegistry.push_back({ zString(fileName != nullptr ? fileName : ""), id });
	return 0;
}

bool soTextureSet::IsChanged() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fChanged;
}

int32_t soTextureSet::RegistryCount() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return int32_t(fRegistry.size());
}

int32_t soTextureSet::GetBorderTexture(float*, int32_t, GLuint* texture)
{
	if (texture != nullptr)
		*texture = 0;
	return zerr_failed;
}

// Writes texture coordinates in texels, as rectangle textures take them, for two triangles whose
// corners run in the order soMeshObject::Load uses for the OpenGL kind. The stride is in bytes: 22
// is rounded down to 20, and anything that ends below 8 becomes 8, so pairs never overlap.
void soSetRectTexCoords(float width, float height, float* coords, int32_t stride)
{
	if (coords == nullptr)
		return;
	stride &= ~3;
	if (stride < int32_t(2 * sizeof(float)))
		stride = 2 * sizeof(float);
	const float pairs[6][2] = {
		{ width, 0 }, { 0, 0 }, { 0, height }, { width, height }, { width, 0 }, { 0, height },
	};
	auto* bytes = reinterpret_cast<uint8_t*>(coords);
	for (const auto& pair : pairs) {
		std::memcpy(bytes, pair, sizeof(pair));
		bytes += stride;
	}
}

soOGLTextureSet::soOGLTextureSet(bool colorTextures)
	: fColorTextures(colorTextures), fSetId(int32_t(zIDGenerator::Generate(120)))
{
	// There are no entries yet, so this just sets the input slots to null.
	EndPass();
}

soOGLTextureSet::~soOGLTextureSet()
{
	// Without a context the texture stays with the share group until its
	// contexts go: a GL call here would have nothing to go to.
	if (!zGLContext::AnyCurrent())
		return;
	// Borrowed textures are skipped, as they belong to whoever passed them to SetExternalTexture.
	for (const auto& entry : fEntries) {
		if (entry->owned && entry->texture != 0)
			glDeleteTextures(1, &entry->texture);
	}
}

// A live texture with the object's own id wins; otherwise the entry last set for its input index
// is used. That entry may be null or hold texture 0, which is why the callers test both.
soOGLTextureSet::Entry* soOGLTextureSet::find(const soObjectInfo* info)
{
	if (info == nullptr)
		return nullptr;
	for (const auto& entry : fEntries) {
		if (entry->objectId == info->objectId && entry->texture != 0)
			return entry.get();
	}
	if (info->inputIndex < 0 || info->inputIndex >= kInputSlots)
		return nullptr;
	return fCurrent[size_t(info->inputIndex)];
}

bool soOGLTextureSet::BindTexture(soSurface*, const soObjectInfo* info, int32_t* format, int32_t* width,
	int32_t* height, float* cropScaleX, float* cropScaleY)
{
	const Entry* entry = find(info);
	if (entry == nullptr || entry->texture == 0)
		return false;
	// The target stays enabled and the texture bound for the caller to draw with. When the lookup
	// fails, neither the context nor the outputs are touched.
	glEnable(entry->target);
	glBindTexture(entry->target, entry->texture);
	if (format != nullptr)
		*format = entry->format;
	if (width != nullptr)
		*width = entry->width;
	if (height != nullptr)
		*height = entry->height;
	if (cropScaleX != nullptr)
		*cropScaleX = entry->cropScaleX;
	if (cropScaleY != nullptr)
		*cropScaleY = entry->cropScaleY;
	return true;
}

bool soOGLTextureSet::HasTexture(soSurface*, const soObjectInfo* info)
{
	const Entry* entry = find(info);
	return entry != nullptr && entry->texture != 0;
}

void soOGLTextureSet::EndPass()
{
	// Borrowed entries are emptied but kept, so that SetExternalTexture can fill them again in the
	// next pass.
	for (const auto& entry : fEntries) {
		if (!entry->owned)
			entry->texture = 0;
	}
	fCurrent.fill(nullptr);
}

void soOGLTextureSet::SetExternalTexture(int32_t objectId, int32_t index, GLuint texture, int32_t format,
	int32_t width, int32_t height, float cropScaleX, float cropScaleY, GLenum target)
{
	// The slot is chosen in three steps: the borrowed entry of the same object, then an emptied
	// borrowed one, then a new one. Owned entries are passed over, so the border texture is never
	// overwritten.
	Entry* slot = nullptr;
	for (const auto& entry : fEntries) {
		if (!entry->owned && entry->objectId == objectId) {
			slot = entry.get();
			break;
		}
	}
	for (auto it = fEntries.begin(); slot == nullptr && it != fEntries.end(); ++it) {
		if (!(*it)->owned && (*it)->texture == 0)
			slot = it->get();
	}
	if (slot == nullptr) {
		// Entries are allocated one by one, so the pointers in fCurrent and fBorder stay valid
		// when the vector grows.
		fEntries.push_back(std::make_unique<Entry>());
		slot = fEntries.back().get();
	}
	*slot = Entry();
	slot->objectId = objectId;
	slot->index = index;
	slot->texture = texture;
	slot->format = format;
	slot->width = width;
	slot->height = height;
	slot->cropScaleX = cropScaleX;
	slot->cropScaleY = cropScaleY;
	slot->target = target;
	// An index outside the slots is still recorded, but the texture can then be found by object id
	// alone.
	if (index >= 0 && index < kInputSlots)
		fCurrent[size_t(index)] = slot;
}

int32_t soOGLTextureSet::GetBorderTexture(float* coords, int32_t stride, GLuint* texture)
{
	if (texture != nullptr)
		*texture = 0;
	// A failed attempt leaves fBorder null, so the next call tries again.
	if (fBorder == nullptr) {
		if (int32_t err = make_border_texture(); err != 0)
			return err;
	}
	if (coords != nullptr) {
		stride &= ~3;
		auto* bytes = reinterpret_cast<uint8_t*>(coords);
		for (int32_t i = 0; i < 6; i++)
			std::memcpy(bytes + size_t(i) * size_t(stride), &fBorder->coords[2 * i], 2 * sizeof(float));
	}
	if (texture != nullptr)
		*texture = fBorder->texture;
	return 0;
}

// The pixels are copied into the texture, so they need not outlive it.
int32_t soOGLTextureSet::make_border_texture()
{
	// The picture is 255 throughout except for a rim of zeros one pixel wide. Linear filtering
	// blends the two into a soft edge, and clamping repeats the zeros beyond it.
	const size_t bytesPerPixel = fColorTextures ? 4 : 1;
	const size_t rowBytes = bytesPerPixel * kBorderWidth;
	std::vector<uint8_t> pixels(rowBytes * kBorderHeight, 255);
	std::fill_n(pixels.begin(), rowBytes, uint8_t(0));
	std::fill_n(pixels.end() - ptrdiff_t(rowBytes), rowBytes, uint8_t(0));
	for (size_t row = 0; row < size_t(kBorderHeight); row++) {
		uint8_t* line = pixels.data() + row * rowBytes;
		std::fill_n(line, bytesPerPixel, uint8_t(0));
		std::fill_n(line + rowBytes - bytesPerPixel, bytesPerPixel, uint8_t(0));
	}

	while (glGetError() != GL_NO_ERROR) {
		// Errors of earlier calls are not this upload's.
	}
	GLuint name = 0;
	glGenTextures(1, &name);
	if (name == 0)
		return zerr_failed;
	// The caller's rectangle binding is saved here and put back after the upload.
	GLint previous = 0;
	glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
	glBindTexture(GL_TEXTURE_RECTANGLE, name);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	{
		// Rows of one-byte pixels need not be a multiple of four bytes long, hence alignment 1.
		// The inner scope restores the unpack state before errors are checked.
		soUnpackState unpack(1, kBorderWidth);
		if (fColorTextures)
			glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, kBorderWidth, kBorderHeight, 0, GL_BGRA,
				GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
		else
			glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_ALPHA, kBorderWidth, kBorderHeight, 0, GL_ALPHA,
				GL_UNSIGNED_BYTE, pixels.data());
	}
	glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(previous));
	if (glGetError() != GL_NO_ERROR) {
		glDeleteTextures(1, &name);
		return zerr_failed;
	}

	// The entry is made only once the upload has succeeded, so a failure leaves the set as it was.
	auto entry = std::make_unique<Entry>();
	entry->owned = true;
	entry->objectId = fSetId;
	entry->texture = name;
	entry->width = kBorderWidth;
	entry->height = kBorderHeight;
	soSetRectTexCoords(float(kBorderWidth), float(kBorderHeight), entry->coords, 2 * sizeof(float));
	fBorder = entry.get();
	fEntries.push_back(std::move(entry));
	return 0;
}
