#include "cHttpHandlerFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zSocket.h"

namespace {

bool has_dot_dot_segment(const char* path)
{
	for (const char* p = std::strstr(path, ".."); p != nullptr; p = std::strstr(p + 1, "..")) {
		bool startsSegment = p == path || p[-1] == '/';
		bool endsSegment = p[2] == '\0' || p[2] == '/';
		if (startsSegment && endsSegment)
			return true;
	}
	return false;
}

}  // namespace

cHttpHandlerFile::cHttpHandlerFile(const char* rootFolder)
{
	char resolved[PATH_MAX];
	if (rootFolder != nullptr && ::realpath(rootFolder, resolved) != nullptr)
		fRoot = resolved;
}

bool cHttpHandlerFile::CanHandle(uint32_t method, const zString&, const zString&, const zString&,
	const char*, int32_t)
{
	return method == kHttpMethodGet;
}

int32_t cHttpHandlerFile::Handle(zSocket* socket, uint32_t, const zString& path,
	const zString& extension, const zString&, const char*, int32_t)
{
	if (fRoot.Length() == 0 || has_dot_dot_segment(path)) {
		Send404(socket);
		return -1;
	}
	// The resolved file must lie below the resolved root: a link inside the
	// folder may point anywhere.
	std::string wanted(fRoot.String());
	wanted += '/';
	wanted += path.String();
	char resolved[PATH_MAX];
	if (::realpath(wanted.c_str(), resolved) == nullptr
		|| std::strncmp(resolved, fRoot, size_t(fRoot.Length())) != 0
		|| resolved[fRoot.Length()] != '/') {
		Send404(socket);
		return -1;
	}
	return send_file(socket, resolved, extension);
}

int32_t cHttpHandlerFile::send_file(zSocket* socket, const char* path, const zString& extension)
{
	int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
		got = got < left ? got : ssize_t(left);
		err = SendBytes(socket, chunk, int32_t(got));
		left -= got;
	}
	::close(descriptor);
	return err;
}
