#include "roYUVProgramDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roPlatform.h"
#include "roResources.h"
#include "roXIDisplay.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"
#include "zGLScope.h"

namespace {

constexpr int32_t kNoContext = -29;
// Black in BT.601 video range: luma 16, both chroma 128.
constexpr float kVideoBlack = 16.0f / 255.0f;
constexpr float kChromaZero = 128.0f / 255.0f;

bool little_endian()
{
	const uint32_t word = 1;
	uint8_t first = 0;
	std::memcpy(&first, &word, 1);
	return first == 1;
}

bool read_file(const std::string& path, std::string* out)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
		return false;
	out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	return !out->empty();
}

// One ARB program from the program folder; 0 when the file is missing or
// the GL refuses its text. On the current context.
GLuint load_program(GLenum target, const char* name)
{
	std::string text;
	if (!read_file(roResources::Path(name), &text))
		return 0;
	glDisable(target);
	while (glGetError() != GL_NO_ERROR) {
	}
	GLuint program = 0;
	glGenProgramsARB(1, &program);
	glBindProgramARB(target, program);
	glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
	if (glGetError() != GL_NO_ERROR) {
		glDeleteProgramsARB(1, &program);
		return 0;
	}
	return program;
}

void force_opaque(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
	for (int32_t y = 0; y < height; y++) {
		uint8_t* row = pixels + size_t(y) * rowBytes;
		for (int32_t x = 0; x < width; x++)
			row[x * 4 + 3] = 255;
	}
}

}  // namespace

bool roYUVProgramDrawer::RendererWantsAsyncReadout()
{
	roGLFeatures features;
	return roPlatform::QueryFeatures(&features) == 0 && features.pixelBufferObjects;
}

roYUVProgramDrawer::roYUVProgramDrawer() = default;

roYUVProgramDrawer::~roYUVProgramDrawer()
{
	Release();
	if (fHost != nullptr)
		fHost->Release();
}

void roYUVProgramDrawer::BindHostless(GLuint texture, int32_t width, int32_t height)
{
	fHostlessTexture = texture;
	fWidth = width;
	fHeight = height;
}

void roYUVProgramDrawer::SetPictureWait(std::function<void()> wait)
{
	fWaitForPicture = std::move(wait);
}

int32_t roYUVProgramDrawer::make_private_context()
{
	if (fContext != nullptr)
		return 0;
	zGLContext* context = nullptr;
	if (zGLContext::Create(&context) != 0)
		return zerr_failed;
	fContext.reset(context);
	return 0;
}

int32_t roYUVProgramDrawer::Init(roXIDOutputView_oglmac* host, const moMediaRecord& format, bool gpu)
{
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	if (host != nullptr)
		host->AddRef();
	if (fHost != nullptr)
		fHost->Release();
	fHost = host;
	if (fHost == nullptr || width <= 0 || height <= 0 || make_private_context() != 0)
		return zerr_failed;

	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return zerr_failed;
	const uint32_t colourSpace = format.AsUInt32(kMoColourSpace, 0);
	const bool yuv = moColourSpace::IsYUVFormat(colourSpace);
	if (yuv && !gpu)
		return zerr_failed;
	if (yuv) {
		if (int32_t err = load_programs(colourSpace, width); err != 0)
			return err;
	}
	fFormat.Copy(format, false, false);
	fYUV = yuv;
	fTargets.clear();
	fTarget = nullptr;
	if (add_target(width, height, row_bytes_for(width, format.AsInt32(kMoBytesPerRow, 0))) != 0)
		return zerr_failed;
	use_target(fTargets.front());
	fSource = fHost->GetDisplayPBuffer();
	if (fSource == 0)
		return zerr_failed;
	warm_up();
	return 0;
}

// The row bytes given when they hold a row in whole 32-bit texels, else
// the tight (YUV) or padded (RGB) length.
int32_t roYUVProgramDrawer::row_bytes_for(int32_t width, int32_t given) const
{
	const int32_t least = width * (fYUV ? 2 : 4);
	if (given >= least && given % 4 == 0)
		return given;
	return fYUV ? least : moColourSpace::BytesPerRow(width, 'rgb ', false);
}

