/*
 * Reads and writes a named file through the C library's streams, and adds static helpers that work
 * on a path alone. The path, ability and buffering choice are only stored until Open turns them
 * into a FILE; Close gives that FILE up, and Read, Write and Seek fail without one. Written bytes
 * may wait in the library's buffer, so a full disk can show up as late as Flush or Close.
 * SaveAtomically goes another way: it writes a new file through a plain descriptor and renames it
 * over the old one.
 */
#include "zFileStream.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zBuffer.h"
#include "zErrors.h"

namespace {

// The code for a failed write, flush or close, from errno.
int32_t stream_write_error()
{
	// These mean there is no room for the data, which callers can then tell from other failures.
	// errno must still be that of the failed call, so callers run this before clearerr.
	if (errno == EFBIG || errno == ENOSPC || errno == EDQUOT)
		return zerr_disk_full;
	return zerr_failed;
}

const char* open_mode(uint8_t ability, bool append)
{
	if (ability != zStream::kReadOnly && ability != zStream::kReadWrite
		&& ability != zStream::kWriteNew)
		return nullptr;
	if (append)
		return "a+e";
	if (ability == zStream::kReadOnly)
		return "rbe";
	return ability == zStream::kReadWrite ? "rb+e" : "wbe";
}

// The file a path names once its symbolic links are followed (the last
// component only: links among the folders do not move the file). A link
// may lead to a file not made yet. False for a loop of links.
bool resolve_links(const char* path, std::string* out)
{
	std::string at(path);
	// The bound ends a cycle such as a to b to a, which would never reach anything but a link.
	for (int hops = 0; hops < 40; hops++) {
		struct stat info;
		if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
			*out = at;
			return true;
		}
		// One byte to spare tells a whole target from a cut one.
		std::string link(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
		const ssize_t length = readlink(at.c_str(), link.data(), link.size());
		// readlink neither terminates the text nor reports a cut, so a completely filled buffer
		// counts as a failure.
		if (length <= 0 || size_t(length) >= link.size())
			return false;
		link.resize(size_t(length));
		const size_t slash = at.rfind('/');
		// A relative target counts from the link's own folder: "/etc/app" leading to "conf/a"
		// becomes "/etc/conf/a".
		at = link[0] == '/' || slash == std::string::npos ? link : at.substr(0, slash + 1) + link;
	}
	return false;
}

// A new file beside target, named after it with a random tail, made with
// the mode (less the umask); the descriptor, or -1.
int open_beside(const std::string& target, mode_t mode, std::string* outPath)
{
	// The new file shares the target's folder so that a later rename stays within one file system.
	for (int attempt = 0; attempt < 100; attempt++) {
		uint64_t random = 0;
		if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
			return -1;
		*outPath = target + "." + std::to_string(random >> 1);
		// O_EXCL makes the call fail with EEXIST rather than open a file already there; only that
		// error is worth another random name.
		const int fd = open(outPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	return -1;
}

}  // namespace

zFileStream::zFileStream(const char* path, uint8_t ability, bool append)
	: zStream(ability), fPath(path), fAppend(append)
{
}

zFileStream::~zFileStream()
{
	Close();
}

void zFileStream::SetPath(const char* path)
{
	fPath = path;
}

void zFileStream::SetAbility(uint8_t ability)
{
	fAbility = ability;
}

void zFileStream::DoBuffering(bool on)
{
	fBuffered = on;
	if (fFile == nullptr)
		return;
	fflush(fFile);
	if (!on) {
		setvbuf(fFile, nullptr, _IONBF, 0);
		return;
	}
	// Once unbuffered, the C library keeps its one-byte buffer when asked
	// for buffering without a buffer of our own.
	if (fStdioBuffer == nullptr)
		fStdioBuffer = std::make_unique<char[]>(BUFSIZ);
	setvbuf(fFile, fStdioBuffer.get(), _IOFBF, BUFSIZ);
}

int32_t zFileStream::ChangeMacCreatorType(uint32_t, uint32_t)
{
	return 0;
}

const char* zFileStream::Name() const
{
	return fPath;
}

int32_t zFileStream::Open()
{
	Close();
	const char* mode = open_mode(fAbility, fAppend);
	if (mode == nullptr)
		return zerr_failed;
	fFile = fopen(fPath, mode);
	if (fFile == nullptr)
		return zerr_failed;
	if (!fBuffered)
		setvbuf(fFile, nullptr, _IONBF, 0);
	return 0;
}

int32_t zFileStream::Close()
{
	if (fFile == nullptr)
		return 0;
	// fclose writes out what is still buffered, so it can fail for lack of space. The FILE is gone
	// either way, so the pointer is cleared whatever the result, and fStdioBuffer is released only
	// once the FILE has stopped using it.
	int closed = fclose(fFile);
	fFile = nullptr;
	fStdioBuffer.reset();
	return closed == 0 ? 0 : stream_write_error();
}

// Finds the size by seeking to the end, then leaves the position at the start, where both ReadAll
// methods begin to read.
int32_t zFileStream::measure(int64_t* size)
{
	if (fFile == nullptr || !(fAbility & kAbilityRead) || fseeko(fFile, 0, SEEK_END) != 0)
		return zerr_failed;
	*size = ftello(fFile);
	if (*size < 0 || fseeko(fFile, 0, SEEK_SET) != 0)
		return zerr_failed;
	return 0;
}

// The caller receives a malloc block and must free it. An empty file succeeds with a null array
// and size 0.
int32_t zFileStream::ReadAll(uint8_t** array, int64_t* size)
{
	if (array == nullptr || size == nullptr)
		return zerr_bad_argument;
	*array = nullptr;
	*size = 0;
	int64_t length = 0;
	if (measure(&length) != 0)
		return zerr_failed;
	if (length == 0)
		return 0;
	if (static_cast<uint64_t>(length) > SIZE_MAX)
		return zerr_failed;
	uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
	if (bytes == nullptr)
		return zerr_failed;
	if (fread(bytes, 1, static_cast<size_t>(length), fFile) != static_cast<size_t>(length)) {
		free(bytes);
		return zerr_failed;
	}
	*array = bytes;
	*size = length;
	return 0;
}

int32_t zFileStream::ReadAll(zBuffer* buffer)
{
	if (buffer == nullptr)
		return zerr_bad_argument;
	int64_t length = 0;
	// The order matters: the size must fit ResizeTo's 32 bits, and the buffer must be resized
	// before Data is asked for. Failure at any step leaves the buffer empty, not half filled.
	if (measure(&length) != 0 || length > UINT32_MAX
		|| buffer->ResizeTo(static_cast<uint32_t>(length), 0) != 0
		|| fread(buffer->Data(), 1, static_cast<size_t>(length), fFile)
			!= static_cast<size_t>(length)) {
		buffer->MakeEmpty();
		return zerr_failed;
	}
	return 0;
}

// The end can be reported together with data: reading a 10-byte file 8 at a time gives 8 bytes
// with 0, then 2 bytes with zerr_end_of_stream. Callers must use the received count before they
// act on that code.
int32_t zFileStream::Read(void* destination, int32_t count, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (fFile == nullptr)
		return zerr_failed;
	if (count < 0 || (count > 0 && destination == nullptr))
		return zerr_bad_argument;
	size_t got = fread(destination, 1, static_cast<size_t>(count), fFile);
	if (received != nullptr)
		*received = static_cast<int32_t>(got);
	// A read error must not pass for an empty read: readers loop until the
	// end is reported.
	if (ferror(fFile)) {
		clearerr(fFile);
		return zerr_failed;
	}
	return feof(fFile) ? zerr_end_of_stream : 0;
}

int32_t zFileStream::Write(const void* data, int32_t count, int32_t* written)
{
	if (written != nullptr)
		*written = 0;
	if (fFile == nullptr)
		return zerr_failed;
	if (int32_t err = resolve_write_count(data, &count); err != 0)
		return err;
	size_t put = fwrite(data, 1, static_cast<size_t>(count), fFile);
	if (written != nullptr)
		*written = static_cast<int32_t>(put);
	if (put == static_cast<size_t>(count))
		return 0;
	int32_t result = stream_write_error();
	// The error flag is sticky; left set, it would make a later Read report this failure as its
	// own.
	clearerr(fFile);
	return result;
}

int32_t zFileStream::Seek(int64_t offset, int32_t mode)
{
	int whence = 0;
	switch (mode) {
	case kFromStart: whence = SEEK_SET; break;
	case kFromEnd: whence = SEEK_END; break;
	case kFromCurrent: whence = SEEK_CUR; break;
	default: return zerr_failed;
	}
	if (fFile == nullptr || fseeko(fFile, offset, whence) != 0)
		return zerr_failed;
	return 0;
}

int64_t zFileStream::Position() const
{
	return fFile != nullptr ? ftello(fFile) : 0;
}

int32_t zFileStream::Flush()
{
	if (fFile == nullptr || fflush(fFile) == 0)
		return 0;
	int32_t result = stream_write_error();
	clearerr(fFile);
	return result;
}

bool zFileStream::Exists(const char* path)
{
	struct stat info;
	return path != nullptr && stat(path, &info) == 0;
}

int64_t zFileStream::FileSize(const char* path)
{
	FILE* file = os_fopen(path, "r");
	if (file == nullptr)
		return 0;
	int64_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : 0;
	fclose(file);
	return size > 0 ? size : 0;
}

int64_t zFileStream::LastModificationTime(const char* path)
{
	struct stat info;
	if (path == nullptr || stat(path, &info) != 0)
		return 0;
	return info.st_mtime;
}

int32_t zFileStream::RemoveFile(const char* path)
{
	return path != nullptr && unlink(path) == 0 ? 0 : zerr_failed;
}

const char* zFileStream::GetTemporaryDirectory(zString* out)
{
	if (out == nullptr)
		return nullptr;
	return out->SetString("/tmp/");
}

int32_t zFileStream::CreateTemporaryFile(zString* out, const char* format)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = "";
	constexpr const char* kNumber = "%ld";
	if (format == nullptr || strstr(format, kNumber) == nullptr)
		format = "tolv_temporary_file_%ld";
	// Only the first "%ld" is replaced, by splicing, and the format never reaches printf. With
	// "job_%ld.txt", the number 42 and no TMPDIR the result is "/tmp/job_42.txt".
	const char* number = strstr(format, kNumber);
	const char* folder = secure_getenv("TMPDIR");
	if (folder == nullptr || *folder == '\0')
		folder = "/tmp";

	for (int attempt = 0; attempt < 10001; attempt++) {
		uint64_t random = 0;
		if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
			return zerr_failed;
		zString path(folder);
		if (path[path.Length() - 1] != '/')
			path += "/";
		path.AddToEnd(format, int32_t(number - format));
		path += std::to_string(random >> 1).c_str();
		path += number + strlen(kNumber);
		// Creating the file claims the name. It stays behind empty, with access for its owner
		// only, and the caller reopens it by path.
		int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (descriptor >= 0) {
			close(descriptor);
			*out = path;
			return 0;
		}
		if (errno != EEXIST)
			return zerr_failed;
	}
	return zerr_failed;
}

FILE* zFileStream::os_fopen(const char* path, const char* mode)
{
	if (path == nullptr || mode == nullptr)
		return nullptr;
	std::string closeOnExec(mode);
	if (closeOnExec.find('e') == std::string::npos)
		closeOnExec += 'e';
	return fopen(path, closeOnExec.c_str());
}

// A failed open leaves the buffer as it was, while a failed read empties it.
int32_t zFileStream::ReadEntireFile(const char* path, zBuffer* buffer)
{
	if (path == nullptr || buffer == nullptr)
		return zerr_bad_argument;
	zFileStream file(path, kReadOnly, false);
	if (file.Open() != 0)
		return zerr_failed;
	return file.ReadAll(buffer) == 0 ? 0 : zerr_failed;
}

int32_t zFileStream::SaveAtomically(const char* path, const void* data, size_t length)
{
	if (path == nullptr || *path == 0 || (data == nullptr && length > 0))
		return zerr_bad_argument;
	std::string target;
	// Following links first lets the rename replace the file itself, so a link at path stays a
	// link.
	if (!resolve_links(path, &target))
		return zerr_failed;
	// An existing file keeps its mode; a new one is made as open(2) makes
	// files, 0666 less the umask.
	struct stat old;
	const bool exists = stat(target.c_str(), &old) == 0;
	std::string temporary;
	int fd = open_beside(target, exists ? 0600 : 0666, &temporary);
	// Return without unlinking: the name last tried may belong to someone else's file.
	if (fd < 0)
		return zerr_failed;
	// The umask affects the mode given to open but not fchmod, so the old mode is restored
	// exactly. The mask drops the file type bits.
	int32_t err = !exists || fchmod(fd, old.st_mode & 07777) == 0 ? 0 : zerr_failed;
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	while (length > 0 && err == 0) {
		ssize_t written = write(fd, bytes, length);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0) {
			err = errno == ENOSPC ? zerr_disk_full : zerr_failed;
			break;
		}
		bytes += written;
		length -= size_t(written);
	}
	// The data must reach the disk before the rename, or a crash could leave the target name on a
	// file with missing contents.
	if (err == 0 && fsync(fd) != 0)
		err = errno == ENOSPC ? zerr_disk_full : zerr_failed;
	if (close(fd) != 0 && err == 0)
		err = zerr_failed;
	if (err == 0 && rename(temporary.c_str(), target.c_str()) != 0)
		err = zerr_failed;
	if (err != 0)
		unlink(temporary.c_str());
	return err;
}
