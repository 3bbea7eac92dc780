#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "roCoreImageManager.h"
#include "zRecord.h"

class roGLSLProgram;

// Draws the filter library's filters with the programs of a program file
// ("filters.glsl"), one program per filter name, whose uniforms carry the
// filter's input keys: a float per scalar, distance, angle and time input,
// a rectangle sampler per image input, and "extent" (the output size) and
// "shadingSize" (of the shading input's picture). Every call runs with a
// context of the display current; the current projection maps (0, 0) to
// (width, height) onto the framebuffer drawn into.
//
// Programs and intermediate pictures are made on first need; a program
// that does not build answers its error and is tried again at the next
// call. Objects of the display's share group: the destructor frees them
// in whichever context is current, or in one of its own.
class roFilterDrawer {
public:
	static constexpr int32_t kSlots = 2;  // intermediate pictures for chains

	explicit roFilterDrawer(std::string programPath);
	~roFilterDrawer();
	roFilterDrawer(const roFilterDrawer&) = delete;
	roFilterDrawer& operator=(const roFilterDrawer&) = delete;

	const std::string& ProgramPath() const { return fProgramPath; }

	// The filter's output image over (0, 0)-(width, height), into the
	// framebuffer bound now. 0; -22 for a bad size; the program file's or
	// the program's error (-1 for a filter it has no program for).
	int32_t Draw(const roImageFilter& filter, int32_t width, int32_t height);
	// The same into intermediate picture slot (0 .. kSlots - 1); out
	// describes it (a picture of the drawer, valid until the next call
	// with that slot).
	int32_t DrawToImage(const roImageFilter& filter, int32_t width, int32_t height, int32_t slot,
		roFilterImage* out);
	// The shading picture read from the file once (an image the drawer
	// owns); -1 when it cannot be read.
	int32_t Shading(const char* path, roFilterImage* out);

private:
	struct Picture {
		GLuint texture = 0;
		int32_t width = 0;
		int32_t height = 0;
	};

	int32_t program_for(const char* name, roGLSLProgram** out);
	int32_t draw_pass(roGLSLProgram* program, const roImageFilter& filter, const roFilterImage* source,
		int32_t width, int32_t height);
	int32_t draw_blur(roGLSLProgram* program, const roImageFilter& filter, int32_t width, int32_t height);
	int32_t with_target(Picture* picture, int32_t width, int32_t height, const std::function<int32_t()>& body);
	void free_objects();

	std::string fProgramPath;
	zRecord fFile;
	bool fFileRead = false;
	std::map<std::string, std::unique_ptr<roGLSLProgram>> fPrograms;
	Picture fSlots[kSlots];
	Picture fBlurPass;   // the Gaussian blur's pass across
	Picture fBlurSmall;  // and down, at a wide blur's reduced size
	Picture fShading;
};
