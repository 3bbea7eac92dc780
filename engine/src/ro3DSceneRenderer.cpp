#include "ro3DSceneRenderer.h"

bool ro3DSceneRenderer::IsProgramTarget()
{
	return true;
}

void ro3DSceneRenderer::SetFilterComposites(roBufferGroup*, roMediaBuffer*, roRenderOp**, int32_t)
{
}

void ro3DSceneRenderer::PassFinished()
{
}
