#pragma once
#include <cstdint>
#include <epoxy/gl.h>

class zGLContext;

// An offscreen target for GPU effects: a framebuffer object with one RGBA8
// rectangle texture. Draw into it by binding GetFramebuffer() with a
// viewport of its size; sample GetTexture() (texel coordinates) afterwards.
//
// Every call makes the given context current for its span (or uses it
// when it already is) and leaves the caller's context as it was. The
// framebuffer belongs to that context; the texture is shared. The owner
// calls Destroy with the same context before it lets the target go: the
// destructor frees nothing, since no context may be current then.
class soFramebufferTarget {
public:
	soFramebufferTarget() = default;
	soFramebufferTarget(const soFramebufferTarget&) = delete;
	soFramebufferTarget& operator=(const soFramebufferTarget&) = delete;

	// Forgets both names without freeing them.
	void Init();
	// Makes the texture and the framebuffer at width x height: 0 when the
	// framebuffer is complete, zerr_gl_framebuffer_incomplete otherwise
	// (the names stay recorded, so Destroy still frees them). The
	// framebuffer bound before the call is bound again after it, and the
	// unpack state is left as it was.
	int32_t Create(zGLContext* context, int32_t width, int32_t height);
	// Deletes what there is; a second call does nothing.
	void Destroy(zGLContext* context);
	// Nothing when the size is the recorded one; otherwise Destroy, Create.
	int32_t Resize(zGLContext* context, int32_t width, int32_t height);

	GLuint GetTexture() const { return fTexture; }
	GLuint GetFramebuffer() const { return fFramebuffer; }
	int32_t Width() const { return fWidth; }
	int32_t Height() const { return fHeight; }

private:
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	GLuint fFramebuffer = 0;  // 0 when none
	GLuint fTexture = 0;      // GL_TEXTURE_RECTANGLE; 0 when none
};

// Whether the context draws its fragments on the processor: its renderer
// string names one of Mesa's software rasterisers (llvmpipe, softpipe,
// swrast). False for a null context or one that cannot be made current
// here. The shader helpers keep their programs short on such a path.
bool soIsSoftwareFragmentPath(zGLContext* context);
// The same question about a renderer string (GL_RENDERER); false for null.
bool soNamesSoftwareRasteriser(const char* renderer);
