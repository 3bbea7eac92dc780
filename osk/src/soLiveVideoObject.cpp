#include <algorithm>
#include <cmath>
#include <cstring>

#include "soDrawingFunctions.h"
#include "soObjectKeys.h"
#include "soSceneObject.h"
#include "soTextureSet.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

constexpr GLsizei kStride = sizeof(soVertex);

// One axis of the default border's coordinates, given as 0 to extent over
// the drawn quad, moved so that the border's transparent frame falls on
// the edge expansion alone: the centres of its first opaque texels (1.5 in
// from each end) meet the picture's own edges (one edge share in from the
// drawn edges). The picture then shows whole to the outer side of its last
// pixel, however much it is scaled up, and only the expansion around it
// fades.
float border_coordinate(float value, float extent, float edgeShare)
{
	const float inside = 1 - 2 * edgeShare;
	if (edgeShare <= 0 || inside <= 0 || extent <= 3)
		return value;
	const float start = (1.5f - edgeShare * extent) / inside;
	return start + value * (extent - 2 * start) / extent;
}

void set_colour(float r, float g, float b, float a)
{
	glColor4f(r, g, b, a);
}

}  // namespace

void soLiveVideoObject::Draw(const soDrawInfo& info)
{
	if (info.drawingFunctions == nullptr)
		return;
	// Without the interface a border id falls back to the default border.
	soXIOGLDrawingFunctions* functions = nullptr;
	info.drawingFunctions->QueryInterface(ksoXIOGLDrawingFunctions, (void**)&functions);
	xRef<soXIOGLDrawingFunctions> hold(functions);
	for (int32_t i = 0; i < SurfaceCount(); i++)
		draw_surface(GetSurface(i), info, functions);
}

void soLiveVideoObject::draw_surface(soSurface* surface, const soDrawInfo& info, soXIOGLDrawingFunctions* functions)
{
	soTextureSet* set = TextureSet();
	if (surface == nullptr || set == nullptr || surface->interleaved.empty())
		return;
	if (surface->name == "One" && !set->HasTexture(surface, info.info))
		return;
	const float opacity = info.opacity;
	const bool translucent = opacity < 1.0f;

	Binding binding;
	int32_t width = 0;
	int32_t height = 0;
	float cropScaleX = 1;
	float cropScaleY = 1;
	GLenum source = GL_ONE;
	GLenum destination = GL_ONE_MINUS_SRC_ALPHA;
	binding.textured = set->BindTexture(surface, info.info, &binding.format, &width, &height, &cropScaleX, &cropScaleY);
	if (binding.textured) {
		if (binding.format == kSoPixelStraightAlpha) {
			set_colour(1, 1, 1, opacity);
			source = GL_SRC_ALPHA;
			binding.blending = true;
		} else {
			// Premultiplied; an opaque picture made translucent is too.
			set_colour(opacity, opacity, opacity, opacity);
			binding.blending = binding.format == kSoPixelPremultiplied || translucent;
		}
		// The expansion is there for the border to fade.
		refresh_geometry(surface, width, height, cropScaleX, cropScaleY, info.transform, info.layer != nullptr);
	} else {
		glDisable(GL_TEXTURE_2D);
		glDisable(GL_TEXTURE_RECTANGLE);
		set_colour(surface->color[0], surface->color[1], surface->color[2], opacity);
		destination = GL_ONE;
		binding.blending = translucent;
	}
	if (binding.blending) {
		glEnable(GL_BLEND);
		glBlendFunc(source, destination);
	}
	const bool opaquePicture = binding.textured && binding.format == kSoPixelOpaque;
	if (opaquePicture)
		ignore_texture_alpha(true);
	const bool bordered = info.layer != nullptr && border_pass(surface, info, binding, functions);

	soVertex* first = surface->interleaved.data();
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	if (!surface->texCoords.empty())
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	else
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glVertexPointer(3, GL_FLOAT, kStride, &first->x);
	glNormalPointer(GL_FLOAT, kStride, &first->nx);
	glTexCoordPointer(2, GL_FLOAT, kStride, &first->s);
	glDrawArrays(GL_TRIANGLES, 0, GLsizei(surface->interleaved.size()));

	if (bordered) {
		glActiveTexture(GL_TEXTURE1);
		glDisable(GL_TEXTURE_RECTANGLE);
		glClientActiveTexture(GL_TEXTURE1);
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glClientActiveTexture(GL_TEXTURE0);
		glDisable(GL_BLEND);
	}
	glActiveTexture(GL_TEXTURE0);
	if (opaquePicture)
		ignore_texture_alpha(false);
	if (translucent)
		glDisable(GL_BLEND);
}

