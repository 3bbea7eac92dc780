/*
 * Converts a packed 4:2:2 picture to RGB by drawing once into the destination texture. Convert
 * uploads the bytes to a temporary texture, attaches the destination to a temporary framebuffer
 * and runs the shared shader program over its whole area. SavedState brackets that work, so the
 * caller's bindings come back on success and on failure alike. The program is built under a lock
 * on first use and then reused, while the texture and framebuffer last for one call.
 */
#include "roOGLYCbCrPass.h"

#include <mutex>

#include "zErrors.h"

namespace {

// Texel channels after a BGRA upload of '2vuy' (Cb Y0 Cr Y1): b Cb, g Y0,
// r Cr, a Y1; of 'yuvs' (Y0 Cb Y1 Cr): b Y0, g Cb, r Y1, a Cr.
constexpr const char* kFragment = R"(#version 120
#extension GL_ARB_texture_rectangle : require
uniform sampler2DRect source;
uniform float yuvs;
void main()
{
	float x = floor(gl_FragCoord.x);
	vec4 t = texture2DRect(source, vec2(floor(x / 2.0) + 0.5, gl_FragCoord.y));
	bool second = mod(x, 2.0) >= 1.0;
	float y, cb, cr;
	if (yuvs > 0.5) {
		y = second ? t.r : t.b;
		cb = t.g;
		cr = t.a;
	} else {
		y = second ? t.a : t.g;
		cb = t.b;
		cr = t.r;
	}
	float l = 1.164383 * (y - 16.0 / 255.0);
	cb -= 128.0 / 255.0;
	cr -= 128.0 / 255.0;
	gl_FragColor = vec4(l + 1.596027 * cr, l - 0.391762 * cb - 0.812968 * cr, l + 2.017232 * cb, 1.0);
}
)";

// Passes positions through untransformed, so the caller's matrices have no effect and a quad from
// -1 to 1 fills the viewport.
constexpr const char* kVertex = R"(#version 120
void main()
{
	gl_Position = gl_Vertex;
}
)";

// Returns 0 if compilation fails, with the shader object already deleted.
GLuint compile(GLenum kind, const char* text)
{
	GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &text, nullptr);
	glCompileShader(shader);
	GLint ok = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (ok != GL_TRUE) {
		glDeleteShader(shader);
		return 0;
	}
	return shader;
}

// Programs are shared by every context of the share group, so one serves
// the process; made on first use and kept.
std::mutex gProgramLock;
GLuint gProgram = 0;  // guarded by gProgramLock

// The lock is held through the whole build, so two threads cannot both make a program. A failed
// build leaves gProgram at 0, and the next call tries again.
GLuint program()
{
	std::lock_guard<std::mutex> lock(gProgramLock);
	if (gProgram != 0)
		return gProgram;
	GLuint vertex = compile(GL_VERTEX_SHADER, kVertex);
	GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragment);
	if (vertex != 0 && fragment != 0) {
		GLuint made = glCreateProgram();
		glAttachShader(made, vertex);
		glAttachShader(made, fragment);
		glLinkProgram(made);
		GLint ok = GL_FALSE;
		glGetProgramiv(made, GL_LINK_STATUS, &ok);
		if (ok == GL_TRUE)
			gProgram = made;
		else
			glDeleteProgram(made);
	}
	// GL ignores the name 0, so a failed compile needs no test here. Shaders attached to a linked
	// program live on until that program is deleted.
	glDeleteShader(vertex);
	glDeleteShader(fragment);
	return gProgram;
}

// The state the pass changes, given back when it ends.
struct SavedState {
	GLint framebuffer = 0, program = 0, texture = 0, active = 0;
	GLint viewport[4] = {};
	SavedState()
	{
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
		glGetIntegerv(GL_CURRENT_PROGRAM, &program);
		glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
		// The active unit is read before this switch and the texture binding after it, so the
		// binding saved is that of unit 0, the one the pass uses.
		glActiveTexture(GL_TEXTURE0);
		glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &texture);
		glGetIntegerv(GL_VIEWPORT, viewport);
		glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
	}
	~SavedState()
	{
		glPopAttrib();
		glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
		// Still on unit 0 here; the caller's unit must be reselected after this bind, or the
		// texture would land on the wrong unit.
		glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(texture));
		glActiveTexture(GLenum(active));
		glUseProgram(GLuint(program));
		glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
	}
};

}  // namespace

namespace roOGLYCbCrPass {

int32_t Convert(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
	uint32_t colourSpace, GLuint destination)
{
	if (pixels == nullptr || width < 2 || height < 1 || destination == 0)
		return zerr_bad_argument;
	const GLuint converter = program();
	if (converter == 0)
		return zerr_failed;

	SavedState saved;
	GLuint source = 0;
	glGenTextures(1, &source);
	glBindTexture(GL_TEXTURE_RECTANGLE, source);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	// Row length counts texels of 4 bytes: a 720-pixel row of 1440 bytes gives 360, and longer
	// rows have their padding skipped.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / 4);
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width / 2, height, 0, GL_BGRA,
		GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

	// Framebuffer objects are not shared: one for this pass only.
	GLuint framebuffer = 0;
	glGenFramebuffers(1, &framebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, destination, 0);
	int32_t result = zerr_failed;
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
		glViewport(0, 0, width, height);
		glDisable(GL_BLEND);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		glUseProgram(converter);
		glUniform1i(glGetUniformLocation(converter, "source"), 0);
		glUniform1f(glGetUniformLocation(converter, "yuvs"), colourSpace == 'yuvs' ? 1.0f : 0.0f);
		// One fragment is shaded per destination pixel: pixel 5 reads texel 2 and takes its second
		// luma, pixel 4 the first luma of the same texel. Source row 0 lands in destination row 0.
		glBegin(GL_QUADS);
		glVertex2f(-1, -1);
		glVertex2f(1, -1);
		glVertex2f(1, 1);
		glVertex2f(-1, 1);
		glEnd();
		result = 0;
	}
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved.framebuffer));
	glDeleteFramebuffers(1, &framebuffer);
	glDeleteTextures(1, &source);
	return result;
}

}  // namespace roOGLYCbCrPass
