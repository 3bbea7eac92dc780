#include "roOGLQuartzComposerRenderer.h"

// Playing a composition would take a reader for its patch graph (a
// property list), an evaluator for every patch kind and a drawing of the
// result; none exists on this system.
int32_t roCompositionPlayer_Load(const std::string&, std::unique_ptr<roCompositionPlayer>* out, std::string* reason)
{
	if (out != nullptr)
		out->reset();
	if (reason != nullptr)
		*reason = "compositions cannot be played on this system";
	return -1;
}
