/*
 * Works out which OpenGL features the system offers, judges them against the program's needs, and
 * makes video buffer groups. A query makes a short-lived context current, reads the capabilities
 * and reduces them to a set of flags. The first success is cached under a lock, and later queries
 * copy it without making a context. The judging functions look only at the flags passed to them,
 * while the checks built on them query first.
 */
#include "roPlatform.h"

#include <memory>
#include <mutex>
#include <optional>

#include "roErrors.h"
#include "roMemoryDisplayGroup.h"
#include "roOGLBufferGroup.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zTrace.h"

namespace {

// A context of the check's own, current on this thread while it lives.
class CheckContext {
public:
	int32_t Make()
	{
		zGLDisplay* display = nullptr;
		if (zGLDisplay::Open(&display) != 0)
			return roerr_shader_no_display;
		zGLContext* context = nullptr;
		if (zGLContext::Create(&context) != 0)
			return roerr_shader_no_context;
		fContext.reset(context);
		if (fContext->MakeCurrent() != 0)
			return roerr_shader_no_context;
		return 0;
	}
	// Runs before fContext is destroyed, so the context is no longer current when it goes; it also
	// runs after a Make that failed.
	~CheckContext()
	{
		zGLContext::ClearCurrent();
	}

private:
	std::unique_ptr<zGLContext> fContext;
};

// The features as the first successful query read them: the display they
// come from is the process's own until it ends (zGLDisplay), so they hold
// as long; a failed read is not kept.
std::mutex gFeaturesLock;
std::optional<roGLFeatures> gFeatures;  // guarded by gFeaturesLock

}  // namespace

roGLFeatures roGLFeatures::From(const zGLCapabilities& caps)
{
	// A high enough version settles a feature, otherwise extensions must. With 30, framebuffer
	// objects pass outright, but rectangle textures and sync objects still need an extension.
	// Fragment programs rest on their extension alone.
	const int32_t version = caps.GLVersion();
	roGLFeatures features;
	features.renderer = caps.Renderer();
	features.rectangleTextures = version >= 31 || caps.HasExtension("GL_ARB_texture_rectangle") ||
		caps.HasExtension("GL_EXT_texture_rectangle") || caps.HasExtension("GL_NV_texture_rectangle");
	features.framebufferObjects = version >= 30 || caps.HasExtension("GL_ARB_framebuffer_object") ||
		caps.HasExtension("GL_EXT_framebuffer_object");
	features.pixelBufferObjects = version >= 21 || caps.HasExtension("GL_ARB_pixel_buffer_object") ||
		caps.HasExtension("GL_EXT_pixel_buffer_object");
	features.syncObjects = version >= 32 || caps.HasExtension("GL_ARB_sync");
	features.shaders = version >= 20 ||
		(caps.HasExtension("GL_ARB_shader_objects") && caps.HasExtension("GL_ARB_fragment_shader"));
	features.fragmentPrograms = caps.HasExtension("GL_ARB_fragment_program");
	return features;
}

namespace {

int32_t read_features(std::optional<roGLFeatures>* outFeatures)
{
	CheckContext context;
	if (int32_t err = context.Make(); err != 0)
		return err;
	zGLCapabilities caps;
	if (zGLCapabilities::Query(&caps) != 0)
		return roerr_shader_no_context;
	*outFeatures = roGLFeatures::From(caps);
	return 0;
}

}  // namespace

namespace roPlatform {

int32_t QueryFeatures(roGLFeatures* outFeatures)
{
	if (outFeatures == nullptr)
		return roerr_shader_no_context;
	*outFeatures = roGLFeatures{};
	{
		std::lock_guard<std::mutex> hold(gFeaturesLock);
		if (gFeatures.has_value()) {
			*outFeatures = *gFeatures;
			return 0;
		}
	}
	// Read without the lock, which is never held around the window
	// system's own: two first queries may both read, and agree.
	std::optional<roGLFeatures> read;
	if (int32_t err = read_features(&read); err != 0)
		return err;
	std::lock_guard<std::mutex> hold(gFeaturesLock);
	// Another thread may have stored its result since the first look; that one is kept and this
	// one dropped, so callers all get the same value.
	if (!gFeatures.has_value())
		gFeatures = read;
	*outFeatures = *gFeatures;
	return 0;
}

int32_t JudgeMinimum3DSystem(const roGLFeatures& features)
{
	// Tested first, so a system lacking several features reports the missing rectangle textures.
	// Fragment programs don't count towards the verdict.
	if (!features.rectangleTextures)
		return roerr_no_rectangle_textures;
	if (!features.framebufferObjects || !features.pixelBufferObjects || !features.syncObjects ||
		!features.shaders)
		return roerr_missing_3d_features;
	return 0;
}

int32_t JudgeShaderSupport(const roGLFeatures& features)
{
	return features.shaders ? 0 : roerr_no_shaders;
}

int32_t HasMinimum3DSystem()
{
	roGLFeatures features;
	// Any query failure becomes this one code, whereas CheckShaderSupport passes the original on.
	// A final result of 0 means the minimum is met.
	if (QueryFeatures(&features) != 0)
		return roerr_no_3d_system;
	zTrace::Default()->TraceNote("roPlatform::HasMinimum3DSystem() - (%s %s) \"%s\"\n",
		features.fragmentPrograms ? "ARB_fragment" : "NO ARB_fragment",
		features.shaders ? "GLSL" : "NO GLSL",
		features.renderer.empty() ? "unknown renderer" : features.renderer.c_str());
	return JudgeMinimum3DSystem(features);
}

int32_t CheckShaderSupport()
{
	roGLFeatures features;
	if (int32_t err = QueryFeatures(&features); err != 0)
		return err;
	return JudgeShaderSupport(features);
}

bool CannotCaptureWithGPU()
{
	return false;
}

int32_t CreateVideoBufferGroup(roBufferGroup** outGroup, uint32_t flags)
{
	if (outGroup == nullptr)
		return roerr_no_video_group;
	*outGroup = nullptr;
	// Only this bit of flags is looked at. The group comes from new and no pointer to it is kept
	// here, so releasing it falls to the caller.
	if ((flags & kVideoGroupMemory) != 0)
		*outGroup = new roMemoryDisplayGroup;
	else
		*outGroup = new roOGLBufferGroup;
	return 0;
}

}  // namespace roPlatform
