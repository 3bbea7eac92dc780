#pragma once
#include "ePhoenix.h"

// The kinds the widget plug-in brings, by tag, in the order it lists them.
struct ewKind {
	const char* tag;
	eViewFactory factory;
};
extern const ewKind kewKinds[];
extern const int32_t kewKindCount;
