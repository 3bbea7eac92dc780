/*
 * Answers GET requests with regular files from below one root folder. Handle turns away paths with
 * a ".." segment, open_beneath opens the rest relative to the root descriptor, and send_file
 * checks, sends and closes what was opened. Whatever cannot be served, a missing root included,
 * gets a 404 and -1.
 */
#include "cHttpHandlerFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zSocket.h"

namespace {

bool has_dot_dot_segment(const char* path)
{
	for (const char* p = std::strstr(path, ".."); p != nullptr; p = std::strstr(p + 1, "..")) {
		// The dots must fill a whole segment: "a/../b" is refused, while "a/..b" and "a/.../b"
		// pass.
		bool startsSegment = p == path || p[-1] == '/';
		bool endsSegment = p[2] == '\0' || p[2] == '/';
		if (startsSegment && endsSegment)
			return true;
	}
	return false;
}

// Opens the file below the folder in one step: the kernel refuses any
// path, link target included, that would leave it.
int open_beneath(int folder, const char* path)
{
	open_how how{};
	how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;  // a FIFO must not hold the thread
	how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
	// RESOLVE_BENEATH refuses absolute paths, so the leading slashes go. An empty rest opens the
	// root itself, which send_file then answers with a 404 because it is no regular file.
	while (*path == '/')
		path++;
	long descriptor;
	do
		descriptor = ::syscall(SYS_openat2, folder, *path != '\0' ? path : ".", &how, sizeof how);
	while (descriptor < 0 && errno == EINTR);
	return int(descriptor);
}

}  // namespace

cHttpHandlerFile::cHttpHandlerFile(const char* rootFolder)
{
	if (rootFolder != nullptr)
		fRoot = ::open(rootFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

cHttpHandlerFile::~cHttpHandlerFile()
{
	if (fRoot >= 0)
		::close(fRoot);
}

bool cHttpHandlerFile::CanHandle(uint32_t method, const zString&, const zString&, const zString&,
	const char*, int32_t)
{
	return method == kHttpMethodGet;
}

int32_t cHttpHandlerFile::Handle(zSocket* socket, uint32_t, const zString& path,
	const zString& extension, const zString&, const char*, int32_t)
{
	if (fRoot < 0 || has_dot_dot_segment(path)) {
		Send404(socket);
		return -1;
	}
	return send_file(socket, open_beneath(fRoot, path), extension);
}

// Takes over the descriptor and closes it on each way out; a negative one, from a failed open, is
// accepted and answered with a 404.
int32_t cHttpHandlerFile::send_file(zSocket* socket, int descriptor, const zString& extension)
{
	struct stat info {};
	if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
		if (descriptor >= 0)
			::close(descriptor);
		Send404(socket);
		return -1;
	}
	const char* type = std::strcmp(extension, "zip") == 0 ? "application/zip" : "text/html";
	int32_t err = SendHeaders(socket, info.st_size, type);
	char chunk[16 * 1024];
	for (int64_t left = info.st_size; err == 0 && left > 0;) {
		ssize_t got = ::read(descriptor, chunk, sizeof chunk);
		if (got <= 0) {
			// The file shrank: the promised length cannot be kept.
			::shutdown(socket->Descriptor(), SHUT_RDWR);
			err = -1;
			break;
		}
		// A file that grew since fstat is cut at the announced size. With 20000 bytes announced,
		// the first read gives 16384 and the second counts for at most 3616.
		got = got < left ? got : ssize_t(left);
		err = SendBytes(socket, chunk, int32_t(got));
		left -= got;
	}
	::close(descriptor);
	return err;
}