// On the private context.
int32_t roYUVProgramDrawer::add_target(int32_t width, int32_t height, int32_t rowBytes)
{
	zGLFramebuffer* framebuffer = nullptr;
	if (zGLFramebuffer::Create(fYUV ? width / 2 : width, height, GL_TEXTURE_RECTANGLE, &framebuffer) != 0)
		return zerr_failed;
	Target target;
	target.width = width;
	target.height = height;
	target.rowBytes = rowBytes;
	target.framebuffer.reset(framebuffer);
	fTargets.push_back(std::move(target));
	return 0;
}

void roYUVProgramDrawer::use_target(const Target& target)
{
	fTarget = target.framebuffer.get();
	fWidth = target.width;
	fHeight = target.height;
	fRowBytes = target.rowBytes;
}

int32_t roYUVProgramDrawer::SelectSize(const moMediaRecord& format)
{
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	if (width <= 0 || height <= 0 || (fYUV && width % 2 != 0))
		return zerr_bad_argument;
	if (fContext == nullptr || fTarget == nullptr)
		return kNoContext;
	const int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
	if (row_bytes_for(width, rowBytes) != rowBytes)
		return zerr_bad_argument;
	for (const Target& target : fTargets) {
		if (target.width == width && target.height == height && target.rowBytes == rowBytes) {
			use_target(target);
			return 0;
		}
	}
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return kNoContext;
	if (add_target(width, height, rowBytes) != 0)
		return zerr_failed;
	use_target(fTargets.back());
	return 0;
}

// One read as a frame's, through a pixel buffer of its own, waited for:
// the GL builds what a pass and a packed read first need (the programs'
// machine code, its pack path) at their first use, which takes a fifth
// of a second or more on a software GL. Done here, on the thread that
// starts the output, that set-up is over before the first frame is
// stamped, rather than holding the render thread for several frame times
// right after it. On the private context.
void roYUVProgramDrawer::warm_up()
{
	draw();
	GLuint pixelBuffer = 0;
	glGenBuffers(1, &pixelBuffer);
	read_into(pixelBuffer);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer);
	if (glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY) != nullptr)
		glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	glDeleteBuffers(1, &pixelBuffer);
}

