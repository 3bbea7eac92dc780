#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the OpenGL implementation behind a context offers: its names, its
// version, its extensions and the limits the renderers size textures and
// framebuffers by. A plain value; Query fills it from the context current
// on the calling thread.
class zGLCapabilities {
public:
	// zerr_gl_not_current without a current context. On failure *out is
	// left empty.
	static int32_t Query(zGLCapabilities* out);

	const std::string& Vendor() const { return fVendor; }
	const std::string& Renderer() const { return fRenderer; }
	const std::string& Version() const { return fVersion; }
	const std::string& ShadingLanguageVersion() const { return fShadingLanguageVersion; }

	// 10 * major + minor, e.g. 45 for 4.5; 0 when unknown.
	int32_t GLVersion() const { return fGLVersion; }

	// Whole names only: "GL_EXT_texture" is not found in
	// "GL_EXT_texture_rectangle".
	bool HasExtension(std::string_view name) const;

	// A renderer that draws on the processor (llvmpipe, softpipe, swrast).
	bool IsSoftware() const;

	// In pixels; 0 when the implementation has no such texture.
	int32_t MaxTextureSize() const { return fMaxTextureSize; }
	int32_t MaxRectangleTextureSize() const { return fMaxRectangleTextureSize; }
	int32_t MaxRenderbufferSize() const { return fMaxRenderbufferSize; }

private:
	void read_extensions();
	void read_limits();

	std::string fVendor;
	std::string fRenderer;
	std::string fVersion;
	std::string fShadingLanguageVersion;
	int32_t fGLVersion = 0;
	std::vector<std::string> fExtensions;  // sorted
	int32_t fMaxTextureSize = 0;
	int32_t fMaxRectangleTextureSize = 0;
	int32_t fMaxRenderbufferSize = 0;
};
