#pragma once
#include <cstdint>
#include <string>

#include "zColor.h"
#include "zRect.h"

class clPicture;

// Where the red circle is stroked, in pixels of the shadowed picture.
struct eDocMakerEllipse {
	float x = 0;
	float y = 0;
	float width = 0;
	float height = 0;
};

// Turns a captured window snapshot (a PNG file) into a picture for the
// documentation: scaled down to the maximum width, given a drop shadow,
// optionally marked with a red circle, written as "name.jpg" beside the
// capture, which is removed once the JPEG is in place.
//
// The settings are module-wide and belong to the main thread.
class eDocMakerHelper {
public:
	static constexpr int32_t kDefaultMaxWidth = 400;
	static constexpr float kShadowOffset = 5;
	static constexpr float kShadowBlur = 4;

	// 0 or negative: pictures are never scaled.
	static void SetMaxWidth(int32_t width);
	static int32_t MaxWidth();
	// Fractions of the picture's width and height; all four 0: no circle.
	static void SetRedCircle(float horizontal, float vertical, float width, float height);

	// The capture at path covers region (its width decides the scale).
	// 0 once "name.jpg" is written and the capture removed; -1 otherwise,
	// with the capture kept, no partial JPEG and an older one whole.
	static int32_t Convert(const char* path, const zRect& region, const zColor& background);
	// "folder/name.ext" -> "folder/name.jpg"; an extension only counts in
	// the last path component.
	static std::string JpegPathFor(const std::string& path);

	// The source with the drop shadow on the background and the circle,
	// written to destination (format by its extension) through a temporary
	// file. The write result, or -1 when shadowing failed.
	static int32_t AddDropShadow(const clPicture& source, const char* destination,
		const zColor& background);

	// The circle's rectangle on a width x height picture: 20 pixels of
	// margin round the marked area, kept 10 pixels inside the edges. False
	// while no circle is set.
	static bool RedCircleRect(int32_t width, int32_t height, eDocMakerEllipse* out);

	// The source scaled by scale into the empty picture with Cairo's best
	// filter; sides of at least one pixel.
	static int32_t Scale(const clPicture& source, double scale, clPicture* out);
};
