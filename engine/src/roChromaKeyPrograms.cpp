/*
 * Reads a program file into a buffer, deciphers it, parses it as XML and loads four GLSL programs
 * from its named vertex and fragment entries. Deciphering has to come before parsing, since both
 * work on the same buffer. The caller's set is replaced only after all four programs have loaded.
 */
#include "roChromaKeyPrograms.h"

#include "roProgramCipher.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// Without trimming: the program texts need their line ends for the
// preprocessor's directives and for line comments.
constexpr uint32_t kProgramFileOptions = zXML::kOptAttributes | zXML::kOptText;

int32_t load_one(const zRecord& file, const char* vertex, const char* fragment,
	std::unique_ptr<roGLSLProgram>* out)
{
	// The caller's pointer is set only on success; a program that fails to load is freed on
	// return.
	auto program = std::make_unique<roGLSLProgram>();
	const int32_t result = program->Load(file, vertex, fragment);
	if (result == 0)
		*out = std::move(program);
	return result;
}

}  // namespace

int32_t LoadShaderPrograms(roChromaKeyPrograms* programs, const char* path)
{
	if (programs == nullptr || path == nullptr)
		return -50;
	zBuffer buffer;
	zFileStream stream(path);
	int32_t result = stream.Open();
	if (result == 0)
		result = stream.ReadAll(&buffer);
	stream.Close();
	if (result == 0 && buffer.Length() >= 8)
		roProgramFile_Decipher(buffer.Data(), buffer.Length(), roProgramFile_KeyMaterial());
	zRecord file;
	const char* text = reinterpret_cast<const char*>(buffer.Data());
	result = zXML::ParseBuffer(kProgramFileOptions, &file, text != nullptr ? text : "",
		int32_t(buffer.Length()));
	if (result != 0)
		return result;
	// Loading stops at the first error and returns its code; the local set then frees whatever had
	// loaded, and *programs stays as it was.
	roChromaKeyPrograms loaded;
	if ((result = load_one(file, "rgb_to_ayuv_vertex", "rgb_to_ayuv_fragment", &loaded.rgbToAYUV)) != 0
		|| (result = load_one(file, "yuv_411_to_ayuv_vertex", "yuv_411_to_ayuv_fragment",
				&loaded.yuv411ToAYUV)) != 0
		|| (result = load_one(file, "yuv_422_to_ayuv_vertex", "yuv_422_to_ayuv_fragment",
				&loaded.yuv422ToAYUV)) != 0
		|| (result = load_one(file, "ayuv_to_argb_vertex", "ayuv_to_argb_fragment", &loaded.ayuvToARGB)) != 0)
		return result;
	*programs = std::move(loaded);
	return 0;
}
