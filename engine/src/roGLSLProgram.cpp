/*
 * Turns named shader texts from XML files into a linked OpenGL program and sets its uniforms.
 * ReadFile gathers a shared file and the program's own into one record, PrepareText assembles a
 * shader's source from it, and Load compiles the vertex and fragment shaders and then calls Link.
 * After that, textures and values are set by uniform name. Construction already creates an OpenGL
 * object, so a context must be current from then on.
 */
#include "roGLSLProgram.h"

#include <climits>
#include <filesystem>
#include <vector>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"

namespace {

// A 4:2:2 texel uploaded as BGRA holds Cr in x, Y0 in y, Cb in z and Y1 in
// w; the texts name them through these placeholders.
struct Placeholder {
	const char* name;
	const char* component;
};
constexpr Placeholder kPlaceholders[] = {
	{"TOLV_Y1_COMPONENT", "y"},
	{"TOLV_CR_COMPONENT", "x"},
	{"TOLV_Y0_COMPONENT", "w"},
	{"TOLV_CB_COMPONENT", "z"},
};

// The search resumes where the replacement was put, so the new text must not contain the old, or
// the loop would not end.
void replace_all(std::string* text, const std::string& from, const char* to)
{
	for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at))
		text->replace(at, from.size(), to);
}

// Without trimming: the texts keep their line ends for the preprocessor.
constexpr uint32_t kGLSLFileOptions = zXML::kOptAttributes | zXML::kOptText;
// Looked for in the same folder as the program file: a/blur.glsl brings in a/textured_quad.glsl.
constexpr const char* kSharedFile = "textured_quad.glsl";

const zRecord* named_element(const zRecord& programFile, const char* name)
{
	auto& root = const_cast<zRecord&>(programFile);  // the walk does not change the tree
	return root.FindChildByStrVariable(zStringID::ID("name"), name, true, UINT_MAX, zRecord::kMatchEqual);
}

// Joins the text of the direct children in order and passes over those that have none.
void append_text(const zRecord& element, std::string* out)
{
	for (int32_t i = 0; i < element.ChildCount(); i++) {
		const zRecord* child = element.Child(uint32_t(i));
		zVariable::TextBuffer buffer;
		const char* text = child->AsCString(kVarXMLText, nullptr, &buffer);
		if (text != nullptr)
			*out += text;
	}
}

std::string info_log(GLuint object, bool program)
{
	GLint length = 0;
	if (program)
		glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
	else
		glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
	// At least one zeroed byte, so an empty log still ends in a terminator and becomes an empty
	// string.
	std::vector<char> log(size_t(length > 0 ? length : 1), '\0');
	if (program)
		glGetProgramInfoLog(object, GLsizei(log.size()), nullptr, log.data());
	else
		glGetShaderInfoLog(object, GLsizei(log.size()), nullptr, log.data());
	return std::string(log.data());
}

}  // namespace

roGLSLProgram::roGLSLProgram()
	: fProgram(glCreateProgram())
{
}

roGLSLProgram::~roGLSLProgram()
{
	Release();
}

// The text named by the element's "head" comes first, then its own. Only one level is followed: a
// head's own "head" is not looked at. A head that cannot be found is a failure.
int32_t roGLSLProgram::PrepareText(const zRecord& programFile, const char* name, std::string* out)
{
	if (name == nullptr || out == nullptr)
		return -1;
	out->clear();
	const zRecord* element = named_element(programFile, name);
	if (element == nullptr)
		return -1;
	zVariable::TextBuffer buffer;
	if (const char* head = element->AsCString(zStringID::ID("head"), nullptr, &buffer); head != nullptr) {
		const zRecord* headElement = named_element(programFile, head);
		if (headElement == nullptr)
			return -1;
		append_text(*headElement, out);
	}
	append_text(*element, out);
	// Done after joining, so placeholders in the head text are replaced as well.
	for (const Placeholder& p : kPlaceholders)
		replace_all(out, p.name, p.component);
	return 0;
}

int32_t roGLSLProgram::ReadFile(const char* path, zRecord* out)
{
	if (path == nullptr || out == nullptr)
		return -1;
	// Emptied once, before both parses, so that elements of either file can be found in the one
	// record.
	out->MakeEmpty();
	const std::string shared = (std::filesystem::path(path).parent_path() / kSharedFile).string();
	if (int32_t err = zXML::ParseFile(kGLSLFileOptions, out, shared.c_str()); err != 0)
		return err;
	return zXML::ParseFile(kGLSLFileOptions, out, path);
}

