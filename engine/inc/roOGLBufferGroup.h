#pragma once
#include <cstdint>
#include <memory>

#include "roBufferGroup.h"
#include "roOGLInterfaces.h"

class roOGLContextPool;
class zGLDisplay;

// The video buffer group when the engine renders with OpenGL: the owner of
// the OpenGL set-up every video renderer relies on. Its frames are
// roOGLTexture frames; its context pool holds the contexts they render
// into; all contexts share objects with the group's own surfaceless
// context, the main context of the OpenGL layer, so no context bound to a
// window has to outlive its window.
//
// Open runs once, on the main thread, before rendering starts; NewFrame and
// Lock run on the rendering threads. The group owns the scene library's
// object library and its texture set, which the scene renderers take
// through "roXIOskAssets".
class roOGLBufferGroup : public roBufferGroup {
public:
	roOGLBufferGroup();

	// Opens the display (the software renderer when TambSoftware3D is
	// exactly "1", else whatever it has) and chooses the config: 0, or -1
	// when either cannot be had.
	int32_t Open() override;
	// Also deletes the shared objects that frames left behind on threads
	// without a context, when the calling thread has a context current.
	void Lock() override;
	// An output view for a host view (host an xIUnknown answering
	// "roXIDOutputView_oglmac"), or a hostless one (host null), of the
	// format's width and height, with the caller's reference; its colour
	// space 'RGBA'. -1 before Open; the host's or the set-up's error.
	int32_t CreateOutputDevice(void* host, zRecord* format, int32_t flags, roMediaBuffer** outBuffer) override;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	// A roOGLTexture; the third argument is the frame's allocation flags
	// (roOGLTexture::kFlag...). Null before Open.
	roMediaFrame* NewFrame(const zRecord& format, int32_t count, int32_t flags) override;

	soOGLObjectLibrary* GetObjectLibrary() { return fLibrary.get(); }
	soOGLTextureSet* GetTextureSet();  // null without a library
	zGLContext* GetSharedContext();  // null before Open
	EGLConfig GetEGLConfig() const { return fConfig; }
	std::shared_ptr<roOGLContextPool> GetContextPool() const { return fPool; }
	// Whether '2vuy' and 'yuvs' frames upload through GL_MESA_ycbcr_texture
	// (else through a half-width BGRA texture and a conversion pass).
	bool UploadsYCbCr() const { return fYCbCrUpload; }

protected:
	~roOGLBufferGroup() override;

private:
	class ro_assets_part : public roXIOskAssets {
	public:
		explicit ro_assets_part(roOGLBufferGroup* group) : fGroup(group) {}
		int32_t QueryInterface(const char* name, void** out) override { return fGroup->QueryInterface(name, out); }
		int32_t AddRef() override { return fGroup->AddRef(); }
		int32_t Release() override { return fGroup->Release(); }
		soOGLObjectLibrary* GetObjectLibrary() override { return fGroup->GetObjectLibrary(); }
		soOGLTextureSet* GetTextureSet() override { return fGroup->GetTextureSet(); }

	private:
		roOGLBufferGroup* fGroup;
	};
	class ro_resources_part : public roXIOGLGroupResources {
	public:
		explicit ro_resources_part(roOGLBufferGroup* group) : fGroup(group) {}
		int32_t QueryInterface(const char* name, void** out) override { return fGroup->QueryInterface(name, out); }
		int32_t AddRef() override { return fGroup->AddRef(); }
		int32_t Release() override { return fGroup->Release(); }
		zGLContext* GetSharedContext() override { return fGroup->GetSharedContext(); }
		EGLConfig GetEGLConfig() override { return fGroup->GetEGLConfig(); }

	private:
		roOGLBufferGroup* fGroup;
	};

	int32_t probe_ycbcr();

	ro_assets_part fAssets{ this };
	ro_resources_part fResources{ this };
	// Written by Open before rendering starts, read-only afterwards.
	zGLDisplay* fDisplay = nullptr;
	EGLConfig fConfig = nullptr;
	bool fYCbCrUpload = false;
	// Made with the group, RGBA textures; gone with it.
	std::unique_ptr<soOGLObjectLibrary> fLibrary;
	// Shared with every frame, which may outlive the group.
	std::shared_ptr<roOGLContextPool> fPool;
};
