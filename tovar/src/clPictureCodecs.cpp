/*
 * Turns PNG, JPEG and other encoded images into premultiplied ARGB32 cairo surfaces, and such
 * surfaces back into PNG, JPEG or GIF bytes. clDecodeImage picks a reader by the leading bytes,
 * and each reader gets its surface from new_image, which enforces the picture size limits. Cairo's
 * colours are multiplied by alpha while PNG and GIF want them straight, so readers finish with
 * premultiply_rows where alpha can occur and those two writers start from straight_rows. Errors
 * inside libjpeg come back by longjmp, which shapes how the JPEG functions are split.
 */
#include "clPictureCodecs.h"

#include <bit>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <unordered_map>

#include "clPicture.h"

static_assert(std::endian::native == std::endian::little,
	"pixels are read as blue, green, red, alpha bytes");

namespace {

// The sides are tested before the product, so the 64-bit multiplication works on bounded numbers.
// The 4 is the bytes of a pixel.
bool size_allowed(int64_t width, int64_t height)
{
	return width > 0 && height > 0 && width <= clPicture::kMaxSide && height <= clPicture::kMaxSide
		&& width * height * 4 <= clPicture::kMaxBytes;
}

uint8_t premultiply(uint8_t value, uint8_t alpha)
{
	// Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
	return uint8_t((value * alpha + 127) / 255);
}

uint8_t unpremultiply(uint8_t value, uint8_t alpha)
{
	if (alpha == 0)
		return 0;
	// Undoes premultiply up to rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199, where
	// 200 went in. A colour larger than its alpha would exceed 255 and is capped.
	unsigned v = (value * 255u + alpha / 2u) / alpha;
	return uint8_t(v > 255 ? 255 : v);
}

// A new ARGB32 image of the size, checked, or null.
cairo_surface_t* new_image(int64_t width, int64_t height)
{
	if (!size_allowed(width, height))
		return nullptr;
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return nullptr;
	}
	return image;
}

// Straight blue, green, red, alpha bytes in place to premultiplied.
void premultiply_rows(cairo_surface_t* image)
{
	uint8_t* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	for (int y = 0; y < cairo_image_surface_get_height(image); y++) {
		uint8_t* p = data + size_t(y) * size_t(stride);
		for (int x = 0; x < cairo_image_surface_get_width(image); x++, p += 4)
			for (int c = 0; c < 3; c++)
				p[c] = premultiply(p[c], p[3]);
	}
	cairo_surface_mark_dirty(image);
}

// Whether the chunks run whole up to the end chunk: libpng stops reading
// once it has the pixels, so a file cut after them would pass.
bool png_complete(const uint8_t* data, size_t length)
{
	// Skips the signature. The caller has checked for at least 8 bytes, without which the unsigned
	// subtraction below would wrap.
	size_t at = 8;
	while (length - at >= 12) {
		uint32_t size = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16
			| uint32_t(data[at + 2]) << 8 | data[at + 3];
		if (std::memcmp(data + at + 4, "IEND", 4) == 0)
			return true;
		// Each chunk has 12 bytes around its data: length, type and checksum. Testing the size
		// against what is left keeps the position within the data; a first chunk of 13 data bytes
		// moves it from 8 to 33.
		if (size > length - at - 12)
			return false;
		at += 12 + size_t(size);
	}
	return false;
}

cairo_surface_t* decode_png(const uint8_t* data, size_t length)
{
	if (!png_complete(data, length))
		return nullptr;
	png_image png;
	std::memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&png, data, length))
		return nullptr;
	// The header alone has been read so far, so an oversized image is refused before memory for
	// its pixels is taken.
	cairo_surface_t* image = new_image(png.width, png.height);
	if (image == nullptr) {
		png_image_free(&png);
		return nullptr;
	}
	// Must be set before the finishing call, which converts palette, grey and 16-bit images to
	// this layout. The result has straight alpha, hence premultiply_rows afterwards.
	png.format = PNG_FORMAT_BGRA;
	if (!png_image_finish_read(&png, nullptr, cairo_image_surface_get_data(image),
			cairo_image_surface_get_stride(image), nullptr)) {
		png_image_free(&png);
		cairo_surface_destroy(image);
		return nullptr;
	}
	premultiply_rows(image);
	return image;
}

// libjpeg reports every error, and every warning (a truncated or damaged
// stream decodes with gaps otherwise), by jumping back here rather than
// printing and exiting.
struct JpegErrors {
	// Must stay the first member: jpeg_fail casts libjpeg's pointer to the manager back to the
	// whole struct.
	jpeg_error_mgr manager;
	jmp_buf escape;
};

