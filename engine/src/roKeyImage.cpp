/*
 * Writes key images out as file dumps and manages the pixels an image points to. UYVY_Write_YUV
 * and ARGB_Write_PPM check the format, pointers and row length, build the complete file in memory
 * and hand it to write_dump, so a rejected image creates no file. Both return 1 on success, 0 on
 * failure and kKeyImageNameTaken when the path already exists. Set releases the old pixels through
 * Free before it takes new ones.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <vector>

#include "roChromaKeyer.h"
#include "zTrace.h"

namespace {

constexpr int32_t kDumpWords = 360;          // 720 pixels per line
// In little-endian memory the bytes run 80 eb 80 eb, that is Cb, Y, Cr, Y: two white pixels.
constexpr uint32_t kWhiteWord = 0xeb80eb80;  // white at neutral chroma

// Writes the whole buffer to a file made for it: an existing name, a link
// included, is never opened, so nothing already there is overwritten or
// reached through the link. A file that could not be written whole is
// removed.
int write_dump(const std::vector<uint8_t>& bytes, const char* path)
{
	const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0) {
		// errno is read before the trace call, which could change it.
		const bool taken = errno == EEXIST;
		zTrace::Default()->TraceNote("Cannot open output file\n");
		return taken ? kKeyImageNameTaken : 0;
	}
	size_t done = 0;
	while (done < bytes.size()) {
		// write may take fewer bytes than asked, so done moves the start along; zero or an error
		// ends the loop short of the full size.
		const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n <= 0)
			break;
		done += size_t(n);
	}
	const bool closed = close(fd) == 0;
	if (done != bytes.size() || !closed) {
		unlink(path);
		zTrace::Default()->TraceNote("Cannot write output file\n");
		return 0;
	}
	return 1;
}

const uint8_t* image_row(const roKeyImage& image, int32_t row)
{
	return static_cast<const uint8_t*>(image.data) + long(row) * image.bytesPerRow;
}

}  // namespace

void roKeyImage::Clear()
{
	// Forgets the pixels without freeing them; the format and dimensions stay as they were.
	data = nullptr;
	owned = false;
}

void roKeyImage::Free()
{
	if (owned)
		delete[] static_cast<uint8_t*>(data);
	Clear();
}

void roKeyImage::Set(uint32_t format, int32_t imageWidth, int32_t imageHeight, void* pixels,
	int32_t rowBytes)
{
	// Free leaves owned false, so the new pixels remain the caller's unless owned is set
	// afterwards.
	Free();
	pixelFormat = format;
	width = imageWidth;
	height = imageHeight;
	data = pixels;
	bytesPerRow = rowBytes;
	size = long(rowBytes) * imageHeight;
}

int UYVY_Write_YUV(const roKeyImage& image, const char* path)
{
	if (image.pixelFormat != 'uyvy') {
		zTrace::Default()->TraceNote("UYVY_Write_YUV -  wrong color space\n");
		return 0;
	}
	if (path == nullptr || (image.data == nullptr && image.height > 0 && image.width > 1)
		|| image.bytesPerRow < (image.width / 2) * 4) {
		zTrace::Default()->TraceNote("UYVY_Write_YUV -  bad image\n");
		return 0;
	}
	zTrace::Default()->TraceNote("img.fData_bpr: %ld\n", long(image.bytesPerRow));
	// An image of up to 486 lines makes a dump of 486 * 360 * 4 = 699840 bytes; a taller one gets
	// 576 lines and is cropped beyond them.
	const int32_t lines = image.height < 487 ? 486 : 576;
	std::vector<uint8_t> bytes(size_t(lines) * kDumpWords * 4);
	uint8_t* out = bytes.data();
	// The even lines come first, then the odd ones. Words outside the image are white, and a width
	// of 5 has 2 whole words, so its last pixel is dropped.
	for (int32_t field = 0; field < 2; field++) {
		for (int32_t line = field; line < lines; line += 2) {
			for (int32_t word = 0; word < kDumpWords; word++, out += 4) {
				if (line < image.height && word < image.width / 2)
					std::memcpy(out, image_row(image, line) + word * 4, 4);
				else
					std::memcpy(out, &kWhiteWord, 4);
			}
		}
	}
	return write_dump(bytes, path);
}

int ARGB_Write_PPM(const roKeyImage& image, const char* path)
{
	if (image.pixelFormat != 'argb') {
		zTrace::Default()->TraceNote("ARGB_Write_PPM -  wrong color space\n");
		return 0;
	}
	if (path == nullptr || image.width < 0 || image.height < 0
		|| (image.data == nullptr && long(image.width) * image.height > 0)
		|| image.bytesPerRow < image.width * 4) {
		zTrace::Default()->TraceNote("ARGB_Write_PPM -  bad image\n");
		return 0;
	}
	char header[64];
	const int headerBytes = std::snprintf(header, sizeof header, "P6\n#.\n%ld %ld\n255\n",
		long(image.width), long(image.height));
	std::vector<uint8_t> bytes(header, header + headerBytes);
	bytes.reserve(bytes.size() + size_t(image.width) * size_t(image.height) * 3);
	for (int32_t row = 0; row < image.height; row++) {
		const uint8_t* line = image_row(image, row);
		for (int32_t column = 0; column < image.width; column++) {
			uint32_t pixel = 0;
			// The shifts work on the value, not on memory order: 0xff102030 is written as 10 20
			// 30, and the top byte is dropped.
			std::memcpy(&pixel, line + column * 4, 4);
			bytes.push_back(uint8_t(pixel >> 16));
			bytes.push_back(uint8_t(pixel >> 8));
			bytes.push_back(uint8_t(pixel));
		}
	}
	return write_dump(bytes, path);
}
