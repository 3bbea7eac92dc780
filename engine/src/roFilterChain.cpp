/*
 * Keeps a run of live image filters in step with a record that describes them. roFilterChain_Apply
 * asks roFilterChain_Differs whether the filters still match the list, rebuilds them through the
 * catalogue if not, and otherwise reuses them. Both ways end in roFilterChain_ApplyParameters,
 * which blends the described values towards a second description and hands them to the filter.
 * roTableFilter stores such values by attribute key, and roFilterChain_WriteParameters goes the
 * other way, from a filter's attributes to controls on a panel record.
 */
#include "roFilterChain.h"

#include <cstring>

#include "roFilterAccessor.h"
#include "zErrors.h"
#include "zGUIAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Positions are scaled by this size while imageA has no pixels: 0.5, 0.5 becomes 360, 240.
constexpr float kNoImageWidth = 720.0f;
constexpr float kNoImageHeight = 480.0f;

zString type_of(const zRecord* description)
{
	zString name;
	zString type;
	roFilterAccessor(const_cast<zRecord*>(description)).GetNameAndType(&name, &type);
	return type;
}

// The same-named parameter of the other description, as a float pair.
bool other_value(const zRecord* other, const zString& name, uint32_t kind, float* x, float* y)
{
	if (other == nullptr)
		return false;
	roFilterAccessor accessor(const_cast<zRecord*>(other));
	int32_t index = -1;
	// Looked up by name, so the two descriptions may list their parameters in different orders.
	if (accessor.FindParameter(name.String(), &index) != 0 || index < 0)
		return false;
	zString found;
	float z = 0.0f;
	float w = 0.0f;
	if (kind == roFilterAccessor::kTypeFloat)
		return accessor.GetFloatParameter(index, &found, x) == 0;
	return accessor.GetVectorParameter(index, &found, x, y, &z, &w) == 0;
}

// Numbers 1 to 3 give pointers into the state itself, so they hold only as long as the state does.
// 0 means no image, and other numbers go to the sourceImage callback if one is set.
const roFilterImage* image_for(const roCoreImageState& state, int32_t which)
{
	switch (which) {
	case 1:
		return &state.imageA;
	case 2:
		return &state.imageB;
	case 3:
		return &state.shading;
	default:
		return which != 0 && state.sourceImage ? state.sourceImage(which) : nullptr;
	}
}

}  // namespace

roTableFilter::roTableFilter(const char* name, const char* displayName,
	std::vector<roFilterAttribute> attributes)
	: fName(name), fDisplayName(displayName != nullptr ? displayName : name),
	  fAttributes(std::move(attributes))
{
	SetDefaults();
}

// Rebuilds the whole map, so images set earlier are dropped too. The setters only change entries
// made here, which keeps the keys equal to those in the attribute table.
void roTableFilter::SetDefaults()
{
	fValues.clear();
	for (const roFilterAttribute& attribute : fAttributes) {
		Value value;
		value.kind = attribute.kind;
		value.x = value.y = attribute.defaultValue;
		fValues[attribute.key] = value;
	}
}

// Positions and images are refused, while times and the other kinds pass. The value is stored as
// given, without clamping to the slider range.
int32_t roTableFilter::SetFloat(const char* key, float value)
{
	auto it = fValues.find(key != nullptr ? key : "");
	if (it == fValues.end() || it->second.kind == roFilterAttribute::kPosition
		|| it->second.kind == roFilterAttribute::kImage)
		return zerr_failed;
	it->second.x = value;
	return 0;
}

// On failure the output keeps what the caller put there; roFilterChain_WriteParameters relies on
// this for its default.
int32_t roTableFilter::GetFloat(const char* key, float* outValue) const
{
	auto it = fValues.find(key != nullptr ? key : "");
	if (it == fValues.end() || outValue == nullptr)
		return zerr_failed;
	*outValue = it->second.x;
	return 0;
}

int32_t roTableFilter::SetVector(const char* key, float x, float y)
{
	auto it = fValues.find(key != nullptr ? key : "");
	if (it == fValues.end() || it->second.kind != roFilterAttribute::kPosition)
		return zerr_failed;
	it->second.x = x;
	it->second.y = y;
	return 0;
}

int32_t roTableFilter::GetVector(const char* key, float* outX, float* outY) const
{
	auto it = fValues.find(key != nullptr ? key : "");
	if (it == fValues.end() || it->second.kind != roFilterAttribute::kPosition)
		return zerr_failed;
	*outX = it->second.x;
	*outY = it->second.y;
	return 0;
}

// Only the pointer is kept, so the image must outlive its use by the filter.
int32_t roTableFilter::SetImage(const char* key, const roFilterImage* image)
{
	auto it = fValues.find(key != nullptr ? key : "");
	if (it == fValues.end() || it->second.kind != roFilterAttribute::kImage)
		return zerr_failed;
	it->second.image = image;
	return 0;
}

const roFilterImage* roTableFilter::GetImage(const char* key) const
{
	auto it = fValues.find(key != nullptr ? key : "");
	return it != fValues.end() ? it->second.image : nullptr;
}

// Compares types by position, so blur then sepia differs from sepia then blur. Changed parameter
// values do not count as a difference.
bool roFilterChain_Differs(const roCoreImageState& state, const zRecord& list)
{
	// Checked first, so that the loop's index is valid in both the chain and the list.
	if (state.chain.size() != size_t(list.ChildCount()))
		return true;
	for (size_t i = 0; i < state.chain.size(); i++) {
		if (std::strcmp(state.chain[i]->Name(), type_of(list.Child(uint32_t(i))).String()) != 0)
			return true;
	}
	return false;
}

