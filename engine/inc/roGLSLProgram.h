#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>

class zRecord;

// One GLSL program built from two named texts of a program file (an XML
// tree: the text of name N is the text of the first element, depth-first
// from the root, whose attribute "name" is N, after the text its
// attribute "head" names, if any). Every call runs with the OpenGL context
// it was made in (or one sharing its objects) current.
class roGLSLProgram {
public:
	roGLSLProgram();  // creates the program object
	~roGLSLProgram();
	roGLSLProgram(const roGLSLProgram&) = delete;
	roGLSLProgram& operator=(const roGLSLProgram&) = delete;

	// Compiles both texts and links them. -1 for a missing text or a
	// compile or link failure (traced with the compiler's log); the
	// program is then left unlinked and draws nothing.
	int32_t Load(const zRecord& programFile, const char* vertexName, const char* fragmentName);
	// -29 unless both shaders are compiled; -1 when linking fails.
	int32_t Link();
	bool IsLinked() const { return fLinked; }

	// Binds a rectangle texture to a unit (0..3) with the filter and points
	// the sampler uniform at it; makes the program current.
	void BindTexture(const char* uniform, GLuint texture, int32_t unit, GLint filter);
	void SetUniform1f(const char* uniform, float value);
	void SetUniform2fv(const char* uniform, int32_t count, const float* values);  // an array of vec2
	void Use();
	GLuint Program() const { return fProgram; }

	void Release();  // deletes the program and shader objects

	// The named text with the 4:2:2 texel placeholders replaced; -1 when no
	// element has that name or the head it names.
	static int32_t PrepareText(const zRecord& programFile, const char* name, std::string* out);
	// Reads a program file into out (emptied first) after the shared one
	// beside it, "textured_quad.glsl", which holds the vertex stage and the
	// fragment head of the programs drawing a textured quad. The parse
	// error of the first file that fails.
	static int32_t ReadFile(const char* path, zRecord* out);

private:
	int32_t compile(GLenum type, const std::string& text, GLuint* out);

	GLuint fProgram = 0;
	GLuint fVertex = 0;
	GLuint fFragment = 0;
	bool fLinked = false;
};
