/*
 * Turns a captured picture into a JPEG with a drop shadow and, if one is set, a red ellipse.
 * Convert reads the capture, has Scale shrink it when its region is wider than the limit, and
 * passes the result to AddDropShadow, which draws the ellipse and writes the file. The width limit
 * and the ellipse are shared settings that have to be set before Convert runs.
 */
#include "eDocMakerHelper.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <string>

#include "clPicture.h"
#include "zFileStream.h"

namespace {

// Main thread only, as every caller is.
int32_t sMaxWidth = eDocMakerHelper::kDefaultMaxWidth;
// Left, top, width and height as fractions of the picture's size. Four zeros mean no ellipse.
float sCircle[4] = {0, 0, 0, 0};

constexpr double kCircleLineWidth = 6;
constexpr double kCircleAlpha = 95.0 / 255.0;
constexpr uint32_t kQualityHigh = 'qHgh';

void stroke_circle(clPicture& picture)
{
	eDocMakerEllipse e;
	if (!eDocMakerHelper::RedCircleRect(picture.Width(), picture.Height(), &e) || e.width <= 0 ||
		e.height <= 0)
		return;
	clDrawContext* borrowed = picture.BorrowDrawContext();
	if (borrowed == nullptr)
		return;
	cairo_t* cr = borrowed->Context();
	cairo_save(cr);
	// A circle of radius 1 is stretched into the ellipse. Cairo transforms the points as the path
	// is built, and cairo_restore keeps the path, so the shape survives the reset below.
	cairo_translate(cr, e.x + e.width / 2, e.y + e.height / 2);
	cairo_scale(cr, e.width / 2, e.height / 2);
	cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
	cairo_restore(cr);  // the line width stays in pixels
	cairo_set_line_width(cr, kCircleLineWidth);
	cairo_set_source_rgba(cr, 1, 0, 0, kCircleAlpha);
	cairo_stroke(cr);
	picture.ReturnDrawContext(borrowed);
}

}  // namespace

void eDocMakerHelper::SetMaxWidth(int32_t width)
{
	sMaxWidth = width;
}

int32_t eDocMakerHelper::MaxWidth()
{
	return sMaxWidth;
}

void eDocMakerHelper::SetRedCircle(float horizontal, float vertical, float width, float height)
{
	sCircle[0] = horizontal;
	sCircle[1] = vertical;
	sCircle[2] = width;
	sCircle[3] = height;
}

bool eDocMakerHelper::RedCircleRect(int32_t width, int32_t height, eDocMakerEllipse* out)
{
	if (sCircle[0] == 0 && sCircle[1] == 0 && sCircle[2] == 0 && sCircle[3] == 0)
		return false;
	const float w = float(width);
	const float h = float(height);
	// Grows the marked area by 20 pixels on each side, then keeps it 10 pixels inside the picture.
	// In a picture 1000 wide, left 0.9 and width 0.1 give x 880 and width 140; that would end at
	// 1020, so the width is cut to 110. A tiny picture can bring a size to zero or below, which
	// stroke_circle checks for.
	eDocMakerEllipse e{w * sCircle[0] - 20, h * sCircle[1] - 20, w * sCircle[2] + 40, h * sCircle[3] + 40};
	e.x = std::max(e.x, 10.0f);
	e.y = std::max(e.y, 10.0f);
	if (e.x + e.width > w - 10)
		e.width = w - 10 - e.x;
	if (e.y + e.height > h - 10)
		e.height = h - 10 - e.y;
	*out = e;
	return true;
}

int32_t eDocMakerHelper::Scale(const clPicture& source, double scale, clPicture* out)
{
	// Written as a negation so that a scale that is not a number is refused as well.
	if (source.IsEmpty() || !(scale > 0))
		return -1;
	// At least one pixel remains: 3 pixels at 0.1 round to 0 and become 1.
	const int32_t width = std::max(1, int32_t(std::lround(source.Width() * scale)));
	const int32_t height = std::max(1, int32_t(std::lround(source.Height() * scale)));
	if (out->Create(width, height, 0, nullptr) < 0)
		return -1;
	cairo_surface_t* image = source.GetImageRef();
	clDrawContext* borrowed = out->BorrowDrawContext();
	// Either one may have been obtained without the other, so each is given back on its own.
	if (image == nullptr || borrowed == nullptr) {
		if (image != nullptr)
			cairo_surface_destroy(image);
		if (borrowed != nullptr)
			out->ReturnDrawContext(borrowed);
		return -1;
	}
	cairo_t* cr = borrowed->Context();
	// Uses the rounded sizes and not the scale itself, so the image fills the output exactly: 333
	// pixels at 0.5 become 167, and the factor is 167/333.
	cairo_scale(cr, double(width) / source.Width(), double(height) / source.Height());
	cairo_set_source_surface(cr, image, 0, 0);
	cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
	// Replaces the pixels, transparency included, instead of blending with what the new picture
	// holds.
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	const bool failed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
	out->ReturnDrawContext(borrowed);
	cairo_surface_destroy(image);
	return failed ? -1 : 0;
}

int32_t eDocMakerHelper::AddDropShadow(const clPicture& source, const char* destination,
	const zColor& background)
{
	clPicture shadowed;
	if (shadowed.CreateFromPictureWithDropShadow(source, background, kShadowOffset, kShadowBlur) < 0)
		return -1;
	// Drawn after the shadow, so the fractions count against the shadowed picture's size.
	stroke_circle(shadowed);
	return shadowed.WriteToFile(destination, kQualityHigh);
}

// The scaled picture stays in memory: no intermediate file can be left
// behind, and the capture is removed only after the JPEG is in place.
int32_t eDocMakerHelper::Convert(const char* path, const zRect& region, const zColor& background)
{
	if (path == nullptr || *path == '\0')
		return -1;
	clPicture captured;
	if (captured.ReadFromFile(path) < 0)
		return -1;
	const clPicture* source = &captured;
	clPicture scaled;
	// The right edge belongs to the region, hence the 1: 0 to 1599 is 1600 wide, and a limit of
	// 800 gives a scale of 0.5. The sum is in 64 bits so that extreme edges cannot overflow. A
	// limit of zero or less turns shrinking off.
	const int64_t regionWidth = int64_t(region.right) - region.left + 1;
	if (sMaxWidth > 0 && regionWidth > sMaxWidth) {
		if (Scale(captured, double(sMaxWidth) / double(regionWidth), &scaled) < 0)
			return -1;
		source = &scaled;
	}
	const std::string destination = eDocMakerHelper::JpegPathFor(path);
	if (int32_t err = AddDropShadow(*source, destination.c_str(), background); err < 0)
		return err;
	zFileStream::RemoveFile(path);
	return 0;
}

std::string eDocMakerHelper::JpegPathFor(const std::string& path)
{
	const size_t slash = path.rfind('/');
	const size_t dot = path.rfind('.');
	// A dot counts if it comes after the last slash and does not start the name there:
	// "/a/shot.png" gives "/a/shot.jpg", "/a.b/shot" gives "/a.b/shot.jpg" and "/a/.shot" gives
	// "/a/.shot.jpg".
	const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
	return (hasExtension ? path.substr(0, dot) : path) + ".jpg";
}
