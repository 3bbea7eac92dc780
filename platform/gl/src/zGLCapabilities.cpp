/*
 * Takes a snapshot of the current GL context's names, version, extensions and limits, so later
 * questions need no context. The steps of Query build on each other: the version decides how the
 * extensions are listed, and version and extensions together decide which limits are asked. The
 * result is built aside and moved to the caller at the end.
 */
#include "zGLCapabilities.h"

#include <algorithm>
#include <cstdio>

#include "zErrors.h"
#include "zGLPrivate.h"

namespace {

std::string string_of(GLenum name)
{
	const GLubyte* text = glGetString(name);
	return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// GL_VERSION starts "major.minor", whatever vendor text follows.
int32_t version_number(const std::string& version)
{
	int major = 0;
	int minor = 0;
	// "4.5 (Compatibility Profile)" gives 45. A minor above 9 is refused because 3.10 would come
	// out as 40, the same as 4.0; text before the digits gives 0 too.
	if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0 || minor > 9)
		return 0;
	return major * 10 + minor;
}

int32_t integer_of(GLenum name)
{
	GLint value = 0;
	glGetIntegerv(name, &value);
	return value;
}

}  // namespace

int32_t zGLCapabilities::Query(zGLCapabilities* out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = zGLCapabilities();
	if (zGLCurrentContext() == EGL_NO_CONTEXT)
		return zerr_gl_not_current;

	zGLCapabilities found;
	found.fVendor = string_of(GL_VENDOR);
	found.fRenderer = string_of(GL_RENDERER);
	found.fVersion = string_of(GL_VERSION);
	found.fShadingLanguageVersion = string_of(GL_SHADING_LANGUAGE_VERSION);
	found.fGLVersion = version_number(found.fVersion);
	found.read_extensions();
	found.read_limits();
	*out = std::move(found);
	return 0;
}

void zGLCapabilities::read_extensions()
{
	if (fGLVersion >= 30) {
		GLint count = integer_of(GL_NUM_EXTENSIONS);
		for (GLint i = 0; i < count; i++) {
			if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, GLuint(i)))
				fExtensions.emplace_back(reinterpret_cast<const char*>(name));
		}
	} else {
		std::string all = string_of(GL_EXTENSIONS);
		for (size_t start = 0; start < all.size();) {
			// With "A  B" the ends are 1, 2 and 4: the empty piece between the two blanks is
			// skipped, and the last start, 5, passes the size and ends the loop.
			size_t end = std::min(all.find(' ', start), all.size());
			if (end > start)
				fExtensions.emplace_back(all, start, end - start);
			start = end + 1;
		}
	}
	std::sort(fExtensions.begin(), fExtensions.end());
	fExtensions.erase(std::unique(fExtensions.begin(), fExtensions.end()), fExtensions.end());
}

// Each limit is asked only where the implementation knows the name, so no
// query leaves an error behind on the context.
void zGLCapabilities::read_limits()
{
	fMaxTextureSize = integer_of(GL_MAX_TEXTURE_SIZE);
	if (fGLVersion >= 31 || HasExtension("GL_ARB_texture_rectangle")
		|| HasExtension("GL_EXT_texture_rectangle") || HasExtension("GL_NV_texture_rectangle"))
		fMaxRectangleTextureSize = integer_of(GL_MAX_RECTANGLE_TEXTURE_SIZE);
	if (fGLVersion >= 30 || HasExtension("GL_ARB_framebuffer_object")
		|| HasExtension("GL_EXT_framebuffer_object"))
		fMaxRenderbufferSize = integer_of(GL_MAX_RENDERBUFFER_SIZE);
}

bool zGLCapabilities::HasExtension(std::string_view name) const
{
	// Relies on the sorting done in read_extensions; an object never filled has an empty list and
	// finds nothing.
	return std::binary_search(fExtensions.begin(), fExtensions.end(), name);
}

bool zGLCapabilities::IsSoftware() const
{
	std::string_view renderer(fRenderer);
	// The first two names count only at the start, the last phrase anywhere.
	return renderer.starts_with("llvmpipe") || renderer.starts_with("softpipe")
		|| renderer.find("Software Rasterizer") != std::string_view::npos;
}