// An opaque picture's fourth byte is padding that sources fill as they
// like (often 0): its alpha is the colour's alone, or the premultiplied
// blend would add what lies below to the picture. On texture unit 0.
void soLiveVideoObject::ignore_texture_alpha(bool ignore)
{
	if (ignore) {
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
		glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
		glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
		glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
		return;
	}
	glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
	glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The picture's size and the layer's crop decide the coordinates; they are
// computed again only when one of them changed.
void soLiveVideoObject::refresh_geometry(soSurface* surface, int32_t width, int32_t height, float cropScaleX,
	float cropScaleY, const soObjectTransform* transform, bool expandEdges)
{
	float crop[4] = {};
	if (transform != nullptr) {
		crop[0] = transform->value[soObjectTransform::kCropLeft] * cropScaleX;
		crop[1] = transform->value[soObjectTransform::kCropTop] * cropScaleY;
		crop[2] = transform->value[soObjectTransform::kCropRight] * cropScaleX;
		crop[3] = transform->value[soObjectTransform::kCropBottom] * cropScaleY;
	}
	const float wanted[6] = { float(width), float(height), crop[0], crop[1], crop[2], crop[3] };
	const float stored[6] = { surface->width, surface->height, surface->cropLeft, surface->cropTop,
		surface->cropRight, surface->cropBottom };
	if (std::memcmp(wanted, stored, sizeof(wanted)) == 0 && surface->expandEdges == expandEdges)
		return;
	// The picture's height is a size: a bottom-up picture only marks its
	// orientation with the sign.
	SetupGeometry(surface, wanted[0], wanted[1], width, std::abs(height), crop[0], crop[1], crop[2], crop[3],
		expandEdges);
}

// Sets up texture unit 1 with the layer's border: its own live source when
// the layer names one, else the set's default border. False when there is
// no border to draw.
bool soLiveVideoObject::border_pass(soSurface* surface, const soDrawInfo& info, const Binding& binding,
	soXIOGLDrawingFunctions* functions)
{
	int32_t borderId = info.layer->AsInt32(kSoFieldBorderDecor, 0);
	glActiveTexture(GL_TEXTURE1);
	soVertex* first = surface->interleaved.data();
	GLuint texture = 0;
	bool reused = false;
	roMediaFrame* frame = nullptr;
	if (borderId != 0) {
		int32_t format = 0;
		const int32_t err = functions == nullptr ? -1
			: functions->GetLiveTexture(borderId, info.layer, &texture, &format, &first->s2, kStride, &reused, &frame);
		if (err != 0 || texture == 0) {
			if (frame != nullptr)
				functions->ReleaseLiveTexture(frame);
			frame = nullptr;
			borderId = 0;
		}
	}
	if (borderId == 0) {
		float coords[12];
		if (TextureSet()->GetBorderTexture(coords, 8, &texture) != 0) {
			glActiveTexture(GL_TEXTURE0);
			return false;
		}
		float extentS = 0, extentT = 0;
		for (size_t i = 0; i < 6; i++) {
			extentS = std::max(extentS, coords[2 * i]);
			extentT = std::max(extentT, coords[2 * i + 1]);
		}
		for (size_t i = 0; i < surface->interleaved.size() && i < 6; i++) {
			surface->interleaved[i].s2 = border_coordinate(coords[2 * i], extentS, surface->edgeShareX);
			surface->interleaved[i].t2 = border_coordinate(coords[2 * i + 1], extentT, surface->edgeShareY);
		}
	}

	if (!binding.blending) {
		glEnable(GL_BLEND);
		const float opacity = info.opacity;
		if (binding.format == kSoPixelPremultiplied || (binding.format == kSoPixelOpaque && TextureSet()->IsColor())) {
			glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
			set_colour(opacity, opacity, opacity, opacity);
		} else {
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			set_colour(1, 1, 1, opacity);
		}
	}
	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glClientActiveTexture(GL_TEXTURE1);
	glTexCoordPointer(2, GL_FLOAT, kStride, borderId != 0 && reused ? &first->s : &first->s2);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glClientActiveTexture(GL_TEXTURE0);
	glActiveTexture(GL_TEXTURE0);
	if (frame != nullptr)
		functions->ReleaseLiveTexture(frame);
	return true;
}
