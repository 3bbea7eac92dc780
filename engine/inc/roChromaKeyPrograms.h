#pragma once
#include <cstdint>
#include <memory>

#include "roGLSLProgram.h"

// The GPU chroma key's four programs, loaded from the enciphered program
// file "tamb.dat".
struct roChromaKeyPrograms {
	std::unique_ptr<roGLSLProgram> rgbToAYUV;
	std::unique_ptr<roGLSLProgram> yuv411ToAYUV;
	std::unique_ptr<roGLSLProgram> yuv422ToAYUV;
	std::unique_ptr<roGLSLProgram> ayuvToARGB;

	bool IsLoaded() const { return ayuvToARGB != nullptr; }
};

// Reads the program file at path, deciphers it (8 bytes or more) with the
// built-in key material, parses it and builds the four programs on the
// current context. 0; else the read or parse error, or -1 when a program
// does not compile or link; the set then stays as it was.
int32_t LoadShaderPrograms(roChromaKeyPrograms* programs, const char* path);