// Starts the read of the drawn picture into the pixel buffer. On the
// private context.
void roYUVProgramDrawer::read_into(GLuint pixelBuffer)
{
	const int32_t rowBytes = row_bytes();
	const int64_t bytes = int64_t(rowBytes) * fHeight;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer);
	glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / 4);
	glReadPixels(0, 0, fTarget->Width(), fHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
	glPixelStorei(GL_PACK_ROW_LENGTH, 0);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// On the private context.
int32_t roYUVProgramDrawer::load_programs(uint32_t colourSpace, int32_t width)
{
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	glDisable(GL_VERTEX_PROGRAM_ARB);
	if (width % 2 != 0)
		return zerr_failed;
	delete_programs();
	const char* fragment = nullptr;
	if (colourSpace == 'yuvs')
		fragment = "yuy2.fp";
	else if (colourSpace == '2vuy')
		fragment = little_endian() ? "2vuy_intel.fp" : "2vuy.fp";
	if (fragment == nullptr)
		return zerr_failed;
	fFragmentProgram = load_program(GL_FRAGMENT_PROGRAM_ARB, fragment);
	fVertexProgram = load_program(GL_VERTEX_PROGRAM_ARB, "yuv.vp");
	if (fFragmentProgram == 0 || fVertexProgram == 0) {
		delete_programs();
		return zerr_failed;
	}
	return 0;
}

void roYUVProgramDrawer::delete_programs()
{
	if (fFragmentProgram != 0)
		glDeleteProgramsARB(1, &fFragmentProgram);
	if (fVertexProgram != 0)
		glDeleteProgramsARB(1, &fVertexProgram);
	fFragmentProgram = fVertexProgram = 0;
}

// The program's picture inside an output of another aspect keeps its
// own: centred, as large as fits, black bars on the two other sides. Its
// width and left edge are even, so that bars and picture fill whole
// 4:2:2 texels.
roYUVProgramDrawer::Fit roYUVProgramDrawer::FitPicture(float sourceWidth, float sourceHeight, int32_t width,
	int32_t height)
{
	Fit fit{ 0, 0, width, height };
	if (!(sourceWidth > 0 && sourceHeight > 0) || width <= 0 || height <= 0)
		return fit;
	const double wide = double(sourceWidth) * height;
	const double tall = double(sourceHeight) * width;
	// Within a pixel of the output's aspect (1366 x 768 into 1920 x 1080)
	// the picture fills the output.
	if (wide > tall && tall / sourceWidth < height - 1.0)
		fit.height = std::clamp(int32_t(std::lround(tall / sourceWidth)), 1, height);
	else if (wide < tall && wide / sourceHeight < width - 2.0)
		fit.width = std::clamp(int32_t(std::lround(wide / sourceHeight / 2.0)) * 2, 2, width);
	fit.x = (width - fit.width) / 4 * 2;
	fit.y = (height - fit.height) / 2;
	return fit;
}

// One pass into the framebuffer, on the private context: the picture
// flipped so that the first row read is its top row, packed to 4:2:2 for
// YUV (one texel per pixel pair).
void roYUVProgramDrawer::draw()
{
	if (fWaitForPicture)
		fWaitForPicture();
	float sourceWidth = float(fWidth), sourceHeight = float(fHeight);
	fHost->GetPBufferSize(&sourceWidth, &sourceHeight);
	const Fit fit = FitPicture(sourceWidth, sourceHeight, fWidth, fHeight);
	const float scaleX = sourceWidth / float(fit.width);

	fTarget->Bind();
	if (fit.width != fWidth || fit.height != fHeight) {
		// Black in the target's own packing, read back as b g r a bytes:
		// Cb Y0 Cr Y1 for '2vuy', Y0 Cb Y1 Cr for 'yuvs'.
		if (fYUV && fFormat.AsUInt32(kMoColourSpace, 0) == 'yuvs')
			glClearColor(kVideoBlack, kChromaZero, kVideoBlack, kChromaZero);
		else if (fYUV)
			glClearColor(kChromaZero, kVideoBlack, kChromaZero, kVideoBlack);
		else
			glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_CULL_FACE);
	glActiveTexture(GL_TEXTURE0);
	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, fSource);
	float left = 0, right = sourceWidth;
	if (fYUV) {
		glEnable(GL_VERTEX_PROGRAM_ARB);
		glBindProgramARB(GL_VERTEX_PROGRAM_ARB, fVertexProgram);
		glEnable(GL_FRAGMENT_PROGRAM_ARB);
		glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fFragmentProgram);
		glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, scaleX, 0, 0, 0);
		// Texel i's first pixel is 2i: its centre 2i + 0.5 source pixels.
		left = -0.5f * scaleX;
		right = sourceWidth - 0.5f * scaleX;
	} else {
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
	}
	// The fitted rectangle in clip space; the framebuffer's rows run
	// upwards, so the first row read is the picture's top one.
	const float x0 = -1.0f + 2.0f * float(fit.x) / float(fWidth);
	const float x1 = -1.0f + 2.0f * float(fit.x + fit.width) / float(fWidth);
	const float y0 = -1.0f + 2.0f * float(fit.y) / float(fHeight);
	const float y1 = -1.0f + 2.0f * float(fit.y + fit.height) / float(fHeight);
	glBegin(GL_QUADS);
	glTexCoord2f(left, sourceHeight);
	glVertex2f(x0, y0);
	glTexCoord2f(right, sourceHeight);
	glVertex2f(x1, y0);
	glTexCoord2f(right, 0);
	glVertex2f(x1, y1);
	glTexCoord2f(left, 0);
	glVertex2f(x0, y1);
	glEnd();
	glDisable(GL_VERTEX_PROGRAM_ARB);
	glDisable(GL_FRAGMENT_PROGRAM_ARB);
	glDisable(GL_TEXTURE_RECTANGLE);
}

int32_t roYUVProgramDrawer::ReadOutput(void* destination, int32_t length, int32_t* outBytes, bool forceOpaque)
{
	if (destination == nullptr || length <= 0 || outBytes == nullptr)
		return zerr_bad_argument;
	*outBytes = 0;
	if (fTarget == nullptr && fHostlessTexture != 0)
		return read_hostless(destination, length, outBytes, forceOpaque);
	if (fContext == nullptr || fTarget == nullptr)
		return kNoContext;
	const int32_t rowBytes = row_bytes();
	const int64_t bytes = int64_t(rowBytes) * fHeight;
	if (length < bytes)
		return zerr_bad_argument;

	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return kNoContext;
	draw();
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glPixelStorei(GL_PACK_ROW_LENGTH, rowBytes / 4);
	glReadPixels(0, 0, fTarget->Width(), fHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, destination);
	glPixelStorei(GL_PACK_ROW_LENGTH, 0);
	if (forceOpaque && !fYUV)
		force_opaque(static_cast<uint8_t*>(destination), fWidth, fHeight, rowBytes);
	*outBytes = int32_t(bytes);
	return 0;
}

