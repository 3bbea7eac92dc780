#include "roCoreImageFilterRenderer.h"
#include "roMoldMakers.h"
#include "roMovieFileRenderer.h"
#include "roOGLQuartzComposerRenderer.h"
#include "roPlatform.h"
#include "roQuartzPDFRenderer.h"

// Alone in this file: test programs bring makers of their own.

roXIFactoryMold* roQuartzPDFFactoryMaker::New()
{
	return roQuartzPDFMold_New();
}

roXIFactoryMold* roOGLQuartzComposerFactoryMaker::New()
{
	return roOGLQuartzComposerMold_New(roCompositionPlayer_Load);
}

roXIFactoryMold* roMovieFileFactoryMaker::New()
{
	return roMovieFileMold_New();
}

// The filters need GLSL: without it no filter or transition is offered.
roXIFactoryMold* roCoreImageFilterFactoryMaker::New()
{
	return roPlatform::CheckShaderSupport() == 0 ? roCoreImageFilterMold_New() : nullptr;
}
