#pragma once
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "xIUnknown.h"

class soOGLObjectLibrary;
class soOGLTextureSet;
class zGLContext;

constexpr const char* kroXIOskAssets = "roXIOskAssets";
constexpr const char* kroXIOGLGroupResources = "roXIOGLGroupResources";
constexpr const char* kroXIOGLTexture = "roXIOGLTexture";
constexpr const char* kroXIOGLTextureExtensions = "roXIOGLTextureExtensions";
constexpr const char* ksoXIRenderTarget = "soXIRenderTarget";

// The scene library's shared objects, offered by the OpenGL buffer group to
// the scene renderers. Null until the scene engine provides them.
class roXIOskAssets : public xIUnknown {
public:
	virtual soOGLObjectLibrary* GetObjectLibrary() = 0;
	virtual soOGLTextureSet* GetTextureSet() = 0;
};

// The OpenGL set-up of the buffer group: the context every other context
// shares its objects with, and the config views and pool contexts are made
// with. Both belong to the group (and the display) and live as long as it.
class roXIOGLGroupResources : public xIUnknown {
public:
	virtual zGLContext* GetSharedContext() = 0;
	virtual EGLConfig GetEGLConfig() = 0;
};

// A frame as an OpenGL rectangle texture (GL_TEXTURE_RECTANGLE, texel
// coordinates, RGBA). Called on a rendering thread with a context of the
// share group current.
class roXIOGLTexture : public xIUnknown {
public:
	// The texture that shows the frame (for a render target: finished and
	// fenced, as FinishAndGetTexture); 0 when there is none.
	virtual GLuint GetTexture() = 0;
	virtual bool HasTexture() = 0;
	// Completes drawing into a render target and gives its texture, safe to
	// sample on the calling thread's context; 0 for a frame that is not a
	// render target.
	virtual GLuint FinishAndGetTexture() = 0;
	virtual EGLConfig GetEGLConfig() = 0;
	// The content is stored upside down until the frame is next released.
	virtual void SetFlipped() = 0;
	virtual bool IsFlipped() = 0;
};

class roXIOGLTextureExtensions : public roXIOGLTexture {
public:
	// A YUV 4:2:2 frame's bytes as a rectangle texture half as wide, one
	// BGRA texel per pixel pair, for shaders that convert YUV themselves.
	// -1 for another colour space or no pixels; zerr_no_memory when the
	// copy or the texture name cannot be had.
	virtual int32_t UploadYUVAsBGRA(GLuint* outTexture) = 0;
};

// Drawing into a frame. BeginRendering, the drawing and EndRendering run on
// one thread; between them the frame's own context is current there.
class soXIRenderTarget : public xIUnknown {
public:
	// Mode 0 clears to opaque black before the first drawing after the
	// frame was released, mode 2 to transparent black; mode 1 keeps what
	// the frame holds. The pool's error when no context can be had.
	virtual int32_t BeginRendering(int32_t mode) = 0;
	// Gives the thread back the context it had before BeginRendering, or
	// none.
	virtual void EndRendering() = 0;
	virtual bool IsRenderTarget() = 0;
};
