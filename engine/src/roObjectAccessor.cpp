/*
 * Reads and writes a scene object's placement and look as fields of its record. A field equal to
 * its default is removed instead of stored, and the getters supply that same default when the
 * field or the whole record is absent, so both sides must share the constants below. Setters
 * refuse a read-only accessor first, then write through fSetter.
 */
#include "roObjectAccessor.h"

#include "roErrors.h"
#include "roFieldIDs.h"
#include "soObjectKeys.h"
#include "zRecord.h"

namespace {

const zFloatPoint kOrigin(0, 0);
const zFloatPoint kUnit(1, 1);
// A crop holds the pixels cut from each edge, not corner coordinates: left 100 and right 40 on a
// 640-pixel picture leave 500 visible.
const zRect kNoCrop(0, 0, 0, 0);
// Four separate build settings packed in a rectangle, not an area. The legacy conversion fills
// them in the order in position, out position, in options, out options.
const zRect kDefaultBuild(340, 340, 2, 2);
constexpr float kDefaultOpacity = 1.0f;
constexpr int32_t kDefaultDrawMode = 3;

// Exact comparison, so a value that is merely close to the default is still stored.
bool same_point(const zFloatPoint& a, const zFloatPoint& b)
{
	return a.x == b.x && a.y == b.y;
}

bool same_rect(const zRect& a, const zRect& b)
{
	return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Callers test for a result below 0, so the read-only code has to be negative for the refusal to
// work.
int32_t roObjectAccessor::check_writable() const
{
	return fSetter.IsReadOnly() ? roerr_accessor_read_only : 0;
}

int32_t roObjectAccessor::set_point(zVarID id, const zFloatPoint& value, const zFloatPoint& def)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	if (same_point(value, def))
		fSetter.Remove(GetRecord(), id);
	else
		fSetter.SetFloatPoint(GetRecord(), id, value);
	return 0;
}

int32_t roObjectAccessor::set_rect(zVarID id, const zRect& value, const zRect& def)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	if (same_rect(value, def))
		fSetter.Remove(GetRecord(), id);
	else
		fSetter.SetRect(GetRecord(), id, value);
	return 0;
}

zFloatPoint roObjectAccessor::GetPosition() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsFloatPoint(kSoFieldPosition, kOrigin) : kOrigin;
}

int32_t roObjectAccessor::SetPosition(const zFloatPoint& position)
{
	return set_point(kSoFieldPosition, position, kOrigin);
}

zFloatPoint roObjectAccessor::GetRotation() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsFloatPoint(kSoFieldRotation, kOrigin) : kOrigin;
}

int32_t roObjectAccessor::SetRotation(const zFloatPoint& rotation)
{
	return set_point(kSoFieldRotation, rotation, kOrigin);
}

// The scale after fitting and cropping, which ApplyCrop computes from the user scale: a user scale
// of 1 with a fifth of the width cropped is stored as 0.8.
int32_t roObjectAccessor::SetScale(const zFloatPoint& scale)
{
	return set_point(kSoFieldScale, scale, kUnit);
}

// ApplyCrop writes this together with the scale to make up for an uneven crop: 20 pixels off the
// left and none off the right give an offset of 10 pixels' width.
int32_t roObjectAccessor::SetRotationOffset(const zFloatPoint& offset)
{
	return set_point(kSoFieldRotationOffset, offset, kOrigin);
}

float roObjectAccessor::GetOpacity() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsFloat(kSoFieldOpacity, kDefaultOpacity) : kDefaultOpacity;
}

int32_t roObjectAccessor::SetOpacity(float opacity)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	if (opacity == kDefaultOpacity)
		fSetter.Remove(GetRecord(), kSoFieldOpacity);
	else
		fSetter.SetFloat(GetRecord(), kSoFieldOpacity, opacity);
	return 0;
}

int32_t roObjectAccessor::GetDrawMode() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsInt32(kSoFieldDrawMode, kDefaultDrawMode) : kDefaultDrawMode;
}

int32_t roObjectAccessor::SetDrawMode(int32_t mode)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	if (mode == kDefaultDrawMode)
		fSetter.Remove(GetRecord(), kSoFieldDrawMode);
	else
		fSetter.SetInt32(GetRecord(), kSoFieldDrawMode, mode);
	return 0;
}

zRect roObjectAccessor::GetCropRect() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsRect(kSoFieldCropRect, kNoCrop) : kNoCrop;
}

int32_t roObjectAccessor::SetCropRect(const zRect& crop)
{
	return set_rect(kSoFieldCropRect, crop, kNoCrop);
}

bool roObjectAccessor::GetRespectAspectRatio() const
{
	const zRecord* record = GetRecord();
	return record != nullptr && record->AsBool(kRoFieldRoRespectAspectRatio, false);
}

int32_t roObjectAccessor::SetRespectAspectRatio(bool respect)
{
	if (int32_t err = check_writable(); err < 0)
		return err;
	if (respect)
		fSetter.SetBool(GetRecord(), kRoFieldRoRespectAspectRatio, true);
	else
		fSetter.Remove(GetRecord(), kRoFieldRoRespectAspectRatio);
	return 0;
}

zFloatPoint roObjectAccessor::GetUserScale() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsFloatPoint(kRoFieldRoUserScale, kUnit) : kUnit;
}

// Input to the geometry methods, kept apart from the scale field so that repeated cropping does
// not compound. Setting it leaves the scale field as it was until ApplyCrop runs.
int32_t roObjectAccessor::SetUserScale(const zFloatPoint& scale)
{
	return set_point(kRoFieldRoUserScale, scale, kUnit);
}

zRect roObjectBuildAccessor::GetBuildRect() const
{
	const zRecord* record = GetRecord();
	return record != nullptr ? record->AsRect(kSoFieldBuildInOut, kDefaultBuild) : kDefaultBuild;
}

int32_t roObjectBuildAccessor::SetBuildRect(const zRect& build)
{
	if (fSetter.IsReadOnly())
		return roerr_accessor_read_only;
	if (same_rect(build, kDefaultBuild))
		fSetter.Remove(GetRecord(), kSoFieldBuildInOut);
	else
		fSetter.SetRect(GetRecord(), kSoFieldBuildInOut, build);
	return 0;
}
