#pragma once
#include <cstdint>

// The chroma keyers' plain parameter block. The chroma-key accessor
// exchanges the members up to the upper luminance clip with a chroma-key
// configuration record; the keyers read the whole block.
struct roChromaKeyParams {
	uint8_t keyingOn;             // keying is switched on
	int32_t modificationCounter;  // 'time' of the configuration
	float keyCb;                  // key colour, video-level Cb (16-240)
	float keyCr;                  // key colour, video-level Cr (16-240)
	float keyCutoff;
	uint32_t sourceSampling;      // four-character code, '4:22' ...
	int32_t sourceEncodingWidth;
	uint8_t edgeBlend;            // blend the key's edges
	int32_t blackClip;
	int32_t lumaClipHigh;         // upper luminance clip
	float keyAngle;               // degrees
	uint8_t automaticKeyColor;    // automatic sampling measures the key colour
	uint8_t samplingRequest;      // the key panel asked for automatic sampling
	uint8_t detectSampling;       // automatic sampling detects the chroma sampling
	int32_t darkChromaPull;       // 0..255: pulls the chroma of dark pixels to neutral
};

// Fills the block with the keyers' defaults: key colour from RGB 100, 200,
// 100, angle 60, key cut-off 1.3, sampling '4:22', upper luminance clip
// 225; edge blend, automatic key colour, sampling request and sampling
// detection on; every other member 0.
void roChromaKeyParams_Init(roChromaKeyParams* params);