[[noreturn]] void jpeg_fail(j_common_ptr info)
{
	longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
}

void jpeg_message(j_common_ptr info, int level)
{
	// libjpeg marks warnings with level -1 and trace messages with 0 and up; the latter are
	// ignored.
	if (level < 0)
		jpeg_fail(info);
}

void jpeg_silence(j_common_ptr) {}

void jpeg_errors(JpegErrors* errors)
{
	// Fills in every handler, so the replacements have to come after it.
	jpeg_std_error(&errors->manager);
	errors->manager.error_exit = jpeg_fail;
	errors->manager.emit_message = jpeg_message;
	errors->manager.output_message = jpeg_silence;
}

// Runs between setjmp and the jump: nothing here may own resources that
// the jump would skip, so the image lives in the caller's variable.
bool decode_jpeg_into(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data,
	size_t length, cairo_surface_t** image)
{
	// Set before the decompressor is created, since creating it can already fail and jump.
	if (setjmp(errors->escape) != 0)
		return false;
	jpeg_create_decompress(info);
	info->mem->max_memory_to_use = long(clPicture::kMaxBytes);
	jpeg_mem_src(info, data, (unsigned long)length);
	jpeg_read_header(info, TRUE);
	*image = new_image(info->image_width, info->image_height);
	if (*image == nullptr)
		return false;
	// Goes between reading the header, which sets a default, and starting. libjpeg-turbo fills the
	// alpha byte with 255, so these pixels need no premultiplying.
	info->out_color_space = JCS_EXT_BGRA;
	jpeg_start_decompress(info);
	uint8_t* pixels = cairo_image_surface_get_data(*image);
	int stride = cairo_image_surface_get_stride(*image);
	while (info->output_scanline < info->output_height) {
		// Rows are decoded straight into the surface. jpeg_read_scanlines advances
		// output_scanline, which ends the loop.
		JSAMPROW row = pixels + size_t(info->output_scanline) * size_t(stride);
		jpeg_read_scanlines(info, &row, 1);
	}
	jpeg_finish_decompress(info);
	cairo_surface_mark_dirty(*image);
	return true;
}

cairo_surface_t* decode_jpeg(const uint8_t* data, size_t length)
{
	jpeg_decompress_struct info;
	// Zeroed so that jpeg_destroy_decompress finds nothing to release if creation itself jumped
	// out.
	std::memset(&info, 0, sizeof(info));
	JpegErrors errors;
	jpeg_errors(&errors);
	info.err = &errors.manager;
	cairo_surface_t* image = nullptr;
	bool decoded = decode_jpeg_into(&info, &errors, data, length, &image);
	jpeg_destroy_decompress(&info);
	// A failure midway leaves a partly filled image, which is dropped here.
	if (!decoded && image != nullptr) {
		cairo_surface_destroy(image);
		image = nullptr;
	}
	return image;
}

// gdk-pixbuf announces the size before it allocates: an oversized image
// is shrunk to one pixel there, and refused afterwards.
void check_pixbuf_size(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge)
{
	if (!size_allowed(width, height)) {
		*static_cast<bool*>(tooLarge) = true;
		gdk_pixbuf_loader_set_size(loader, 1, 1);
	}
}

cairo_surface_t* pixbuf_to_image(GdkPixbuf* pixbuf)
{
	if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB
		|| gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
		return nullptr;
	// Pixels are stepped over by the channel count, so it must agree with the alpha flag: 4 with
	// alpha, 3 without.
	int channels = gdk_pixbuf_get_n_channels(pixbuf);
	bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
	if (channels != (alpha ? 4 : 3))
		return nullptr;
	cairo_surface_t* image = new_image(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
	if (image == nullptr)
		return nullptr;
	const uint8_t* source = gdk_pixbuf_read_pixels(pixbuf);
	int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
	uint8_t* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); y++) {
		const uint8_t* in = source + size_t(y) * size_t(sourceStride);
		uint8_t* out = data + size_t(y) * size_t(stride);
		for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); x++, in += channels, out += 4) {
			// gdk-pixbuf stores red first and the surface blue first, so the outer two colours
			// change places.
			out[0] = in[2];
			out[1] = in[1];
			out[2] = in[0];
			out[3] = alpha ? in[3] : 255;
		}
	}
	cairo_surface_mark_dirty(image);
	premultiply_rows(image);
	return image;
}

