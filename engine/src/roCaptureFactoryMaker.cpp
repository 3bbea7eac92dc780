/*
 * Creates a roCaptureMold and returns it through its factory interface.
 */
#include "roCaptureMold.h"
#include "roMoldMakers.h"

roXIFactoryMold* roCaptureFactoryMaker::New()
{
	return new roCaptureMold();
}
