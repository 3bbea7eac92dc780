#include "roMoldMakers.h"
#include "roOGLSquashRenderer.h"

// Every system this runs on is new enough for the transition.
roXIFactoryMold* roOGLSquashFactoryMaker::New()
{
	return new roOGLSquashMold;
}
