#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "moMediaRecord.h"
#include "roRenderer.h"

class roBufferGroup;

// Helpers of the source renderer tests: frames of a plain buffer group
// owned by a renderer, outside programs and their pictures.

// A frame for the renderer in its own group, as a render operation gets
// it: the requested format is the operation's own copy.
struct roTestSourceFrame {
	roTestSourceFrame(roRenderer* renderer, const moMediaRecord& format);
	~roTestSourceFrame();
	roTestSourceFrame(const roTestSourceFrame&) = delete;
	roTestSourceFrame& operator=(const roTestSourceFrame&) = delete;

	uint8_t* Pixels();  // locked and unlocked at once: the test reads them
	int32_t RowBytes() const;
	// Blue, green, red, alpha of a pixel of a 32-bit frame.
	const uint8_t* At(int32_t x, int32_t y);

	roBufferGroup* group;
	moMediaRecord requested;
	roFrameRef ref;
};

// A render pass's context at a media time.
roRenderContext roTestPass(int64_t mediaTime, int64_t position = 0);

// A private folder of this process for made files, and a shell command's
// success (its standard output in output when given).
std::string roTestTempPath(const std::string& name);
bool roTestRun(const std::string& command, std::string* output = nullptr);

// Hands the build tree's movie-format plug-ins to the movie registry, once
// per process.
void roTestLoadMoviePlugins();
// A movie made by the ffmpeg program from its arguments (inputs and
// codecs) into the private folder, the first time it is asked for.
std::string roTestMovie(const std::string& name, const std::string& arguments);
// A 4-second 160 x 120 clip at 25 frames a second, losslessly coded.
std::string roTestLosslessMovie();
// ffmpeg's picture at a time in seconds, in its pixel format (uyvy422,
// bgra ...), rows packed.
std::vector<uint8_t> roTestFFmpegFrame(const std::string& path, double seconds, const char* pixelFormat);

// A binary PNM picture (P6, 8 bits): red, green, blue rows; false when the
// file is not one.
struct roTestRGBPicture {
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> rgb;
	const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};
bool roTestReadPNM(const std::string& path, roTestRGBPicture* out);
