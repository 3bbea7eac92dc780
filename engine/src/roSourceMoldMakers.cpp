#include "roMoldMakers.h"
#include "roMovieFileRenderer.h"
#include "roOGLQuartzComposerRenderer.h"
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
