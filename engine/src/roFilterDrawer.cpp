#include "roFilterDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "clPicture.h"
#include "roGLSLProgram.h"
#include "zErrors.h"
#include "zGLScope.h"

namespace {

constexpr int32_t kMaxSide = 16384;
constexpr int32_t kImageUnits = 4;
constexpr const char* kBlur = "CIGaussianBlur";
constexpr int32_t kMaxBlurPairs = 160;  // the program's array: sigma up to about 106 in full
constexpr int32_t kMaxBlurStep = 8;

// The Gaussian's weights for the blur program: the centre's, then per pair
// of taps (i, i + 1) the offset between them the linear filter blends
// them at, and their joint weight; normalised to a sum of 1.
int32_t blur_taps(float sigma, float* centre, float* pairs)
{
	*centre = 1.0f;
	if (!(sigma >= 0.05f))
		return 0;
	const int32_t reach = std::min(int32_t(std::ceil(3.0f * sigma)), 2 * kMaxBlurPairs);
	const double scale = -0.5 / (double(sigma) * sigma);
	double total = 1.0;
	int32_t count = 0;
	for (int32_t i = 1; i <= reach; i += 2) {
		const double w0 = std::exp(scale * i * i);
		const double w1 = i + 1 <= reach ? std::exp(scale * (i + 1) * (i + 1)) : 0.0;
		pairs[2 * count] = float(i + w1 / (w0 + w1));
		pairs[2 * count + 1] = float(w0 + w1);
		total += 2.0 * (w0 + w1);
		count++;
	}
	*centre = float(1.0 / total);
	for (int32_t k = 0; k < count; k++)
		pairs[2 * k + 1] = float(pairs[2 * k + 1] / total);
	return count;
}

// Texel coordinates are output pixels (see the program file).
void draw_quad(float width, float height)
{
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(0.0f, 0.0f);
	glTexCoord2f(width, 0.0f);
	glVertex2f(width, 0.0f);
	glTexCoord2f(width, height);
	glVertex2f(width, height);
	glTexCoord2f(0.0f, height);
	glVertex2f(0.0f, height);
	glEnd();
}

void unbind_units()
{
	for (int32_t unit = kImageUnits - 1; unit >= 0; unit--) {
		glActiveTexture(GLenum(GL_TEXTURE0 + unit));
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	}
}

}  // namespace

roFilterDrawer::roFilterDrawer(std::string programPath) : fProgramPath(std::move(programPath))
{
}

// Shared names may be freed in any context of the display; without one
// current, a context of its own is made for the span.
roFilterDrawer::~roFilterDrawer()
{
	if (fPrograms.empty() && fSlots[0].texture == 0 && fSlots[1].texture == 0 && fBlurPass.texture == 0
		&& fBlurSmall.texture == 0 && fShading.texture == 0)
		return;
	zGLAnyCurrentScope scope;
	if (scope.Result() == 0)
		free_objects();
}

void roFilterDrawer::free_objects()
{
	fPrograms.clear();
	for (Picture* picture : { &fSlots[0], &fSlots[1], &fBlurPass, &fBlurSmall, &fShading }) {
		if (picture->texture != 0)
			glDeleteTextures(1, &picture->texture);
		*picture = Picture();
	}
}

// The file is read again after a failure, so a call after the cause is
// mended draws.
int32_t roFilterDrawer::program_for(const char* name, roGLSLProgram** out)
{
	auto found = fPrograms.find(name);
	if (found != fPrograms.end()) {
		*out = found->second.get();
		return 0;
	}
	if (!fFileRead) {
		if (int32_t err = roGLSLProgram::ReadFile(fProgramPath.c_str(), &fFile); err != 0)
			return err;
		fFileRead = true;
	}
	auto program = std::make_unique<roGLSLProgram>();
	if (int32_t err = program->Load(fFile, "vertex", name); err != 0)
		return err;
	*out = program.get();
	fPrograms[name] = std::move(program);
	return 0;
}

// Binds the filter's pictures (source, when given, stands for
// "inputImage") and values, and draws the quad into what is bound.
int32_t roFilterDrawer::draw_pass(roGLSLProgram* program, const roImageFilter& filter,
	const roFilterImage* source, int32_t width, int32_t height)
{
	program->Use();
	int32_t unit = 0;
	for (const roFilterAttribute& attribute : filter.Attributes()) {
		if (attribute.kind == roFilterAttribute::kImage) {
			const bool main = std::strcmp(attribute.key, "inputImage") == 0;
			const roFilterImage* image = main && source != nullptr ? source : filter.GetImage(attribute.key);
			if (unit >= kImageUnits)
				return zerr_failed;
			program->BindTexture(attribute.key, image != nullptr ? image->texture : 0, unit++, GL_LINEAR);
			if (std::strcmp(attribute.key, "inputShadingImage") == 0 && image != nullptr) {
				const float size[2] = { float(image->width), float(image->height) };
				program->SetUniform2fv("shadingSize", 1, size);
			}
		} else if (attribute.kind != roFilterAttribute::kPosition && attribute.kind != roFilterAttribute::kOther) {
			float value = 0.0f;
			if (filter.GetFloat(attribute.key, &value) == 0)
				program->SetUniform1f(attribute.key, value);
		}
	}
	const float extent[2] = { float(width), float(height) };
	program->SetUniform2fv("extent", 1, extent);
	draw_quad(float(width), float(height));
	glUseProgram(0);
	unbind_units();
	glActiveTexture(GL_TEXTURE0);
	return 0;
}

