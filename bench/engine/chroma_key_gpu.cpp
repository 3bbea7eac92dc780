/*
 * Times green-screen keying through OpenGL at two levels. BM_GPUKey422 drives the two shader
 * programs directly, with textures and framebuffers of its own; BM_GLckRenderer422 runs the whole
 * roOGLChromaKeyRenderer on frames of a video buffer group, with its settings in a theater table.
 * Both need a current context before any other GL work and let go of their GL objects before
 * clearing it. GL calls may only queue work, so each iteration ends with glFinish to bring the
 * drawing into the measured time.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moPilt.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyParams.h"
#include "roChromaKeyPrograms.h"
#include "roChromaKeyer.h"
#include "roEngineModule.h"
#include "roFieldIDs.h"
#include "roOGLBufferGroup.h"
#include "roOGLChromaKeyRenderer.h"
#include "roOGLTexture.h"
#include "roPlatform.h"
#include "xRef.h"
#include "zBoot.h"
#include "zGLContext.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTestPaths.h"

// The GPU key's two passes at 1920 x 1080 on the context's renderer
// (llvmpipe here): a '2vuy' green-screen frame uploaded as a half-width
// BGRA texture, pass 1 through yuv_422_to_ayuv into an intermediate target,
// pass 2 through ayuv_to_argb into the output target, finished with
// glFinish. The upload of the frame is timed with the passes; the key
// table's texture is made once.

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

// Returns a texture the caller must delete, and leaves it bound on the active unit. A null bgra
// reserves storage without contents, as for the render targets and for the source that is filled
// in the loop.
GLuint make_texture(int32_t width, int32_t height, const void* bgra, GLint filter)
{
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	// This format and type take blue from a word's lowest byte and alpha from its highest, so
	// word(98, 152, 91, 152) arrives as blue 98, green 152, red 91 and alpha 152.
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
		GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
	return texture;
}

// Covers the whole viewport. Rectangle textures are addressed in texels, not 0 to 1, hence the
// coordinates up to 1920 and 1080; they are the same in both passes, also for the first, whose
// source is 960 texels wide.
void draw_quad()
{
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(-1.0f, -1.0f);
	glTexCoord2f(0.0f, float(kHeight));
	glVertex2f(-1.0f, 1.0f);
	glTexCoord2f(float(kWidth), float(kHeight));
	glVertex2f(1.0f, 1.0f);
	glTexCoord2f(float(kWidth), 0.0f);
	glVertex2f(1.0f, -1.0f);
	glEnd();
}

// Packs two pixels that share one Cb and Cr, the first argument in the lowest byte. Nothing is
// masked, so each value must be within 0 to 255 or it spills into its neighbour.
uint32_t word(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1)
{
	return cb | y0 << 8 | cr << 16 | y1 << 24;
}

void BM_GPUKey422(benchmark::State& state)
{
	zGLContext* raw = nullptr;
	if (zGLContext::Create(&raw) != 0 || raw->MakeCurrent() != 0) {
		state.SkipWithError("no OpenGL context");
		return;
	}
	std::unique_ptr<zGLContext> context(raw);
	roChromaKeyPrograms programs;
	if (LoadShaderPrograms(&programs, zTestPath("RO_TAMB_DAT")) != 0) {
		state.SkipWithError("the program file does not load");
		return;
	}
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	roChromaKeyTables tables;
	roChromaKey_BuildTables(params, &tables);
	std::vector<uint32_t> lut(256 * 256);
	for (size_t i = 0; i < lut.size(); i++) {
		const uint32_t e = tables.keyTable[i];
		// Rearranges a key table entry for the upload above: the top byte stays as alpha, byte 1
		// moves to red, byte 2 to blue, and byte 0 is dropped. For example 0xAA332211 becomes
		// 0xAA220033.
		lut[i] = (e & 0xFF000000u) | ((e >> 8) & 0xFF) << 16 | ((e >> 16) & 0xFF);
	}
	std::vector<uint32_t> words(size_t(kWidth / 2) * kHeight, word(98, 152, 91, 152));
	// The grey square covers rows 270 to 809 and words 240 to 719, which are pixels 480 to 1439: a
	// quarter of the picture.
	for (int32_t row = kHeight / 4; row < kHeight * 3 / 4; row++)
		for (int32_t w = kWidth / 8; w < kWidth * 3 / 8; w++)
			words[size_t(row * (kWidth / 2) + w)] = word(128, 126, 128, 126);
	const GLuint source = make_texture(kWidth / 2, kHeight, nullptr, GL_NEAREST);
	const GLuint lutTexture = make_texture(256, 256, lut.data(), GL_NEAREST);
	const GLuint ayuv = make_texture(kWidth, kHeight, nullptr, GL_NEAREST);
	const GLuint output = make_texture(kWidth, kHeight, nullptr, GL_NEAREST);
	// One framebuffer per pass. The texture ayuv is the target of the first and the input of the
	// second, so the passes must stay in this order and cannot share a target.
	GLuint framebuffers[2] = {};
	glGenFramebuffers(2, framebuffers);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, ayuv, 0);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, output, 0);
	glViewport(0, 0, kWidth, kHeight);
	for (auto _ : state) {
		// Unit 1 is used further down for the key table, so unit 0 is selected again before the
		// direct bind and upload, which act on the active unit.
		glActiveTexture(GL_TEXTURE0);
		glBindTexture(GL_TEXTURE_RECTANGLE, source);
		glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, kWidth / 2, kHeight, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
		programs.yuv422ToAYUV->BindTexture("tex", source, 0, GL_NEAREST);
		programs.yuv422ToAYUV->BindTexture("lut", lutTexture, 1, GL_NEAREST);
		draw_quad();
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
		programs.ayuvToARGB->BindTexture("tex", ayuv, 0, GL_NEAREST);
		// The cut-offs are passed as fractions of 255: 225 becomes about 0.882.
		programs.ayuvToARGB->SetUniform1f("norm_white_cutoff", 225.0f / 255.0f);
		programs.ayuvToARGB->SetUniform1f("norm_black_cutoff", 0.0f);
		programs.ayuvToARGB->SetUniform1f("edge_cleanup", 3.0f);
		draw_quad();
		glFinish();
	}
	// A program in use is not really deleted until it is no longer current, so it is unbound
	// before the clean-up.
	glUseProgram(0);
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteFramebuffers(2, framebuffers);
	const GLuint textures[] = {source, lutTexture, ayuv, output};
	glDeleteTextures(4, textures);
	// Drops the programs while the context is still current; left to the end of the scope, they
	// would go after ClearCurrent.
	programs = roChromaKeyPrograms();
	zGLContext::ClearCurrent();
}

// These objects are constructed during static initialisation, ahead of the zBoot::Startup call in
// BM_GLckRenderer422.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

// Sets no row length, so code that writes pixels has to ask the frame for it.
moMediaRecord video_format(uint32_t colourSpace)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, kWidth);
	format.SetInt32(kMoHeight, kHeight);
	format.SetUInt32(kMoColourSpace, colourSpace);
	return format;
}

// The 'GLck' renderer itself: a new '2vuy' picture each frame (its upload
// included), both passes into a render target of the video group, the
// target finished.
void BM_GLckRenderer422(benchmark::State& state)
{
	// The library may call this function several times while it settles the iteration count; the
	// static makes Startup run only once.
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
	roBufferGroup* raw = nullptr;
	if (roPlatform::CreateVideoBufferGroup(&raw, 0) != 0) {
		state.SkipWithError("no video group");
		return;
	}
	// The cast is unchecked and relies on the platform's video group being the OpenGL one.
	xRef<roOGLBufferGroup> group(static_cast<roOGLBufferGroup*>(raw));
	zGLContext* rawContext = nullptr;
	if (group->Open() != 0 || zGLContext::Create(&rawContext) != 0 || rawContext->MakeCurrent() != 0) {
		state.SkipWithError("no OpenGL context");
		return;
	}
	std::unique_ptr<zGLContext> context(rawContext);
	zTable theater("theater", 0);
	const int32_t configID = theater.InsertRecord(new zRecord);
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	params.keyingOn = 1;
	params.modificationCounter = 1;
	// The settings live in a table record. The event carries only that record's ID and the render
	// context carries the table, so both must be filled in to lead to them.
	roChromaKeyAccessor(theater.GetRecord(configID)).SetSettings(params);
	zRecord event;
	event.SetInt32(kRoFieldChromaConfigID, configID);
	roRenderContext renderContext;
	renderContext.theater = &theater;
	{
		// The inner block ends before ClearCurrent, so the renderer and both frames are released
		// while the context is current.
		xRef<roOGLChromaKeyRenderer> renderer(new roOGLChromaKeyRenderer);
		renderer->SetProgramPath(zTestPath("RO_TAMB_DAT"));
		xRef<roOGLTexture> input(static_cast<roOGLTexture*>(group->NewFrame(video_format('2vuy'), 1, 0)));
		xRef<roOGLTexture> output(static_cast<roOGLTexture*>(
			group->NewFrame(video_format('RGBA'), 1, int32_t(roOGLTexture::kFlagTargetOnly))));
		output->SetOwnerKey(renderer->GetID());
		output->Touch();
		auto* words = static_cast<uint32_t*>(input->LockPixels());
		// The row length in 32-bit words, taken from the frame because rows may be padded. Without
		// a stored value it is 3,840 / 4 = 960.
		const int32_t row = input->AsInt32(kMoBytesPerRow, kWidth * 2) / 4;
		// Grey is a band over the full height here, words 241 to 719 of each row, so about half
		// the picture is grey against a quarter in BM_GPUKey422.
		for (int32_t y = 0; y < kHeight; y++)
			for (int32_t w = 0; w < kWidth / 2; w++)
				words[y * row + w] = w > kWidth / 8 && w < kWidth * 3 / 8 ? word(128, 126, 128, 126) : word(98, 152, 91, 152);
		input->UnlockPixels();
		roFrameRef in;
		in.frame = input.Get();
		in.format = input.Get();
		in.eventRecord = &event;
		roFrameRef out;
		out.frame = output.Get();
		out.format = output.Get();
		int64_t stamp = 1;
		for (auto _ : state) {
			// The pixels are written once; only the time moves on, 1, 2, 3, and stands for each
			// frame's new picture.
			input->SetTime(stamp++);
			if (renderer->Render(&in, 1, &out, 1, &renderContext) != 0) {
				state.SkipWithError("the key failed");
				break;
			}
			output->FinishAndGetTexture();
			glFinish();
		}
	}
	zGLContext::ClearCurrent();
}

}  // namespace

// By default the library goes by the calling thread's CPU time, which would miss drawing done on a
// software renderer's worker threads, so wall time is used.
BENCHMARK(BM_GPUKey422)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GLckRenderer422)->Unit(benchmark::kMillisecond)->UseRealTime();