cairo_surface_t* decode_pixbuf(const uint8_t* data, size_t length)
{
	GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
	bool tooLarge = false;
	g_signal_connect(loader, "size-prepared", G_CALLBACK(check_pixbuf_size), &tooLarge);
	bool written = gdk_pixbuf_loader_write(loader, data, length, nullptr);
	// Runs even after a failed write, because a loader has to be closed before its last reference
	// goes. Closing also reports data that ended too early.
	bool closed = gdk_pixbuf_loader_close(loader, nullptr);
	cairo_surface_t* image = nullptr;
	GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
	if (written && closed && !tooLarge && pixbuf != nullptr)
		image = pixbuf_to_image(pixbuf);
	// The pixbuf belongs to the loader, so it had to be converted before this.
	g_object_unref(loader);
	return image;
}

// Straight blue, green, red, alpha rows of the image.
std::vector<uint8_t> straight_rows(cairo_surface_t* image)
{
	cairo_surface_flush(image);
	int width = cairo_image_surface_get_width(image);
	int height = cairo_image_surface_get_height(image);
	const uint8_t* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	// Rows are packed without padding, whatever the surface's stride; the PNG and GIF writers rely
	// on that.
	std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
	for (int y = 0; y < height; y++) {
		const uint8_t* in = data + size_t(y) * size_t(stride);
		uint8_t* out = rows.data() + size_t(y) * size_t(width) * 4;
		for (int x = 0; x < width; x++, in += 4, out += 4) {
			for (int c = 0; c < 3; c++)
				out[c] = unpremultiply(in[c], in[3]);
			out[3] = in[3];
		}
	}
	return rows;
}

int32_t encode_png(cairo_surface_t* image, std::vector<uint8_t>* out)
{
	std::vector<uint8_t> rows = straight_rows(image);
	png_image png;
	std::memset(&png, 0, sizeof(png));
	png.version = PNG_IMAGE_VERSION;
	png.width = png_uint_32(cairo_image_surface_get_width(image));
	png.height = png_uint_32(cairo_image_surface_get_height(image));
	png.format = PNG_FORMAT_BGRA;
	png_alloc_size_t size = 0;
	// Compresses once just to learn the size, then again into the buffer. The 0 after the rows
	// stands for a packed row stride.
	if (!png_image_write_get_memory_size(png, size, 0, rows.data(), 0, nullptr))
		return -1;
	out->resize(size);
	if (!png_image_write_to_memory(&png, out->data(), &size, 0, rows.data(), 0, nullptr))
		return -1;
	out->resize(size);
	return 0;
}

bool encode_jpeg_into(jpeg_compress_struct* info, JpegErrors* errors, cairo_surface_t* image,
	int quality, unsigned char** bytes, unsigned long* size)
{
	if (setjmp(errors->escape) != 0)
		return false;
	jpeg_create_compress(info);
	jpeg_mem_dest(info, bytes, size);
	info->image_width = JDIMENSION(cairo_image_surface_get_width(image));
	info->image_height = JDIMENSION(cairo_image_surface_get_height(image));
	info->input_components = 4;
	// The fourth byte is ignored, and the surface's premultiplied colours go out as they are.
	// Half-clear red is stored as 128, as if it lay on black.
	info->in_color_space = JCS_EXT_BGRX;
	// Chooses defaults from the input colour space, so it follows that setting and comes before
	// the quality.
	jpeg_set_defaults(info);
	jpeg_set_quality(info, quality, TRUE);
	jpeg_start_compress(info, TRUE);
	uint8_t* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	while (info->next_scanline < info->image_height) {
		JSAMPROW row = data + size_t(info->next_scanline) * size_t(stride);
		jpeg_write_scanlines(info, &row, 1);
	}
	jpeg_finish_compress(info);
	return true;
}

int32_t encode_jpeg(cairo_surface_t* image, int quality, std::vector<uint8_t>* out)
{
	cairo_surface_flush(image);
	jpeg_compress_struct info;
	std::memset(&info, 0, sizeof(info));
	JpegErrors errors;
	jpeg_errors(&errors);
	info.err = &errors.manager;
	unsigned char* bytes = nullptr;
	unsigned long size = 0;
	bool encoded = encode_jpeg_into(&info, &errors, image, quality, &bytes, &size);
	jpeg_destroy_compress(&info);
	if (encoded)
		out->assign(bytes, bytes + size);
	// jpeg_mem_dest was given a null buffer and allocates with malloc, so the bytes are copied out
	// and freed here.
	std::free(bytes);
	return encoded ? 0 : -1;
}

int gif_write(GifFileType* gif, const GifByteType* bytes, int count)
{
	auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
	out->insert(out->end(), bytes, bytes + count);
	// giflib takes any other number as a failed write.
	return count;
}

