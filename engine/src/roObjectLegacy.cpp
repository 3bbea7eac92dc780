/*
 * Moves the fields of older documents into their present form in two stages. The record walks
 * rename, merge and reorder fields below a given record, writing to the records directly.
 * ConvertLegacyPlacement later finishes a single object, since it needs the picture's size, and
 * finds overlays by the mark that convert_fields left. ConvertLegacyStillScale belongs before
 * ConvertLegacyFields, which derives the user scale from the scale field. The field walk must run
 * once per document, because a second run would swap the rotation halves back.
 */
#include <algorithm>
#include <cstring>

#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "soObjectKeys.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

// The fields of older documents are known by name only: nothing registers
// them, and they leave the records as they are converted.

namespace {

constexpr const char* kOverlayMark = "tmp_doc_convert_is_overlay";
constexpr const char* kStillPosition = "obj_still_pos";
constexpr uint32_t kCentred = 340;

// Depth first: each child's descendants before the child itself.
void for_each_below(zRecord* record, void (*convert)(zRecord*))
{
	// The record passed in at the top is not converted itself, only what lies below it.
	if (record == nullptr)
		return;
	for (zRecord* child : record->Children()) {
		for_each_below(child, convert);
		convert(child);
	}
}

// Accepts a null record, which lets is_shot_overlay climb past the top of the tree without tests
// of its own.
bool has_tag(const zRecord* record, const char* tag)
{
	const char* own = record != nullptr ? record->AsCString(kVarXMLTag, nullptr) : nullptr;
	return own != nullptr && std::strcmp(own, tag) == 0;
}

// Two old float halves into one point; only when one of them is there.
void merge_pair(zRecord* record, const char* xName, const char* yName, zVarID into, float missing)
{
	if (!record->ExistsName(xName) && !record->ExistsName(yName))
		return;
	// A half that is absent takes the missing value: an x scale of 0.5 alone, with 1 as missing,
	// becomes (0.5, 1).
	const zFloatPoint point(record->AsFloat(xName, missing), record->AsFloat(yName, missing));
	record->RemoveVariable(xName);
	record->RemoveVariable(yName);
	record->SetFloatPoint(into, point);
}

// A group event without its own unique ID directly in a shot: the layer
// overlay whose placement ConvertLegacyPlacement redoes.
bool is_shot_overlay(const zRecord* child)
{
	const zRecord* parent = child->Parent();
	if (!has_tag(parent, "event") || parent->AsInt32(kRoFieldEventType, 0) != roTheater::kTypeGroup)
		return false;
	const char* uniqueID = parent->AsCString(kRoFieldUniqueID, nullptr);
	if (uniqueID != nullptr && uniqueID[0] != '\0')
		return false;
	const zRecord* shot = parent->Parent();
	return has_tag(shot, "shot") && shot->AsInt32(kRoFieldEventType, 0) == roTheater::kTypeShot;
}

void convert_still_scale(zRecord* child)
{
	if (!child->ExistsName("obj_still_scale"))
		return;
	const float scale = child->AsFloat("obj_still_scale", 0);
	child->RemoveVariable("obj_still_scale");
	child->SetFloatPoint(kSoFieldScale, zFloatPoint(scale, scale));
}

void convert_build(zRecord* child)
{
	const char* const kNames[] = { "obj_buildin_pos", "obj_buildout_pos", "obj_buildin_options",
		"obj_buildout_options" };
	if (std::none_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return child->ExistsName(n); }))
		return;
	// Settings that are absent become 0, not the accessor's default: a lone build-in position of
	// 340 gives (340, 0, 0, 0).
	const zRect build(child->AsInt32(kNames[0], 0), child->AsInt32(kNames[1], 0), child->AsInt32(kNames[2], 0),
		child->AsInt32(kNames[3], 0));
	for (const char* name : kNames)
		child->RemoveVariable(name);
	child->SetRect(kSoFieldBuildInOut, build);
}

}  // namespace

int32_t roObjectAccessor::ConvertLegacyStillScale(zRecord* record)
{
	for_each_below(record, convert_still_scale);
	return 0;
}

int32_t roObjectAccessor::ConvertLegacyFields(zRecord* record)
{
	for_each_below(record, convert_fields);
	return 0;
}

