/*
 * Hands out one process-wide qoGlassMakers, constructed on the first call.
 */
#include "qoGlassMakers.h"

qoGlassMakers& qoGlassMakers::Default()
{
	static qoGlassMakers makers;
	return makers;
}
