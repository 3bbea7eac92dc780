/*
 * Keeps a log file behind one owned descriptor. Create opens or makes the file, checks what it
 * really opened and only then builds the object. Writes go to the end through O_APPEND while reads
 * pass explicit offsets to pread, so Read's position, ReadAll and Write do not disturb one
 * another. After Close the descriptor is -1, and later reads, writes and size queries fail.
 */
#include "zTraceFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zBuffer.h"
#include "zErrors.h"

namespace {

// The file type is checked only after opening, so O_NOCTTY keeps a terminal found under this name
// from becoming the controlling one.
constexpr int kOpenFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Opens the path, creating it when absent. O_EXCL tells whether this call
// made the file, and refuses a link put there in its place.
int open_private(const char* path, bool* outCreated)
{
	*outCreated = false;
	int descriptor = open(path, kOpenFlags | O_CREAT | O_EXCL, 0600);
	if (descriptor >= 0) {
		*outCreated = true;
		return descriptor;
	}
	if (errno != EEXIST)
		return -1;
	// Without O_CREAT here, a file removed between the two calls gives an error, not a new file
	// reported as an existing one.
	return open(path, kOpenFlags);
}

// Asks about the descriptor, not the path, so the answer holds for the opened file even if the
// name is moved meanwhile.
bool is_own_regular_file(int descriptor)
{
	struct stat info;
	// A second name is a hard link someone made to the file (or from it).
	return fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

// Reads errno, so call it before anything else can change that.
int32_t trace_write_error()
{
	if (errno == EFBIG || errno == ENOSPC || errno == EDQUOT)
		return zerr_disk_full;
	return zerr_failed;
}

}  // namespace

int32_t zTraceFile::Create(const char* path, zTraceFile** outFile, bool* outCreated)
{
	if (outFile == nullptr || outCreated == nullptr)
		return zerr_bad_argument;
	*outFile = nullptr;
	*outCreated = false;
	if (path == nullptr || path[0] == 0)
		return zerr_bad_argument;

	bool created = false;
	int descriptor = open_private(path, &created);
	if (descriptor < 0)
		return zerr_failed;
	// No object owns the descriptor yet, so a refusal must close it here; both outputs still hold
	// null and false.
	if (!is_own_regular_file(descriptor)) {
		close(descriptor);
		return zerr_failed;
	}
	*outFile = new zTraceFile(path, descriptor);
	*outCreated = created;
	return 0;
}

zTraceFile::zTraceFile(const char* path, int descriptor)
	: zStream(kAbilityRead | kAbilityWrite | kAbilityResize), fPath(path), fDescriptor(descriptor)
{
}

zTraceFile::~zTraceFile()
{
	Close();
}

const char* zTraceFile::Name() const
{
	return fPath;
}

int32_t zTraceFile::Close()
{
	if (fDescriptor < 0)
		return 0;
	int closed = close(fDescriptor);
	// Forgotten even when close fails: Linux has released the number by then, and a second close
	// could hit an unrelated file.
	fDescriptor = -1;
	return closed == 0 ? 0 : trace_write_error();
}

int32_t zTraceFile::Truncate()
{
	if (fDescriptor < 0 || ftruncate(fDescriptor, 0) != 0)
		return zerr_failed;
	// A position beyond the new end would make Read miss what is written next. Writes need no such
	// reset, as they append.
	fReadPosition = 0;
	return 0;
}

int32_t zTraceFile::StreamSize(int64_t* size)
{
	if (size == nullptr)
		return zerr_bad_argument;
	*size = 0;
	struct stat info;
	if (fDescriptor < 0 || fstat(fDescriptor, &info) != 0)
		return zerr_failed;
	*size = info.st_size;
	return 0;
}

// Succeeds only with all count bytes. If pread gives 6 of 10, the next round asks for 4 at offset
// + 6.
int32_t zTraceFile::read_at(int64_t offset, uint8_t* to, int64_t count)
{
	while (count > 0) {
		ssize_t got = pread(fDescriptor, to, static_cast<size_t>(count), offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return zerr_failed;  // the file shrank under us, or cannot be read
		to += got;
		offset += got;
		count -= got;
	}
	return 0;
}

// On success the caller owns the array and releases it with free. An empty file gives 0 with a
// null array.
int32_t zTraceFile::ReadAll(uint8_t** array, int64_t* size)
{
	if (array == nullptr || size == nullptr)
		return zerr_bad_argument;
	*array = nullptr;
	*size = 0;
	int64_t length = 0;
	if (int32_t err = StreamSize(&length); err != 0)
		return err;
	if (length == 0)
		return 0;
	if (static_cast<uint64_t>(length) > SIZE_MAX)
		return zerr_no_memory;
	auto* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
	if (bytes == nullptr)
		return zerr_no_memory;
	if (int32_t err = read_at(0, bytes, length); err != 0) {
		free(bytes);
		return err;
	}
	*array = bytes;
	*size = length;
	return 0;
}

int32_t zTraceFile::ReadAll(zBuffer* buffer)
{
	if (buffer == nullptr)
		return zerr_bad_argument;
	int64_t length = 0;
	int32_t err = StreamSize(&length);
	// ResizeTo takes a 32-bit size, so a longer file is refused before the cast could cut its
	// length.
	if (err == 0 && length > UINT32_MAX)
		err = zerr_no_memory;
	if (err == 0 && buffer->ResizeTo(static_cast<uint32_t>(length), 0) != 0)
		err = zerr_no_memory;
	if (err == 0)
		err = read_at(0, buffer->Data(), length);
	// A failed read may have filled part of the buffer; the caller gets it empty instead.
	if (err != 0)
		buffer->MakeEmpty();
	return err;
}

int32_t zTraceFile::Read(void* destination, int32_t count, int32_t* received)
{
	if (received != nullptr)
		*received = 0;
	if (fDescriptor < 0)
		return zerr_failed;
	if (count < 0 || (count > 0 && destination == nullptr))
		return zerr_bad_argument;
	int32_t total = 0;
	while (total < count) {
		ssize_t got = pread(fDescriptor, static_cast<uint8_t*>(destination) + total,
			static_cast<size_t>(count - total), fReadPosition);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return zerr_failed;
		if (got == 0)
			break;
		total += static_cast<int32_t>(got);
		fReadPosition += got;
	}
	if (received != nullptr)
		*received = total;
	// With 30 bytes left, a request for 100 sets received to 30 and returns zerr_end_of_stream, so
	// those bytes still count.
	return total < count ? zerr_end_of_stream : 0;
}

int32_t zTraceFile::Write(const void* data, int32_t count, int32_t* written)
{
	if (written != nullptr)
		*written = 0;
	if (fDescriptor < 0)
		return zerr_failed;
	// The count goes in by address, and the loop below uses it as this call leaves it.
	if (int32_t err = resolve_write_count(data, &count); err != 0)
		return err;
	// One call per write: with O_APPEND the kernel places it whole at the
	// end, whoever else appends. Only a full disk or a signal splits it.
	const auto* bytes = static_cast<const uint8_t*>(data);
	int32_t total = 0;
	while (total < count) {
		ssize_t put = write(fDescriptor, bytes + total, static_cast<size_t>(count - total));
		if (put < 0 && errno == EINTR)
			continue;
		if (put <= 0) {
			// Reports the bytes already in the file, so a caller can tell a partial write from
			// none.
			if (written != nullptr)
				*written = total;
			return trace_write_error();
		}
		total += static_cast<int32_t>(put);
	}
	if (written != nullptr)
		*written = total;
	return 0;
}