// Runs body with the picture (sized to width x height) as the drawing
// target, its pixels mapped 1:1 by the projection, through a framebuffer
// made for it here: framebuffer objects are not shared between contexts.
// The caller's framebuffer, viewport, matrices and blending come back
// afterwards.
int32_t roFilterDrawer::with_target(Picture* picture, int32_t width, int32_t height,
	const std::function<int32_t()>& body)
{
	if (picture->texture == 0)
		glGenTextures(1, &picture->texture);
	if (picture->texture == 0)
		return zerr_gl_out_of_memory;
	if (picture->width != width || picture->height != height) {
		glBindTexture(GL_TEXTURE_RECTANGLE, picture->texture);
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		picture->width = width;
		picture->height = height;
	}
	GLint saved = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	const GLboolean blending = glIsEnabled(GL_BLEND);
	GLuint framebuffer = 0;
	glGenFramebuffers(1, &framebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, picture->texture, 0);
	int32_t result = zerr_failed;
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
		glViewport(0, 0, width, height);
		glDisable(GL_BLEND);
		glMatrixMode(GL_PROJECTION);
		glPushMatrix();
		glLoadIdentity();
		glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
		glMatrixMode(GL_MODELVIEW);
		glPushMatrix();
		glLoadIdentity();
		result = body();
		glPopMatrix();
		glMatrixMode(GL_PROJECTION);
		glPopMatrix();
		glMatrixMode(GL_MODELVIEW);
	}
	glBindFramebuffer(GL_FRAMEBUFFER, GLuint(saved));
	glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
	if (blending)
		glEnable(GL_BLEND);
	glDeleteFramebuffers(1, &framebuffer);
	return result;
}

int32_t roFilterDrawer::Draw(const roImageFilter& filter, int32_t width, int32_t height)
{
	if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
		return zerr_bad_argument;
	roGLSLProgram* program = nullptr;
	if (int32_t err = program_for(filter.Name(), &program); err != 0)
		return err;
	if (std::strcmp(filter.Name(), kBlur) != 0)
		return draw_pass(program, filter, nullptr, width, height);
	return draw_blur(program, filter, width, height);
}

// Separable: across into the drawer's first picture, down into its second,
// then spread over the output. A wide blur runs on every step-th pixel
// (step = sigma / 3, at most 8): what it leaves has no detail finer than
// sigma, so the linear filter's spreading loses nothing to see, and the
// passes cost step (across) and step squared (down) times less.
int32_t roFilterDrawer::draw_blur(roGLSLProgram* program, const roImageFilter& filter, int32_t width,
	int32_t height)
{
	float radius = 0.0f;
	filter.GetFloat("inputRadius", &radius);
	float centre = 1.0f;
	float pairs[2 * kMaxBlurPairs] = {};
	const int32_t count = blur_taps(radius, &centre, pairs);
	const int32_t step = std::clamp(int32_t(radius / 3.0f), 1, kMaxBlurStep);
	const int32_t smallWidth = (width + step - 1) / step;
	const int32_t smallHeight = (height + step - 1) / step;
	const float across[2] = { 1.0f, 0.0f };
	const float down[2] = { 0.0f, 1.0f };
	const float wide[2] = { float(step), 1.0f };
	const float tall[2] = { 1.0f, float(step) };
	const float spread[2] = { 1.0f / float(step), 1.0f / float(step) };
	program->SetUniform1f("centre", centre);
	program->SetUniform1f("tapCount", float(count));
	if (count > 0)
		program->SetUniform2fv("taps", count, pairs);
	program->SetUniform2fv("direction", 1, across);
	program->SetUniform2fv("sourceScale", 1, wide);
	int32_t err = with_target(&fBlurPass, smallWidth, height,
		[&] { return draw_pass(program, filter, nullptr, smallWidth, height); });
	if (err != 0)
		return err;
	const roFilterImage acrossImage{ fBlurPass.texture, smallWidth, height, 0 };
	program->SetUniform2fv("direction", 1, down);
	program->SetUniform2fv("sourceScale", 1, tall);
	if (step == 1)
		return draw_pass(program, filter, &acrossImage, width, height);
	err = with_target(&fBlurSmall, smallWidth, smallHeight,
		[&] { return draw_pass(program, filter, &acrossImage, smallWidth, smallHeight); });
	if (err != 0)
		return err;
	const roFilterImage small{ fBlurSmall.texture, smallWidth, smallHeight, 0 };
	program->SetUniform1f("centre", 1.0f);
	program->SetUniform1f("tapCount", 0.0f);
	program->SetUniform2fv("sourceScale", 1, spread);
	return draw_pass(program, filter, &small, width, height);
}

int32_t roFilterDrawer::DrawToImage(const roImageFilter& filter, int32_t width, int32_t height, int32_t slot,
	roFilterImage* out)
{
	if (out == nullptr || slot < 0 || slot >= kSlots)
		return zerr_bad_argument;
	if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
		return zerr_bad_argument;
	Picture& picture = fSlots[slot];
	const int32_t result = with_target(&picture, width, height, [&] { return Draw(filter, width, height); });
	*out = roFilterImage{ picture.texture, width, height, 0 };
	return result;
}

int32_t roFilterDrawer::Shading(const char* path, roFilterImage* out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	if (fShading.texture == 0) {
		clPicture picture;
		if (path == nullptr || picture.ReadFromFile(path) != 0)
			return zerr_failed;
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if (picture.LockPixels(&pixels, &rowBytes) != 0)
			return zerr_failed;
		GLuint texture = 0;
		glGenTextures(1, &texture);
		glBindTexture(GL_TEXTURE_RECTANGLE, texture);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / 4));
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, picture.Width(), picture.Height(), 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		picture.UnlockPixels();
		if (texture == 0)
			return zerr_gl_out_of_memory;
		fShading = Picture{ texture, picture.Width(), picture.Height() };
	}
	*out = roFilterImage{ fShading.texture, fShading.width, fShading.height, 0 };
	return 0;
}
