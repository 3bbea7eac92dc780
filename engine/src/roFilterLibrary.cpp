/*
 * Holds the table of built-in filters and makes filter objects from it. Make looks a row up by
 * name and copies its attributes into a new roTableFilter, which starts at the row's defaults. The
 * two name lists come from the same table, split by the transition flag, so a name taken from
 * either can be passed to Make.
 */
#include "roFilterLibrary.h"

#include <cstring>

#include "roFilterChain.h"

namespace {

using Kind = roFilterAttribute::Kind;

constexpr float kPi = 3.14159265f;

// One row of the table. The names are string literals, so pointers to them stay valid after a list
// or filter is gone.
struct FilterEntry {
	const char* name;
	const char* displayName;
	bool transition;
	std::vector<roFilterAttribute> attributes;
};

// Built on the first call and shared afterwards; the language makes that first initialisation
// thread-safe.
const std::vector<FilterEntry>& library()
{
	// The numbers in an attribute are slider minimum, slider maximum and default: saturation runs
	// from 0 to 2 and starts at 1. Images and the kOther entries carry zeros there.
	static const std::vector<FilterEntry> entries = {
		{ "CIColorControls", "Color Controls", false,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputSaturation", "Saturation", Kind::kScalar, 0, 2, 1 },
				{ "inputBrightness", "Brightness", Kind::kScalar, -1, 1, 0 },
				{ "inputContrast", "Contrast", Kind::kScalar, 0.25f, 4, 1 } } },
		{ "CIGaussianBlur", "Gaussian Blur", false,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputRadius", "Radius", Kind::kDistance, 0, 100, 10 } } },
		{ "CISepiaTone", "Sepia Tone", false,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputIntensity", "Intensity", Kind::kScalar, 0, 1, 1 } } },
		{ "CIHueAdjust", "Hue Adjust", false,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputAngle", "Angle", Kind::kAngle, -kPi, kPi, 0 } } },
		{ "CIDissolveTransition", "Dissolve", true,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputTargetImage", "Target Image", Kind::kImage, 0, 0, 0 },
				{ "inputTime", "Time", Kind::kTime, 0, 1, 0 } } },
		{ "CISwipeTransition", "Swipe", true,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputTargetImage", "Target Image", Kind::kImage, 0, 0, 0 },
				{ "inputExtent", "Extent", Kind::kOther, 0, 0, 0 },
				{ "inputColor", "Color", Kind::kOther, 0, 0, 0 },
				{ "inputTime", "Time", Kind::kTime, 0, 1, 0 },
				{ "inputAngle", "Angle", Kind::kAngle, -kPi, kPi, 0 },
				{ "inputWidth", "Width", Kind::kDistance, 0.1f, 800, 300 },
				{ "inputOpacity", "Opacity", Kind::kScalar, 0, 1, 0 } } },
		{ "CIPageCurlTransition", "Page Curl", true,
			{ { "inputImage", "Image", Kind::kImage, 0, 0, 0 },
				{ "inputTargetImage", "Target Image", Kind::kImage, 0, 0, 0 },
				{ "inputBacksideImage", "Backside Image", Kind::kImage, 0, 0, 0 },
				{ "inputShadingImage", "Shading Image", Kind::kImage, 0, 0, 0 },
				{ "inputExtent", "Extent", Kind::kOther, 0, 0, 0 },
				{ "inputTime", "Time", Kind::kTime, 0, 1, 0 },
				{ "inputAngle", "Angle", Kind::kAngle, -kPi, kPi, 0 },
				{ "inputRadius", "Radius", Kind::kDistance, 0.01f, 400, 100 } } },
	};
	return entries;
}

// Keeps the table's order, so moving a row also moves its name in the returned list.
std::vector<const char*> names(bool transitions)
{
	std::vector<const char*> out;
	for (const FilterEntry& entry : library()) {
		if (entry.transition == transitions)
			out.push_back(entry.name);
	}
	return out;
}

}  // namespace

// The match is exact and case-sensitive. An unknown or null name gives null, which
// roFilterChain_Apply answers by leaving that filter out.
std::unique_ptr<roImageFilter> roFilterLibrary::Make(const char* name)
{
	if (name == nullptr)
		return nullptr;
	for (const FilterEntry& entry : library()) {
		if (std::strcmp(entry.name, name) == 0)
			return std::make_unique<roTableFilter>(entry.name, entry.displayName, entry.attributes);
	}
	return nullptr;
}

std::vector<const char*> roFilterLibrary::StillFilterNames()
{
	return names(false);
}

std::vector<const char*> roFilterLibrary::TransitionNames()
{
	return names(true);
}
