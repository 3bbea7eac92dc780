#pragma once
#include <cstdint>
#include <functional>

#include "clShadow.h"
#include "zRect.h"

typedef struct _cairo cairo_t;

// Runs draw with a shadow under what it paints inside area (user space of
// the context, which may be translated but not scaled). On a target that
// is no image the drawing goes ahead without a shadow. 0, or -1 when the
// shadow's layer could not be made (nothing is drawn then).
int32_t eDrawWithShadow(cairo_t* context, const zRect& area, const clShadow& shadow,
	const std::function<void(cairo_t*)>& draw);
