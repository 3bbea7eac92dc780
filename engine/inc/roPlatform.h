#pragma once
#include <cstdint>
#include <string>

class roBufferGroup;
class zGLCapabilities;

// What the 3D system offers of the features the renderers draw with.
struct roGLFeatures {
	std::string renderer;  // the renderer's name, empty when unknown
	bool rectangleTextures = false;
	bool framebufferObjects = false;
	bool pixelBufferObjects = false;
	bool syncObjects = false;
	bool shaders = false;          // GLSL shader objects and fragment shaders
	bool fragmentPrograms = false; // the older assembly fragment programs

	// Reads them from a context's capabilities: a feature counts when the
	// OpenGL version has it in its core or an extension brings it.
	static roGLFeatures From(const zGLCapabilities& capabilities);
};

// What the machine can do, asked by the application's start-up, the mold
// setup, each output view and the platform's buffer groups; safe from any
// thread. The first query reads the features through a context of its
// own, made and destroyed on the calling thread, which it leaves with no
// current context; the process keeps what it read, so that later queries
// make no context and leave the calling thread's current one alone.
namespace roPlatform {

// 0 when the 3D system has every feature the renderers draw with;
// roerr_no_rectangle_textures, roerr_missing_3d_features, or
// roerr_no_3d_system when no context can be made. Writes the renderer
// and its shader findings to the trace log.
int32_t HasMinimum3DSystem();
// 0 when GLSL shaders can be used; roerr_shader_no_display,
// roerr_shader_no_context or roerr_no_shaders.
int32_t CheckShaderSupport();

// The judgements of both checks on a given feature set.
int32_t JudgeMinimum3DSystem(const roGLFeatures& features);
int32_t JudgeShaderSupport(const roGLFeatures& features);

// The features of the process's 3D system: 0, roerr_shader_no_display or
// roerr_shader_no_context (a failure is not kept: the next query tries
// again).
int32_t QueryFeatures(roGLFeatures* outFeatures);

bool CannotCaptureWithGPU();  // false

constexpr uint32_t kVideoGroupMemory = 2;  // CreateVideoBufferGroup flag
// With kVideoGroupMemory a memory display group, else the OpenGL video
// group; the caller owns the group, opens it and releases it.
// roerr_no_video_group without an out argument.
int32_t CreateVideoBufferGroup(roBufferGroup** outGroup, uint32_t flags);

}  // namespace roPlatform
