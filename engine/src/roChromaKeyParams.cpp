/*
 * Fills a roChromaKeyParams with the defaults of a green key, deriving the key chroma from an RGB
 * colour.
 */
#include "roChromaKeyParams.h"

namespace {

// ITU-R BT.601 at video levels, the coding of the 4:2:2 sources keyed.
float video_cb(float r, float g, float b)
{
	return 128.0f + (-37.797f * r - 74.203f * g + 112.0f * b) / 255.0f;
}

float video_cr(float r, float g, float b)
{
	return 128.0f + (112.0f * r - 93.786f * g - 18.214f * b) / 255.0f;
}

}  // namespace

void roChromaKeyParams_Init(roChromaKeyParams* params)
{
	if (params == nullptr)
		return;
	*params = roChromaKeyParams{};
	// RGB (100, 200, 100) gives Cb of about 98.9 and Cr of about 91.2; with both below 128,
	// roChromaKey_BuildTables corrects green spill.
	params->keyCb = video_cb(100.0f, 200.0f, 100.0f);
	params->keyCr = video_cr(100.0f, 200.0f, 100.0f);
	params->keyAngle = 60.0f;
	params->keyCutoff = 1.3f;
	params->sourceSampling = '4:22';
	params->lumaClipHigh = 225;
	params->edgeBlend = 1;
	params->automaticKeyColor = 1;
	params->samplingRequest = 1;
	params->detectSampling = 1;
}