// The output is written only on success; a shader that fails to compile is logged and deleted
// here.
int32_t roGLSLProgram::compile(GLenum type, const std::string& text, GLuint* out)
{
	const GLuint shader = glCreateShader(type);
	if (shader == 0)
		return -1;
	const char* source = text.c_str();
	// A null length array tells OpenGL that the source is zero-terminated.
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	GLint compiled = GL_FALSE;
	glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
	if (compiled != GL_TRUE) {
		zTrace::Default()->TraceNote("roGLSLProgram: %s shader does not compile: %s\n",
			type == GL_VERTEX_SHADER ? "vertex" : "fragment", info_log(shader, false).c_str());
		glDeleteShader(shader);
		return -1;
	}
	*out = shader;
	return 0;
}

// Stops at the first failure. A vertex shader compiled before that stays in fVertex until Release
// deletes it.
int32_t roGLSLProgram::Load(const zRecord& programFile, const char* vertexName, const char* fragmentName)
{
	std::string vertexText;
	std::string fragmentText;
	if (PrepareText(programFile, vertexName, &vertexText) != 0
		|| PrepareText(programFile, fragmentName, &fragmentText) != 0) {
		zTrace::Default()->TraceNote("roGLSLProgram: no program text %s or %s\n",
			vertexName != nullptr ? vertexName : "(null)", fragmentName != nullptr ? fragmentName : "(null)");
		return -1;
	}
	int32_t result = compile(GL_VERTEX_SHADER, vertexText, &fVertex);
	if (result == 0)
		result = compile(GL_FRAGMENT_SHADER, fragmentText, &fFragment);
	if (result == 0)
		result = Link();
	return result;
}

int32_t roGLSLProgram::Link()
{
	// Any of the three is 0 if its creation failed, and the program is also 0 after Release.
	if (fProgram == 0 || fVertex == 0 || fFragment == 0)
		return -29;
	glAttachShader(fProgram, fVertex);
	glAttachShader(fProgram, fFragment);
	glLinkProgram(fProgram);
	GLint linked = GL_FALSE;
	glGetProgramiv(fProgram, GL_LINK_STATUS, &linked);
	fLinked = linked == GL_TRUE;
	if (!fLinked) {
		zTrace::Default()->TraceNote("roGLSLProgram: program does not link: %s\n",
			info_log(fProgram, true).c_str());
		return -1;
	}
	return 0;
}

void roGLSLProgram::Use()
{
	glUseProgram(fProgram);
}

// The uniform receives the unit number, not the texture name. The filter setting belongs to the
// texture object, so it stays with the texture after this program is done. The unit is left active
// and the program in use.
void roGLSLProgram::BindTexture(const char* uniform, GLuint texture, int32_t unit, GLint filter)
{
	if (unit >= 0 && unit <= 3)
		glActiveTexture(GLenum(GL_TEXTURE0 + unit));
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glUseProgram(fProgram);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
	glUniform1i(glGetUniformLocation(fProgram, uniform), unit);
}

void roGLSLProgram::SetUniform1f(const char* uniform, float value)
{
	// glUniform calls act on the program in use, so it is selected first, and it stays selected.
	glUseProgram(fProgram);
	const GLint location = glGetUniformLocation(fProgram, uniform);
	if (location >= 0)
		glUniform1f(location, value);
}

// The count is in pairs: 3 reads six floats. Values stay in the program until set again, so they
// can be set ahead of the draw.
void roGLSLProgram::SetUniform2fv(const char* uniform, int32_t count, const float* values)
{
	glUseProgram(fProgram);
	const GLint location = glGetUniformLocation(fProgram, uniform);
	// The linker drops uniforms the shader does not use; their location is -1 and the value is
	// skipped.
	if (location >= 0)
		glUniform2fv(location, count, values);
}

// Zeroing the names makes a second call, such as the destructor's, do nothing. The object cannot
// be loaded again afterwards, as only the constructor creates a program.
void roGLSLProgram::Release()
{
	if (fProgram != 0)
		glDeleteProgram(fProgram);
	if (fVertex != 0)
		glDeleteShader(fVertex);
	if (fFragment != 0)
		glDeleteShader(fFragment);
	fProgram = 0;
	fVertex = 0;
	fFragment = 0;
	fLinked = false;
}
