/*
 * Converts between what a position panel shows and the placement of a layer's object: alignment
 * letters, crop sliders, opacity labels and mouse drags. A drag records anchor points when
 * tracking begins and derives absolute values from them on each later point, so the caller must
 * keep the same qoseDragState for the whole drag. Presets and drags both finish by applying the
 * crop again with the inputs that GeometryInputs collects from the model and the scene.
 */
#include "qosePositionGlass.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "roSceneCache.h"
#include "bShotAccessors.h"
#include "eKeyBoard.h"
#include "eRukVocabulary.h"
#include "qoEditorModel.h"
#include "roObjectAccessor.h"
#include "soSceneTypes.h"

namespace {

// A drag across the full width or height of the view changes the value by this many units.
constexpr float kFrameWidth = 7.2f;
constexpr float kFrameHeight = 4.8f;
constexpr float kPi = 3.1415927f;
// The smaller of two components goes to zero: a shift keeps one axis.
void lock_axis(float* a, float* b)
{
	// On a tie the second component is cleared.
	if (std::fabs(*a) < std::fabs(*b))
		*a = 0;
	else
		*b = 0;
}

}  // namespace

uint32_t qosePositionGlass::AlignmentOfLetters(const char* letters)
{
	const char vertical = letters != nullptr ? letters[0] : 0;
	// The second letter is read only if the first is not the terminator, so an empty or null
	// string is never overrun. "TL" gives top and left; "B" gives bottom with both horizontal
	// flags, as a missing or other letter sets both sides.
	const char horizontal = vertical != 0 ? letters[1] : 0;
	uint32_t alignment = vertical == 'T' ? roObjectAccessor::kAlignTop
		: vertical == 'B'                ? roObjectAccessor::kAlignBottom
										 : roObjectAccessor::kAlignTop | roObjectAccessor::kAlignBottom;
	alignment |= horizontal == 'L' ? roObjectAccessor::kAlignLeft
		: horizontal == 'R'        ? roObjectAccessor::kAlignRight
								   : roObjectAccessor::kAlignLeft | roObjectAccessor::kAlignRight;
	return alignment;
}

float qosePositionGlass::SliderOfCrop(int32_t crop, int32_t opposite, int32_t size)
{
	if (size <= 0)
		return 0;
	// The opposite crop limits this one. With a size of 100 and an opposite crop of 30 the room is
	// 70, so a crop of 80 is shown as 69, or 0.69.
	const int32_t room = size - opposite;
	return float(crop > room ? room - 1 : crop) / float(size);
}

int32_t qosePositionGlass::CropOfSlider(float value, float opposite, int32_t size)
{
	// Both fractions are truncated to whole units, and one unit always stays visible between the
	// crops: values 0.75 and 0.5 with a size of 200 give a crop of 150 against a room of 100, so
	// 99 is returned.
	const auto crop = int32_t(std::trunc(value * float(size)));
	const int32_t room = size - int32_t(std::trunc(opposite * float(size)));
	return crop >= room ? room - 1 : crop;
}

int32_t qosePositionGlass::ClampTypedCrop(int32_t typed, int32_t opposite, int32_t size)
{
	// A typed 70 against an opposite crop of 30 in 100 becomes 69.
	return typed >= size - opposite ? size - opposite - 1 : typed;
}

zString qosePositionGlass::PercentLabel(float opacity)
{
	char text[32];
	// Truncates instead of rounding, so 0.996 reads 99% and 100% appears only from full opacity
	// on.
	std::snprintf(text, sizeof text, "%ld%%", long(std::trunc(opacity * 100.0f)));
	return zString(text);
}

bool qosePositionGlass::GeometryInputs(bShotModel* model, roSceneCache* scenes, bLayerAccessor* layer,
	bChannelAccessor* channel, qoseGeometryInputs* inputs)
{
	// On a false result the inputs may be partly filled, since the size is written before the
	// scene lookup.
	if (model == nullptr || scenes == nullptr || layer->GetSceneID() == 0
		|| !model->ChannelMediaSize(channel, &inputs->width, &inputs->height))
		return false;
	soObjectTransform transform;
	// Channel IDs count from 1 and the scene's objects from 0, so channel 1 is object 0.
	if (scenes->FindObject(layer->GetSceneID(), channel->GetChannelID() - 1, &transform) != 0)
		return false;
	const float* v = transform.value;
	inputs->placement = soObjectPlacement{v[soObjectTransform::kPositionX], v[soObjectTransform::kPositionY],
		v[soObjectTransform::kPositionZ], v[soObjectTransform::kPitch], v[soObjectTransform::kHeading],
		v[soObjectTransform::kBank], v[soObjectTransform::kScaleX], v[soObjectTransform::kScaleY]};
	inputs->aspect = model->AspectRatio();
	return true;
}