// Pictures of few colours (icons, titles) keep them exactly; others are
// reduced to 255 by median cut.
bool exact_palette(const std::vector<uint8_t>& rows, size_t count, GifColorType* colors,
	std::vector<GifByteType>* indices)
{
	std::unordered_map<uint32_t, GifByteType> palette;
	for (size_t i = 0; i < count; i++) {
		const uint8_t* p = &rows[i * 4];
		if (p[3] < 128)
			continue;  // drawn clear
		uint32_t key = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
		// The size is taken before the insertion, so new colours are numbered 0, 1, 2 in order of
		// appearance.
		auto [at, added] = palette.emplace(key, GifByteType(palette.size()));
		if (added) {
			// The 256th colour ends the attempt. At most 255 are kept, at 0 to 254, which leaves
			// entry 255 to clear pixels. Indices written so far do not matter, as the quantizer
			// writes them all again.
			if (palette.size() > 255)
				return false;
			colors[at->second] = GifColorType{p[2], p[1], p[0]};
		}
		(*indices)[i] = at->second;
	}
	return true;
}

int32_t encode_gif(cairo_surface_t* image, std::vector<uint8_t>* out)
{
	constexpr int kTransparent = 255;  // the colour map's last entry
	int width = cairo_image_surface_get_width(image);
	int height = cairo_image_surface_get_height(image);
	std::vector<uint8_t> rows = straight_rows(image);
	size_t count = size_t(width) * size_t(height);
	std::vector<GifByteType> indices(count);
	GifColorType colors[256] = {};
	if (!exact_palette(rows, count, colors, &indices)) {
		std::vector<GifByteType> red(count), green(count), blue(count);
		for (size_t i = 0; i < count; i++) {
			blue[i] = rows[i * 4];
			green[i] = rows[i * 4 + 1];
			red[i] = rows[i * 4 + 2];
		}
		// Limits the quantizer to entries 0 to 254, for the same reason.
		int colorCount = kTransparent;
		if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colorCount, red.data(),
				green.data(), blue.data(), indices.data(), colors) == GIF_ERROR)
			return -1;
	}
	// Follows both ways of choosing colours, because the quantizer gives clear pixels an index
	// too. GIF has no partial alpha: 127 becomes clear and 128 solid.
	for (size_t i = 0; i < count; i++)
		if (rows[i * 4 + 3] < 128)
			indices[i] = kTransparent;

	int error = 0;
	GifFileType* gif = EGifOpen(out, gif_write, &error);
	if (gif == nullptr)
		return -1;
	// The transparent entry is announced in a graphics control extension, which belongs to the 89a
	// version of the format.
	EGifSetGifVersion(gif, true);
	ColorMapObject* map = GifMakeMapObject(256, colors);
	GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, kTransparent};
	GifByteType extension[4];
	EGifGCBToExtension(&control, extension);
	// The order is that of the format: screen and colour map, then the extension, which applies to
	// the image after it, then the image. The first failure stops the rest.
	bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK
		&& EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof(extension), extension) == GIF_OK
		&& EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
	for (int y = 0; ok && y < height; y++)
		ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(width), width) == GIF_OK;
	GifFreeMapObject(map);
	// Called after a failure as well, since it releases the writer; on success it also ends the
	// stream.
	if (EGifCloseFile(gif, &error) != GIF_OK)
		ok = false;
	return ok ? 0 : -1;
}

}  // namespace

// Gives the caller a surface to destroy, or null if the data is empty, damaged, too large or of an
// unknown kind.
cairo_surface_t* clDecodeImage(const uint8_t* data, size_t length)
{
	static const uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	if (data == nullptr || length == 0)
		return nullptr;
	if (length >= 8 && std::memcmp(data, kPNGSignature, 8) == 0)
		return decode_png(data, length);
	if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
		return decode_jpeg(data, length);
	// The GIF loader lays every frame out on the whole screen before it
	// reports a size: a huge screen is refused by its header.
	if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)
		&& (length < 10 || !size_allowed(data[6] | data[7] << 8, data[8] | data[9] << 8)))
		return nullptr;
	// Reached by GIFs whose header passed and by every other format. The screen sides are stored
	// low byte first: 0x40, 0x01 means 320.
	return decode_pixbuf(data, length);
}

// Quality matters for JPEG alone. Earlier contents of the output are discarded, even if encoding
// then fails.
int32_t clEncodeImage(cairo_surface_t* image, clImageFormat format, int quality,
	std::vector<uint8_t>* out)
{
	if (image == nullptr || out == nullptr)
		return -1;
	out->clear();
	switch (format) {
	case clImageFormat::kJPEG: return encode_jpeg(image, quality, out);
	case clImageFormat::kGIF: return encode_gif(image, out);
	case clImageFormat::kPNG: break;
	}
	return encode_png(image, out);
}
