/*
 * Reads and writes one filter record: name and type on the record itself, and a child record for
 * each parameter with its own name, type code and value. Parameters are read by index and written
 * by name; FindParameter links the two. Setters reuse the parameter of that name or add one
 * through parameter_named, and the value getters check the type code before they read. The work is
 * done on the zRecord passed in, without locks or undo.
 */
#include "roFilterAccessor.h"

#include <cstring>

#include "roErrors.h"
#include "roFieldIDs.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kTagFilter = "filter";
constexpr const char* kTagParameter = "parameter";

}  // namespace

roFilterAccessor::roFilterAccessor(zRecord* filter) : fRecord(filter)
{
}

void roFilterAccessor::GetNameAndType(zString* name, zString* type) const
{
	// Without a record, name and type stay as the caller had them. Either may be null to skip it.
	if (fRecord == nullptr)
		return;
	if (name != nullptr)
		*name = zString(fRecord->AsCString(kRoFieldName, ""));
	if (type != nullptr)
		*type = zString(fRecord->AsCString(kVarType, ""));
}

void roFilterAccessor::SetNameAndType(const char* name, const char* type)
{
	if (fRecord == nullptr)
		return;
	fRecord->SetCString(kVarXMLTag, kTagFilter);
	fRecord->SetCString(kRoFieldName, name);
	fRecord->SetCString(kVarType, type);
}

// Counts every child and does not look at its tag.
int32_t roFilterAccessor::ParameterCount() const
{
	return fRecord != nullptr ? fRecord->ChildCount() : 0;
}

const zRecord* roFilterAccessor::parameter_at(int32_t index) const
{
	// Tested before the cast, which would turn -1 into 4294967295.
	if (fRecord == nullptr || index < 0)
		return nullptr;
	return fRecord->Child(uint32_t(index));
}

// 0 stands for a missing parameter as well as one without a type.
uint32_t roFilterAccessor::GetParameterType(int32_t index) const
{
	const zRecord* parameter = parameter_at(index);
	return parameter != nullptr ? parameter->AsUInt32(kVarType, 0) : 0;
}

// Not finding the name is no error: the result is 0 and outIndex is -1. If two share a name, the
// first wins.
int32_t roFilterAccessor::FindParameter(const char* name, int32_t* outIndex) const
{
	if (fRecord == nullptr || name == nullptr || outIndex == nullptr)
		return zerr_bad_argument;
	*outIndex = -1;
	int32_t index = 0;
	for (const zRecord* parameter : fRecord->Children()) {
		const char* own = parameter->AsCString(kRoFieldName, nullptr);
		if (own != nullptr && std::strcmp(own, name) == 0) {
			*outIndex = index;
			break;
		}
		index++;
	}
	return 0;
}

// A wrong index and a wrong type give different errors, and in both cases name and value stay
// untouched.
int32_t roFilterAccessor::GetFloatParameter(int32_t index, zString* name, float* value) const
{
	if (fRecord == nullptr || name == nullptr || value == nullptr)
		return zerr_bad_argument;
	const zRecord* parameter = parameter_at(index);
	if (parameter == nullptr)
		return roerr_no_float_parameter;
	if (parameter->AsUInt32(kVarType, 0) != kTypeFloat)
		return roerr_not_float_parameter;
	*name = zString(parameter->AsCString(kRoFieldName, ""));
	*value = parameter->AsFloat(kRoFieldValue, 0);
	return 0;
}

int32_t roFilterAccessor::GetImageParameter(int32_t index, zString* name, int32_t* value) const
{
	if (fRecord == nullptr || name == nullptr || value == nullptr)
		return zerr_bad_argument;
	const zRecord* parameter = parameter_at(index);
	if (parameter == nullptr)
		return roerr_no_image_parameter;
	if (parameter->AsUInt32(kVarType, 0) != kTypeImage)
		return roerr_not_image_parameter;
	*name = zString(parameter->AsCString(kRoFieldName, ""));
	*value = parameter->AsInt32(kRoFieldValue, 0);
	return 0;
}

int32_t roFilterAccessor::GetVectorParameter(int32_t index, zString* name, float* x, float* y, float* z,
	float* w) const
{
	if (fRecord == nullptr || name == nullptr || x == nullptr || y == nullptr || z == nullptr || w == nullptr)
		return zerr_bad_argument;
	const zRecord* parameter = parameter_at(index);
	if (parameter == nullptr)
		return roerr_no_vector_parameter;
	if (parameter->AsUInt32(kVarType, 0) != kTypeVector)
		return roerr_not_vector_parameter;
	// The four numbers are kept as two points: (1, 2, 3, 4) is stored as xy (1, 2) and zw (3, 4).
	const zFloatPoint xy = parameter->AsFloatPoint(kRoFieldVectorXy, zFloatPoint(0, 0));
	const zFloatPoint zw = parameter->AsFloatPoint(kRoFieldVectorZw, zFloatPoint(0, 0));
	*name = zString(parameter->AsCString(kRoFieldName, ""));
	*x = xy.x;
	*y = xy.y;
	*z = zw.x;
	*w = zw.y;
	return 0;
}

// Tag, type and name, in that order, ahead of the value.
zRecord* roFilterAccessor::parameter_named(const char* name, uint32_t type)
{
	if (fRecord == nullptr || name == nullptr)
		return nullptr;
	int32_t index = -1;
	FindParameter(name, &index);
	zRecord* parameter = index >= 0 ? fRecord->Child(uint32_t(index)) : nullptr;
	if (parameter == nullptr) {
		parameter = new zRecord;
		fRecord->AddChild(parameter);
	}
	parameter->SetCString(kVarXMLTag, kTagParameter);
	// A parameter found by name takes on the type passed in, even if it had another.
	parameter->SetUInt32(kVarType, type);
	parameter->SetCString(kRoFieldName, name);
	return parameter;
}

void roFilterAccessor::SetFloatParameter(const char* name, float value)
{
	// With a null name or no record there is no parameter, and the value is dropped.
	if (zRecord* parameter = parameter_named(name, kTypeFloat))
		parameter->SetFloat(kRoFieldValue, value);
}

void roFilterAccessor::SetImageParameter(const char* name, int32_t value)
{
	if (zRecord* parameter = parameter_named(name, kTypeImage))
		parameter->SetInt32(kRoFieldValue, value);
}

void roFilterAccessor::SetVectorParameter(const char* name, float x, float y, float z, float w)
{
	if (zRecord* parameter = parameter_named(name, kTypeVector)) {
		parameter->SetFloatPoint(kRoFieldVectorXy, zFloatPoint(x, y));
		parameter->SetFloatPoint(kRoFieldVectorZw, zFloatPoint(z, w));
	}
}

// On a filter kVarType holds text and is compared as such; on a parameter it is a number. The
// first match is returned, and a failed search leaves null in out.
int32_t roFilterAccessor::find_child_by_type(const zRecord* list, const char* type, zRecord** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (list == nullptr || type == nullptr)
		return zerr_bad_argument;
	for (zRecord* filter : list->Children()) {
		const char* own = filter->AsCString(kVarType, nullptr);
		if (own != nullptr && std::strcmp(own, type) == 0) {
			*out = filter;
			return 0;
		}
	}
	return roerr_no_filter_of_type;
}
