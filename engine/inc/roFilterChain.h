#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "roCoreImageManager.h"

class zRecord;

// A filter of the library described by its attribute table: a float for
// every scalar, distance, angle and time input, a vector for every
// position, a borrowed image for every image input.
class roTableFilter : public roImageFilter {
public:
	roTableFilter(const char* name, const char* displayName, std::vector<roFilterAttribute> attributes);

	const char* Name() const override { return fName.c_str(); }
	const char* DisplayName() const override { return fDisplayName.c_str(); }
	const std::vector<roFilterAttribute>& Attributes() const override { return fAttributes; }
	void SetDefaults() override;
	int32_t SetFloat(const char* key, float value) override;
	int32_t GetFloat(const char* key, float* outValue) const override;
	int32_t SetVector(const char* key, float x, float y) override;
	int32_t SetImage(const char* key, const roFilterImage* image) override;

	int32_t GetVector(const char* key, float* outX, float* outY) const;
	const roFilterImage* GetImage(const char* key) const override;

private:
	struct Value {
		roFilterAttribute::Kind kind;
		float x = 0.0f;
		float y = 0.0f;
		const roFilterImage* image = nullptr;
	};

	std::string fName;
	std::string fDisplayName;
	std::vector<roFilterAttribute> fAttributes;
	std::map<std::string, Value> fValues;
};

// The filter chain of a state follows a "filter_list" (descriptions tagged
// "filter" whose 'type' is the filter name, with "parameter" children).
// A list whose names equal the chain's, in order, keeps the filters:
// they go back to their defaults (when asked) and take the list's
// parameters. Any other list rebuilds the chain; a name the catalogue
// does not know adds no filter, and its parameters are dropped.
//
// With another list (the event before), each parameter is interpolated
// with the same-named one of that list's filter of the same name:
// value + (other - value) x t.
void roFilterChain_Apply(roCoreImageState* state, roImageFilterCatalogue* catalogue,
	const zRecord& list, const zRecord* other, float t, bool resetDefaults);
bool roFilterChain_Differs(const roCoreImageState& state, const zRecord& list);
// One description's parameters on one filter. 'flot' sets the float;
// 'vect' a position as fractions of image A's size (720 x 480 without
// image A); 'imag' 0 none, 1 image A, 2 image B, 3 the shading image,
// any other value the current frame of the source of that id (through
// the state's sourceImage; none without it).
void roFilterChain_ApplyParameters(roCoreImageState* state, roImageFilter* filter,
	const zRecord& description, const zRecord* other, float t);
// The parameter panel of a filter: a slider per scalar, distance or angle
// input, a position per position input, an image popup per image input
// other than the main two (3, the shading image, for "inputShadingImage";
// else 1, image A). 0, or -1 without a record.
int32_t roFilterChain_WriteParameters(const roImageFilter& filter, zRecord* record);
