/*
 * Gives renderer tests frames to draw into and ffmpeg pictures to compare them with. A
 * roTestSourceFrame takes a frame from its own buffer group in its constructor and lets the group
 * go in its destructor, so the pixels are read in between. Movies are made by shell commands in
 * one folder per process, and a later call with the same name finds the file there.
 */
#include "roSourceTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "zTestPaths.h"

roTestSourceFrame::roTestSourceFrame(roRenderer* renderer, const moMediaRecord& format)
	: group(new roBufferGroup), requested(format)
{
	// ref points at this object's own record, so a copied holder would still point into the first
	// one.
	ref.format = &requested;
	group->BeginPass();
	EXPECT_EQ(renderer->GetFrame(group, &requested, 1, 0, 1, &ref), 0);
	group->EndPass();
}

roTestSourceFrame::~roTestSourceFrame()
{
	group->Release();
}

uint8_t* roTestSourceFrame::Pixels()
{
	auto* pixels = static_cast<uint8_t*>(ref.frame->LockPixels());
	ref.frame->UnlockPixels();
	return pixels;
}

int32_t roTestSourceFrame::RowBytes() const
{
	return ref.frame->AsInt32(kMoBytesPerRow, 0);
}

const uint8_t* roTestSourceFrame::At(int32_t x, int32_t y)
{
	// x and y must lie inside the frame. With 640-byte rows, At(3, 2) is 2 * 640 + 3 * 4 = 1292
	// bytes in.
	return Pixels() + int64_t(y) * RowBytes() + x * 4;
}

roRenderContext roTestPass(int64_t mediaTime, int64_t position)
{
	roRenderContext context;
	context.mediaTime = mediaTime;
	context.position = position;
	return context;
}

std::string roTestTempPath(const std::string& name)
{
	static const std::string folder = [] {
		// The process id keeps test programs that run at the same time out of each other's files.
		std::string made = std::filesystem::temp_directory_path() / ("ro_sources_" + std::to_string(getpid()));
		std::filesystem::create_directories(made);
		return made;
	}();
	return folder + "/" + name;
}

bool roTestRun(const std::string& command, std::string* output)
{
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return false;
	char chunk[4096];
	size_t got = 0;
	// Reads to the end even when no output is wanted, so the command neither blocks on a full pipe
	// nor loses its reader.
	while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
		if (output != nullptr)
			output->append(chunk, got);
	}
	return pclose(pipe) == 0;
}

bool roTestReadPNM(const std::string& path, roTestRGBPicture* out)
{
	std::ifstream file(path, std::ios::binary);
	std::string magic;
	int32_t maxValue = 0;
	file >> magic >> out->width >> out->height >> maxValue;
	if (!file || magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0)
		return false;
	file.get();  // the one white-space byte before the samples
	out->rgb.resize(size_t(out->width) * out->height * 3);
	file.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
	// Fewer samples than the header promises set the stream's fail bit and give false, with out
	// already resized.
	return bool(file);
}

void roTestLoadMoviePlugins()
{
	static jigManager* plugins = [] {
		auto* made = new jigManager;
		made->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)plugins;
}

std::string roTestMovie(const std::string& name, const std::string& arguments)
{
	const std::string path = roTestTempPath(name);
	// Just the name is looked up: other arguments under a name already made return the earlier
	// movie.
	if (!std::filesystem::exists(path) && !roTestRun("ffmpeg -nostdin -v error -y " + arguments + " " + path))
		ADD_FAILURE() << "cannot make " << name;
	return path;
}

std::string roTestLosslessMovie()
{
	return roTestMovie("ffv1.mov", "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -c:v ffv1");
}

std::vector<uint8_t> roTestFFmpegFrame(const std::string& path, double seconds, const char* pixelFormat)
{
	char time[32];
	std::snprintf(time, sizeof time, "%.3f", seconds);
	std::string bytes;
	EXPECT_TRUE(roTestRun(std::string("ffmpeg -nostdin -v error -ss ") + time + " -i " + path +
		" -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " -", &bytes));
	return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
