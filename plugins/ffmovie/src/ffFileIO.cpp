#include "ffFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "ffNetErrors.h"

namespace {

constexpr int kBufferBytes = 64 * 1024;

struct FileIO {
	int descriptor = -1;
};

int write_bytes(void* opaque, uint8_t* data, int size)
{
	const int descriptor = static_cast<FileIO*>(opaque)->descriptor;
	int written = 0;
	while (written < size) {
		const ssize_t step = ::write(descriptor, data + written, size_t(size - written));
		if (step < 0 && errno == EINTR)
			continue;
		if (step <= 0)
			return AVERROR(step < 0 ? errno : EIO);
		written += int(step);
	}
	return written;
}

int64_t seek_to(void* opaque, int64_t offset, int whence)
{
	const int descriptor = static_cast<FileIO*>(opaque)->descriptor;
	if (whence == AVSEEK_SIZE) {
		struct stat status {};
		return fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
	}
	const off_t at = lseek(descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
	return at < 0 ? AVERROR(errno) : int64_t(at);
}

}  // namespace

int32_t ffOpenFileIO(const char* path, bool replace, AVIOContext** out)
{
	*out = nullptr;
	const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
	const int descriptor = ::open(path, flags, 0644);
	if (descriptor < 0)
		return errno == EEXIST ? fferr_file_exists : ffOutputResult(AVERROR(errno), false);
	auto* file = new FileIO{descriptor};
	auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
	AVIOContext* io = buffer != nullptr ? avio_alloc_context(buffer, kBufferBytes, 1, file, nullptr, write_bytes,
		seek_to) : nullptr;
	if (io == nullptr) {
		av_free(buffer);
		::close(descriptor);
		delete file;
		return ffOutputResult(AVERROR(ENOMEM), false);
	}
	*out = io;
	return 0;
}

void ffCloseFileIO(AVIOContext** io)
{
	if (*io == nullptr)
		return;
	avio_flush(*io);
	auto* file = static_cast<FileIO*>((*io)->opaque);
	av_freep(&(*io)->buffer);
	avio_context_free(io);
	::close(file->descriptor);
	delete file;
}