int32_t qosePositionGlass::ApplyPreset(roObjectAccessor* object, uint32_t alignment, const qoseGeometryInputs& inputs)
{
	const int32_t result
		= object->SetAlignedPosition(alignment, inputs.width, inputs.height, inputs.aspect, &inputs.placement);
	// A failed alignment leaves the crop untouched, and its error code is returned.
	if (result != 0)
		return result;
	return object->ApplyCrop(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
}

void qosePositionGlass::DragLayerObject(const zRect& view, qoEditorModel* model, roSceneCache* scenes,
	bLayerAccessor* layer, bChannelAccessor* channel, zRecord* newValues, qoseDragState* drag)
{
	roObjectAccessor object;
	if (newValues == nullptr || drag == nullptr || channel->GetObjectAccessor(&object) != 0)
		return;
	// The edges count as inclusive, which also keeps the divisor at 1 when both edges coincide.
	const float width = float(view.right - view.left + 1);
	const float height = float(view.bottom - view.top + 1);
	if (newValues->ExistsID(kRukTrackBegin)) {
		const zPoint p0 = newValues->AsPoint(kRukTrackBegin, zPoint(0, 0));
		const zFloatPoint position = object.GetPosition();
		const zFloatPoint rotation = object.GetRotation();
		const zFloatPoint scale = object.GetUserScale();
		const auto px = float(p0.x);
		const auto py = float(p0.y);
		// Each anchor is the mouse point at which the value would be neutral: 0 for position and
		// rotation, 1 for scale. In a view 720 wide, a position of 1.0 grabbed at x 300 puts the
		// anchor at 200, and moving to 372 gives 1.72. All three are recorded because the modifier
		// keys may change during the drag.
		drag->position = zPoint(int32_t(px - width * position.x / kFrameWidth),
			int32_t(py + height * position.y / kFrameHeight));
		drag->scale = zPoint(int32_t(px - width * (scale.x - 1) / kFrameWidth),
			int32_t(py - height * (scale.y - 1) / kFrameHeight));
		drag->rotation = zPoint(int32_t(px + width * rotation.y / kFrameWidth),
			int32_t(py + height * rotation.x / kFrameHeight));
		// A vertical scale of 0 has no ratio, so 1 is used.
		drag->ratio = scale.y == 0 ? 1.0f : scale.x / scale.y;
	}
	if (!newValues->ExistsID(kRukTrackPoint))
		return;
	const zPoint p = newValues->AsPoint(kRukTrackPoint, zPoint(0, 0));
	const int32_t mods = newValues->AsInt32(kRukModifiers, 0);
	const bool shift = (mods & eKeyBoard::kShift) != 0;
	if ((mods & eKeyBoard::kOption) != 0) {
		float ry = float(p.x - drag->rotation.x) * kFrameWidth / width;
		float rx = float(p.y - drag->rotation.y) * kFrameHeight / height;
		if (shift)
			lock_axis(&rx, &ry);
		// The signs mirror those of the rotation anchor, so an unmoved mouse gives back the
		// starting angles apart from the truncation to whole pixels.
		object.SetRotation(zFloatPoint(-rx, -ry));
	} else if ((mods & eKeyBoard::kCommand) != 0) {
		// The vertical movement sets the scale, and the width follows by the recorded ratio unless
		// shift frees it. Both are held at 0 or above, so a drag cannot flip the object.
		const float sy = std::fmax(float(p.y - drag->scale.y) * kFrameHeight / height + 1, 0.0f);
		const float sx = shift ? std::fmax(float(p.x - drag->scale.x) * kFrameWidth / width + 1, 0.0f)
							   : sy * drag->ratio;
		object.SetUserScale(zFloatPoint(sx, sy));
	} else {
		float x = float(p.x - drag->position.x) * kFrameWidth / width;
		// Screen y grows downwards and the position's y upwards, hence the minus.
		float y = -float(p.y - drag->position.y) * kFrameHeight / height;
		if (shift)
			lock_axis(&x, &y);
		object.SetPosition(zFloatPoint(x, y));
	}
	qoseGeometryInputs inputs;
	// The crop is applied again after each change. If the inputs cannot be found, the new
	// transform stays and this step is skipped.
	if (GeometryInputs(model, scenes, layer, channel, &inputs))
		object.ApplyCrop(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
}

void qosePositionGlass::ResetLayerObjectPosition(bShotModel* model, bLayerAccessor* layer, bChannelAccessor* channel)
{
	if (model != nullptr)
		reset_layer_object_position(model, layer, channel);
}