void roObjectAccessor::convert_fields(zRecord* child)
{
	merge_pair(child, "obj_offset_pos_x", "obj_offset_pos_y", kSoFieldPosition, 0);
	merge_pair(child, "obj_offset_rot_x", "obj_offset_rot_y", kSoFieldRotation, 0);
	merge_pair(child, "obj_still_scale_x", "obj_still_scale_y", kSoFieldScale, 1.0f);
	if (child->ExistsName("obj_still_trans")) {
		child->RemoveID(kSoFieldOpacity);  // one opacity, the document's
		child->MoveVariable("obj_still_trans", "obj_trans");
	}
	child->RemoveVariable("obj_still_scrolling");
	child->RemoveID(kSoFieldScrollPosition);
	// The two halves change places, (10, 20) becoming (20, 10), whether the rotation was just
	// merged or already stored as a point.
	if (child->ExistsID(kSoFieldRotation)) {
		const zFloatPoint rotation = child->AsFloatPoint(kSoFieldRotation, zFloatPoint());
		child->SetFloatPoint(kSoFieldRotation, zFloatPoint(rotation.y, rotation.x));
	}
	if (is_shot_overlay(child))
		child->SetBool(kOverlayMark, true);
	// With no placement stored there is no user scale to derive, and GetUserScale falls back to 1
	// on both axes.
	if (!child->ExistsID(kSoFieldScale) && !child->ExistsID(kSoFieldPosition) && !child->ExistsID(kSoFieldRotation))
		return;
	zFloatPoint scale = child->AsFloatPoint(kSoFieldScale, zFloatPoint(1, 1));
	const zFloatPoint fixed(child->AsFloat("obj_fixed_x", 1.0f), child->AsFloat("obj_fixed_y", 1.0f));
	const float aspect = child->AsFloat("obj_aspect_ratio", 0);
	if (aspect != 0)
		child->SetBool(kRoFieldRoRespectAspectRatio, true);
	scale.Set(scale.x * fixed.x, scale.y * fixed.y);
	// With an aspect ratio the fixed factors stay out of the user scale, because ApplyCrop fits
	// the aspect again by itself. Scale (0.5, 0.5) with fixed (1, 0.8) stores scale (0.5, 0.4) and
	// user scale (0.5, 0.5); without an aspect both are (0.5, 0.4).
	zFloatPoint user = scale;
	if (aspect != 0)
		user.Set(user.x / fixed.x, user.y / fixed.y);
	child->SetFloatPoint(kRoFieldRoUserScale, user);
	child->SetFloatPoint(kSoFieldScale, scale);
	child->RemoveVariable("obj_aspect_ratio");
	child->RemoveVariable("obj_fixed_x");
	child->RemoveVariable("obj_fixed_y");
}

int32_t roObjectBuildAccessor::ConvertLegacyFields(zRecord* record)
{
	for_each_below(record, convert_build);
	return 0;
}

// Old overlays were scaled for a 720 x 480 frame and halved or quartered
// when large; they now keep their aspect and take the larger scale.
int32_t roObjectAccessor::ConvertLegacyPlacement(int32_t documentVersion, int32_t width, int32_t height,
	const soObjectPlacement* placement, bool scaleVideo)
{
	zRecord* record = GetRecord();
	if (documentVersion > 2 || record == nullptr)
		return 0;
	if (int32_t err = check_writable(); err < 0)
		return err;
	// The old fields are read and removed before the size is tested, so they leave the record even
	// when the call fails, and a repeated call finds nothing to convert.
	const bool overlay = record->AsBool(kOverlayMark, false);
	record->RemoveVariable(kOverlayMark);
	const bool hasStillPosition = record->ExistsName(kStillPosition);
	const uint32_t alignment = record->AsUInt32(kStillPosition, kCentred);
	record->RemoveVariable(kStillPosition);
	if (overlay)
		SetRespectAspectRatio(true);
	// A missing size is an error only if something here depended on it.
	if (width <= 0 || height <= 0)
		return overlay || hasStillPosition ? zerr_bad_argument : 0;
	if (overlay) {
		zFloatPoint user = GetUserScale();
		// A 1440 x 960 overlay at user scale 0.5 becomes 1 on both axes. Without scaleVideo it
		// counts as large and is halved to 0.5; with scaleVideo it is within 1599 x 1199 and stays
		// at 1.
		user.Set(float(width) / 720 * user.x, float(height) / 480 * user.y);
		const bool large = width > 2047 || height > 2047
			|| (scaleVideo ? width > 1599 || height > 1199 : width > 720 || height > 480);
		if (large) {
			// Integer halving puts the step between 4095, divided by 2, and 4096, divided by 4.
			const float divisor = width / 2 > 2047 || height / 2 > 2047 ? 4.0f : 2.0f;
			user.Set(user.x / divisor, user.y / divisor);
		}
		const float larger = std::max(user.x, user.y);
		SetUserScale(zFloatPoint(larger, larger));
	}
	// A centred still keeps its stored position. Both calls below read the user scale, so they
	// must follow the overlay step; the first writes the position, the second the scale and
	// rotation offset. The aspect 1.5 equals 720 / 480.
	if (hasStillPosition && alignment != kCentred) {
		if (int32_t err = SetAlignedPosition(alignment, width, height, 1.5f, placement); err < 0)
			return err;
		return ApplyCrop(width, height, 1.5f, placement);
	}
	return overlay ? ApplyCrop(width, height, 1.5f, placement) : 0;
}