// A hostless view's picture, read on the private context through a
// framebuffer of its own over the view's texture, then turned upright.
int32_t roYUVProgramDrawer::read_hostless(void* destination, int32_t length, int32_t* outBytes, bool forceOpaque)
{
	const int32_t rowBytes = fWidth * 4;
	const int64_t bytes = int64_t(rowBytes) * fHeight;
	if (length < bytes)
		return zerr_bad_argument;
	if (make_private_context() != 0)
		return kNoContext;
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return kNoContext;
	if (fWaitForPicture)
		fWaitForPicture();
	if (fReadFramebuffer == 0)
		glGenFramebuffers(1, &fReadFramebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, fReadFramebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, fHostlessTexture, 0);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
		return kNoContext;
	std::vector<uint8_t> rows(static_cast<size_t>(bytes));
	glPixelStorei(GL_PACK_ALIGNMENT, 4);
	glReadPixels(0, 0, fWidth, fHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
	auto* out = static_cast<uint8_t*>(destination);
	for (int32_t y = 0; y < fHeight; y++)
		std::memcpy(out + size_t(y) * rowBytes, rows.data() + size_t(fHeight - 1 - y) * rowBytes, size_t(rowBytes));
	if (forceOpaque)
		force_opaque(out, fWidth, fHeight, rowBytes);
	*outBytes = int32_t(bytes);
	return 0;
}

int32_t roYUVProgramDrawer::StartAsyncRead(void* buffer, int32_t length, int32_t* outBytes, int32_t* outIndex)
{
	if (buffer == nullptr || outBytes == nullptr || outIndex == nullptr)
		return zerr_failed;
	if (fHost == nullptr || fContext == nullptr || fTarget == nullptr)
		return kNoContext;
	const int32_t rowBytes = row_bytes();
	const int64_t bytes = int64_t(rowBytes) * fHeight;
	if (length < bytes)
		return zerr_bad_argument;
	int32_t found = -1;
	for (int32_t i = 0; i < fAsyncUsed && found < 0; i++) {
		if (fAsync[i].buffer == buffer && fAsync[i].pending == 0)
			found = i;
	}
	if (found < 0 && fAsyncUsed == kAsyncEntries)
		return zerr_failed;

	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return kNoContext;
	draw();
	if (found < 0) {
		found = fAsyncUsed++;
		fAsync[found].buffer = buffer;
		glGenBuffers(1, &fAsync[found].pixelBuffer);
	}
	AsyncEntry& entry = fAsync[found];
	read_into(entry.pixelBuffer);
	glFlush();
	entry.pending++;
	entry.bytes = bytes;
	*outIndex = found + 1;
	*outBytes = int32_t(bytes);
	return 0;
}

int32_t roYUVProgramDrawer::FinishAsyncRead(void* buffer, int32_t index)
{
	if (buffer == nullptr || fContext == nullptr || index < 1 || index > fAsyncUsed)
		return zerr_failed;
	AsyncEntry& entry = fAsync[index - 1];
	if (entry.buffer != buffer || entry.pending == 0)
		return zerr_failed;
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return zerr_failed;
	entry.pending--;
	glBindBuffer(GL_PIXEL_PACK_BUFFER, entry.pixelBuffer);
	const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
	int32_t result = zerr_failed;
	if (pixels != nullptr) {
		std::memcpy(buffer, pixels, size_t(entry.bytes));
		glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
		result = 0;
	}
	glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	return result;
}

void roYUVProgramDrawer::Release()
{
	if (fContext == nullptr)
		return;
	{
		zGLCurrentScope scope(fContext.get());
		if (scope.Result() == 0) {
			for (int32_t i = 0; i < fAsyncUsed; i++)
				glDeleteBuffers(1, &fAsync[i].pixelBuffer);
			delete_programs();
			if (fReadFramebuffer != 0)
				glDeleteFramebuffers(1, &fReadFramebuffer);
			fTargets.clear();
		}
	}
	for (AsyncEntry& entry : fAsync)
		entry = AsyncEntry{};
	fAsyncUsed = 0;
	fReadFramebuffer = 0;
	fFragmentProgram = fVertexProgram = 0;
	fTargets.clear();
	fTarget = nullptr;
	fSource = 0;
	fContext.reset();
}
