#pragma once
#include <memory>
#include <vector>

#include "roCoreImageManager.h"

// The filters the engine implements, under the platform's published
// filter names, input keys, attribute kinds, slider ranges and defaults,
// so that documents keep their parameters: "CIColorControls",
// "CIGaussianBlur", "CISepiaTone", "CIHueAdjust" (still filters) and
// "CIDissolveTransition", "CISwipeTransition", "CIPageCurlTransition"
// (transitions). The extent (always the output's) and the swipe's colour
// (white) are inputs without a widget, and are not drawn from. Any other
// name makes no filter.
class roFilterLibrary : public roImageFilterCatalogue {
public:
	std::unique_ptr<roImageFilter> Make(const char* name) override;

	// The still filters offered in the shot editor, in the library's order.
	static std::vector<const char*> StillFilterNames();
	static std::vector<const char*> TransitionNames();
};
