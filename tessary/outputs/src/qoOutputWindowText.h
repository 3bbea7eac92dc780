#pragma once
#include <cstring>
#include <initializer_list>

#include "bGuiHooks.h"
#include "zFormat.h"
#include "zString.h"

// Small helpers the output window's source files share.

// The preset popup's item that opens the encoder details.
constexpr const char* kEditEncoderCommand = "cmd_edit_encoder";

inline bool same(const char* a, const char* b)
{
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// A localised text holding values, filled safely whatever the
// translation's conversions.
inline zString localised_format(const char* key, std::initializer_list<zFormatArg> values)
{
	return zFormatChecked(bGuiHooks::Current().Lookup(key), values);
}