void roFilterChain_Apply(roCoreImageState* state, roImageFilterCatalogue* catalogue,
	const zRecord& list, const zRecord* other, float t, bool resetDefaults)
{
	if (state == nullptr)
		return;
	// The counterpart is found by filter type rather than by position; without one, the values are
	// used unblended.
	auto other_of = [&](const zRecord* description) -> const zRecord* {
		zRecord* found = nullptr;
		if (other != nullptr)
			roFilterAccessor::find_child_by_type(other, type_of(description).String(), &found);
		return found;
	};
	if (roFilterChain_Differs(*state, list)) {
		state->chain.clear();
		for (uint32_t i = 0; i < uint32_t(list.ChildCount()); i++) {
			const zRecord* description = list.Child(i);
			std::unique_ptr<roImageFilter> filter
				= catalogue != nullptr ? catalogue->Make(type_of(description).String()) : nullptr;
			if (filter == nullptr)
				continue;
			state->changeCount++;
			// The parameters go in before the move below, which empties the local pointer.
			roFilterChain_ApplyParameters(state, filter.get(), *description, other_of(description), t);
			state->chain.push_back(std::move(filter));
		}
		return;
	}
	for (size_t k = 0; k < state->chain.size(); k++) {
		// Without the reset, a parameter the description does not mention keeps its value from an
		// earlier call. A rebuild does not need it, as its filters are newly made.
		if (resetDefaults)
			state->chain[k]->SetDefaults();
		const zRecord* description = list.Child(uint32_t(k));
		roFilterChain_ApplyParameters(state, state->chain[k].get(), *description, other_of(description), t);
	}
}

void roFilterChain_ApplyParameters(roCoreImageState* state, roImageFilter* filter,
	const zRecord& description, const zRecord* other, float t)
{
	if (state == nullptr || filter == nullptr)
		return;
	state->changeCount++;
	// Both sides must be positive, otherwise both fall back together.
	const bool hasA = state->imageA.width > 0 && state->imageA.height > 0;
	const float width = hasA ? float(state->imageA.width) : kNoImageWidth;
	const float height = hasA ? float(state->imageA.height) : kNoImageHeight;
	roFilterAccessor accessor(const_cast<zRecord*>(&description));
	for (int32_t i = 0; i < accessor.ParameterCount(); i++) {
		zString name;
		const uint32_t kind = accessor.GetParameterType(i);
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float w = 0.0f;
		float otherX = 0.0f;
		float otherY = 0.0f;
		if (kind == roFilterAccessor::kTypeFloat && accessor.GetFloatParameter(i, &name, &x) == 0) {
			// Linear blend: 10 towards 20 with t = 0.25 gives 12.5. At t = 0 the description's own
			// value stands, at t = 1 the other's.
			if (other_value(other, name, kind, &otherX, &otherY))
				x += (otherX - x) * t;
			filter->SetFloat(name.String(), x);
		} else if (kind == roFilterAccessor::kTypeVector
			&& accessor.GetVectorParameter(i, &name, &x, &y, &z, &w) == 0) {
			if (other_value(other, name, kind, &otherX, &otherY)) {
				x += (otherX - x) * t;
				y += (otherY - y) * t;
			}
			// Positions are stored as fractions of the image and reach the filter in pixels: 0.25
			// across a width of 1920 is 480.
			filter->SetVector(name.String(), width * x, height * y);
		} else if (kind == roFilterAccessor::kTypeImage) {
			int32_t which = 0;
			// Images cannot be blended, so the other description is not consulted.
			if (accessor.GetImageParameter(i, &name, &which) == 0)
				filter->SetImage(name.String(), image_for(*state, which));
		}
	}
}

int32_t roFilterChain_WriteParameters(const roImageFilter& filter, zRecord* record)
{
	if (record == nullptr)
		return zerr_failed;
	zGUIAccessor panel(record);
	for (const roFilterAttribute& attribute : filter.Attributes()) {
		const std::string key = attribute.key;
		// A search from the end limited to position 0 can only match at the start, which makes
		// this a prefix test.
		if (key.rfind("input", 0) != 0)
			continue;
		const char* label = attribute.displayName != nullptr ? attribute.displayName : attribute.key;
		switch (attribute.kind) {
		case roFilterAttribute::kScalar:
		case roFilterAttribute::kDistance:
		case roFilterAttribute::kAngle:
		{
			// The value the filter starts with: a transition state may set
			// its own (the page curl's angle and radius).
			float value = attribute.defaultValue;
			filter.GetFloat(attribute.key, &value);
			panel.SetSlider(attribute.key, label, attribute.sliderMin, attribute.sliderMax, value);
			break;
		}
		case roFilterAttribute::kPosition:
			panel.SetPosition(attribute.key, label, "", 0.5f, 0.5f, 0.0f, 0.0f);
			break;
		case roFilterAttribute::kImage:
			// The two main pictures get no popup. The preset numbers are those image_for reads: 3
			// is the shading image, 1 is imageA.
			if (key != "inputImage" && key != "inputTargetImage")
				panel.SetPopup(attribute.key, label, key == "inputShadingImage" ? 3 : 1);
			break;
		default:
			break;
		}
	}
	return 0;
}
