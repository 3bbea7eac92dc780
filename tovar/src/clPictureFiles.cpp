/*
 * Loads a picture from a file or a block of memory, and writes one out in encoded form. Reading
 * passes the bytes through clDecodeImage to adopt and is refused unless the picture is still
 * empty. Writing calls make_picture_data first, then encodes fSurface into a vector, which goes to
 * disk or into a zBuffer. A negative result from one step ends the call.
 */
#include <cairo.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "clPicture.h"
#include "clPictureCodecs.h"
#include "zBuffer.h"
#include "zFileStream.h"

namespace {

// A compressed file larger than the largest picture is not a picture.
constexpr off_t kMaxFileBytes = off_t(clPicture::kMaxBytes);

int32_t read_file(const char* path, std::vector<uint8_t>* data)
{
	// O_CLOEXEC keeps the descriptor out of programs started meanwhile; O_NOCTTY keeps a terminal
	// device from becoming the controlling terminal.
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return -1;
	struct stat info;
	int32_t result = -1;
	// Type and size are asked of the open descriptor, not the path, so they describe the file that
	// is read even if the path is replaced meanwhile.
	if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
		&& info.st_size <= kMaxFileBytes) {
		data->resize(size_t(info.st_size));
		size_t done = 0;
		while (done < data->size()) {
			ssize_t n = read(fd, data->data() + done, data->size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			done += size_t(n);
		}
		// If the file shrank or a read failed midway, the bytes got so far are kept and left to
		// the decoder to judge.
		data->resize(done);
		result = done > 0 ? 0 : -1;
	}
	close(fd);
	return result;
}

// The text after the last dot of the last path component; "" without.
const char* extension_of(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	const char* name = slash != nullptr ? slash + 1 : path;
	const char* dot = std::strrchr(name, '.');
	return dot != nullptr ? dot + 1 : "";
}

// Matches exactly and by case: "jpg" and "gif" are recognised, and other names, an empty one or
// null mean PNG.
clImageFormat format_named(const char* name)
{
	if (name != nullptr && std::strcmp(name, "jpg") == 0)
		return clImageFormat::kJPEG;
	if (name != nullptr && std::strcmp(name, "gif") == 0)
		return clImageFormat::kGIF;
	return clImageFormat::kPNG;
}

// The three export qualities as JPEG qualities: a quarter, a half and
// three quarters of the scale.
int jpeg_quality(uint32_t quality)
{
	switch (quality) {
	case kPictureQualityLow: return 25;
	case kPictureQualityNormal: return 50;
	default: return 75;
	}
}

}  // namespace

int32_t clPicture::ReadFromFile(const char* path)
{
	if (path == nullptr || !IsEmpty())
		return -1;
	std::vector<uint8_t> data;
	if (int32_t err = read_file(path, &data); err < 0)
		return err;
	return adopt(clDecodeImage(data.data(), data.size()));
}

int32_t clPicture::ReadFromBuffer(const void* data, uint32_t length)
{
	if (data == nullptr || !IsEmpty())
		return -1;
	return adopt(clDecodeImage(static_cast<const uint8_t*>(data), length));
}

int32_t clPicture::WriteToFile(const char* path, uint32_t quality)
{
	if (path == nullptr)
		return -1;
	if (int32_t err = make_picture_data(); err < 0)
		return err;
	std::vector<uint8_t> encoded;
	if (int32_t err = clEncodeImage(fSurface, format_named(extension_of(path)),
			jpeg_quality(quality), &encoded);
		err < 0)
		return err;
	return zFileStream::SaveAtomically(path, encoded.data(), encoded.size()) == 0 ? 0 : -1;
}

int32_t clPicture::WriteToBuffer(zBuffer& buffer, const char* format, uint32_t quality)
{
	if (int32_t err = make_picture_data(); err < 0)
		return err;
	std::vector<uint8_t> encoded;
	if (int32_t err = clEncodeImage(fSurface, format_named(format), jpeg_quality(quality), &encoded);
		err < 0)
		return err;
	// The buffer takes a 32-bit length, so a longer result is refused here rather than cut short
	// by the cast below.
	if (encoded.size() > UINT32_MAX)
		return -1;
	return buffer.SetAndCopyData(encoded.data(), uint32_t(encoded.size()), 0);
}
