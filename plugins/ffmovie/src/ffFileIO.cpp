#include "ffFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "ffNetErrors.h"

namespace {

constexpr int kBufferBytes = 64 * 1024;
// What a power cut may lose of a recording: the seconds since the last
// sync (and what the muxer had not cut into a fragment yet).
constexpr auto kSyncPeriod = std::chrono::seconds(2);

// Puts what is written to the file on the disk every kSyncPeriod, from a
// thread of its own: the encoders' threads that write never wait for the
// disk. The folder is synced first, so that the new file's name is on the
// disk too. Stops (and joins) when destroyed; the descriptor outlives it.
class DiskSyncer {
public:
	DiskSyncer(int descriptor, std::string folder)
		: fDescriptor(descriptor), fFolder(std::move(folder)), fThread([this] { run(); })
	{
	}
	~DiskSyncer()
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fStop = true;
		}
		fWake.notify_all();
		fThread.join();
	}
	DiskSyncer(const DiskSyncer&) = delete;
	DiskSyncer& operator=(const DiskSyncer&) = delete;

private:
	void run()
	{
		if (const int folder = ::open(fFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
			fsync(folder);
			::close(folder);
		}
		std::unique_lock<std::mutex> hold(fLock);
		while (!fWake.wait_for(hold, kSyncPeriod, [this] { return fStop; })) {
			hold.unlock();
			fdatasync(fDescriptor);
			hold.lock();
		}
	}

	const int fDescriptor;
	const std::string fFolder;
	std::mutex fLock;
	std::condition_variable fWake;
	bool fStop = false;  // guarded by fLock
	std::thread fThread;  // last: it starts once the rest is set
};

struct FileIO {
	int descriptor = -1;
	std::unique_ptr<DiskSyncer> syncer;
};

// The folder that holds path.
std::string folder_of(const char* path)
{
	const std::string whole(path);
	const size_t slash = whole.rfind('/');
	return slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
}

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

// A link is never followed, and only a regular file is replaced: opened
// without truncating (and without waiting for a pipe's reader), checked,
// then emptied. 0, or the descriptor's -errno; -EEXIST for a link or for
// anything other than a regular file.
int open_movie_file(const char* path, bool replace)
{
	const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (replace ? O_NONBLOCK : O_EXCL);
	const int descriptor = ::open(path, flags, 0644);
	if (descriptor < 0)
		return errno == ELOOP || errno == ENXIO ? -EEXIST : -errno;
	if (!replace)
		return descriptor;
	struct stat status {};
	int err = fstat(descriptor, &status) != 0 ? -errno : S_ISREG(status.st_mode) ? 0 : -EEXIST;
	if (err == 0 && (ftruncate(descriptor, 0) != 0 || fcntl(descriptor, F_SETFL, 0) != 0))
		err = -errno;
	if (err != 0) {
		::close(descriptor);
		return err;
	}
	return descriptor;
}

}  // namespace

int32_t ffOpenFileIO(const char* path, bool replace, AVIOContext** out)
{
	*out = nullptr;
	const int descriptor = open_movie_file(path, replace);
	if (descriptor < 0)
		return descriptor == -EEXIST ? fferr_file_exists : ffOutputResult(AVERROR(-descriptor), false);
	auto* file = new FileIO;
	file->descriptor = descriptor;
	auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
	AVIOContext* io = buffer != nullptr ? avio_alloc_context(buffer, kBufferBytes, 1, file, nullptr, write_bytes,
		seek_to) : nullptr;
	if (io == nullptr) {
		av_free(buffer);
		::close(descriptor);
		delete file;
		return ffOutputResult(AVERROR(ENOMEM), false);
	}
	file->syncer = std::make_unique<DiskSyncer>(descriptor, folder_of(path));
	*out = io;
	return 0;
}

int32_t ffFlushFileIO(AVIOContext* io, int* descriptor)
{
	*descriptor = -1;
	avio_flush(io);
	if (io->error < 0)
		return ffOutputResult(io->error, false);
	*descriptor = static_cast<FileIO*>(io->opaque)->descriptor;
	return 0;
}

void ffCloseFileIO(AVIOContext** io)
{
	if (*io == nullptr)
		return;
	avio_flush(*io);
	auto* file = static_cast<FileIO*>((*io)->opaque);
	file->syncer.reset();
	av_freep(&(*io)->buffer);
	avio_context_free(io);
	::close(file->descriptor);
	delete file;
}
