#include "qoFilterParams.h"

#include "bAssetManager.h"
#include "bKeys.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "zRecord.h"

namespace {

constexpr int32_t kLastChoice = 3;  // 0 none, 1 image A, 2 image B, 3 shading

template <typename Convert>
void for_each_image_parameter(zRecord& list, Convert convert)
{
	for (zRecord* filter : list.Children()) {
		for (zRecord* parameter : filter->Children()) {
			if (parameter->AsUInt32('type', 0) == roFilterAccessor::kTypeImage)
				convert(parameter);
		}
	}
}

}  // namespace

void filter_params_to_names(zRecord& filterList, bAssetManager& assets)
{
	for_each_image_parameter(filterList, [&](zRecord* parameter) {
		// A text is a unique id already.
		if (parameter->VariableTypeByID(kRoFieldValue) == zVariable::kTypeText)
			return;
		const int32_t id = parameter->AsInt32(kRoFieldValue, 0);
		zRecord asset;
		if (id <= kLastChoice || assets.GetAsset(id, &asset) != 0)
			return;
		const char* unique = asset.AsCString(kKeyUniqueID, nullptr);
		if (unique != nullptr && *unique != 0)
			parameter->SetCString(kRoFieldValue, unique);
	});
}

void filter_params_to_ids(zRecord& filterList, bAssetManager& assets)
{
	for_each_image_parameter(filterList, [&](zRecord* parameter) {
		// Read as text: the parser makes a number of a unique id that looks
		// like one.
		zVariable::TextBuffer buffer;
		const int32_t id = assets.FindByUniqueId(parameter->AsCString(kRoFieldValue, "", &buffer));
		if (id != 0)
			parameter->SetInt32(kRoFieldValue, id);
	});
}
