#include <algorithm>
#include <cmath>

#include "roObjectAccessor.h"
#include "soObjectKeys.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

// What the geometry takes from a scene object's placement: its offset,
// subtracted from computed positions, and its scale, which multiplies the
// size of a picture's pixel. Without a placement: no offset, scale 1.
struct Placement {
	float offsetX = 0;
	float offsetY = 0;
	float kx = 1;
	float ky = 1;
};

// The inputs every computation divides by: a picture with pixels, a crop
// that leaves some of them visible, and a placement that does not shrink
// them to nothing. Anything else would store infinities or NaN.
int32_t check_inputs(int32_t width, int32_t height, const zRect& crop, const soObjectPlacement* placement,
	Placement* out)
{
	if (width <= 0 || height <= 0)
		return zerr_bad_argument;
	if (int64_t(width) - crop.left - crop.right <= 0 || int64_t(height) - crop.top - crop.bottom <= 0)
		return zerr_bad_argument;
	if (placement == nullptr)
		return 0;
	const soObjectPlacement& p = *placement;
	if (p.scaleX == 0 || p.scaleY == 0 || !std::isfinite(p.scaleX) || !std::isfinite(p.scaleY)
		|| !std::isfinite(p.positionX) || !std::isfinite(p.positionY))
		return zerr_bad_argument;
	*out = Placement{ p.positionX, p.positionY, p.scaleX, p.scaleY };
	return 0;
}

bool is_finite(const zFloatPoint& point)
{
	return std::isfinite(point.x) && std::isfinite(point.y);
}

// The fraction of the picture left visible on each axis.
zFloatPoint visible_fraction(int32_t width, int32_t height, const zRect& crop)
{
	return zFloatPoint(float(int64_t(width) - crop.left - crop.right) / float(width),
		float(int64_t(height) - crop.top - crop.bottom) / float(height));
}

}  // namespace

zFloatPoint roObjectAccessor::aspect_fit_scale(int32_t width, int32_t height, float aspect)
{
	if (width <= 0 || height <= 0)
		return zFloatPoint(1, 1);
	const float ratio = float(width) / float(height);
	return zFloatPoint(std::min(1.0f, ratio / aspect), std::min(1.0f, aspect / ratio));
}

int32_t roObjectAccessor::ApplyCrop(int32_t width, int32_t height, float aspect,
	const soObjectPlacement* placement)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	const zRect crop = GetCropRect();
	Placement k;
	if (int32_t err = check_inputs(width, height, crop, placement, &k); err < 0)
		return err;
	zFloatPoint scale = GetUserScale();
	if (GetRespectAspectRatio()) {
		const float smaller = std::min(scale.x, scale.y);
		const zFloatPoint fit = aspect_fit_scale(width, height, aspect);
		scale.Set(smaller * fit.x, smaller * fit.y);
	}
	const zFloatPoint visible = visible_fraction(width, height, crop);
	// The offset keeps the visible part where it was: it uses the scale
	// from before the crop shrinks it.
	const zFloatPoint offset((kSoSceneWidth / float(width)) * scale.x * k.kx * float(crop.left - crop.right) * 0.5f,
		(kSoSceneHeight / float(height)) * scale.y * k.ky * float(crop.bottom - crop.top) * 0.5f);
	scale.Set(scale.x * visible.x, scale.y * visible.y);
	if (!is_finite(offset) || !is_finite(scale))
		return zerr_bad_argument;
	SetRotationOffset(offset);
	SetScale(scale);
	return 0;
}

int32_t roObjectAccessor::SetAlignedPosition(uint32_t alignment, int32_t width, int32_t height, float aspect,
	const soObjectPlacement* placement)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	const zRect crop = GetCropRect();
	Placement k;
	if (int32_t err = check_inputs(width, height, crop, placement, &k); err < 0)
		return err;
	zFloatPoint scale = GetUserScale();
	if (GetRespectAspectRatio()) {
		const zFloatPoint fit = aspect_fit_scale(width, height, aspect);
		scale.Set(scale.x * fit.x, scale.y * fit.y);
	}
	// The size of one pixel in scene units.
	const float px = (kSoSceneWidth / float(width)) * scale.x * k.kx;
	const float py = (kSoSceneHeight / float(height)) * scale.y * k.ky;
	const float halfWidth = kSoSceneWidth * 0.5f;
	const float halfHeight = kSoSceneHeight * 0.5f;
	zFloatPoint position(0, 0);
	switch (alignment & (kAlignTop | kAlignBottom)) {
	case kAlignTop:
		position.y = halfHeight - float(height) * py * 0.5f + py * float(crop.top);
		break;
	case kAlignTop | kAlignBottom:
		position.y = py * float(crop.top - crop.bottom) * 0.5f;
		break;
	case kAlignBottom:
		position.y = float(height) * py * 0.5f - halfHeight - py * float(crop.bottom);
		break;
	}
	switch (alignment & (kAlignLeft | kAlignRight)) {
	case kAlignRight:
		position.x = halfWidth - float(width) * px * 0.5f + px * float(crop.right);
		break;
	case kAlignLeft | kAlignRight:
		position.x = px * float(crop.left - crop.right) * -0.5f;
		break;
	case kAlignLeft:
		position.x = float(width) * px * 0.5f - halfWidth - px * float(crop.left);
		break;
	}
	position.Set(position.x - k.offsetX, position.y - k.offsetY);
	if (!is_finite(position))
		return zerr_bad_argument;
	SetPosition(position);
	return 0;
}

int32_t roObjectAccessor::FitToFrame(int32_t width, int32_t height, float aspect,
	const soObjectPlacement* placement)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	const zRect crop = GetCropRect();
	Placement k;
	if (int32_t err = check_inputs(width, height, crop, placement, &k); err < 0)
		return err;
	const zFloatPoint visible = visible_fraction(width, height, crop);
	// The scale at which the visible part fills the frame.
	zFloatPoint scale(float(width) / float(int64_t(width) - crop.right - crop.left),
		float(height) / float(int64_t(height) - crop.bottom - crop.top));
	if (GetRespectAspectRatio()) {
		const zFloatPoint fit = aspect_fit_scale(width, height, aspect);
		const float vx = visible.x * fit.x * k.kx;
		const float vy = visible.y * fit.y * k.ky;
		const float m = std::min(scale.x, scale.y);
		const float a = m * vx;
		const float b = m * vy;
		const float grow = b > a ? (1 - b) / vy : (1 - a) / vx;
		const float both = std::min(scale.x + grow, scale.y + grow);
		scale.Set(both, both);
	} else {
		scale.Set(scale.x / k.kx, scale.y / k.ky);
	}
	if (!is_finite(scale))
		return zerr_bad_argument;
	SetUserScale(scale);
	return SetAlignedPosition(kAlignCentre, width, height, aspect, placement);
}
