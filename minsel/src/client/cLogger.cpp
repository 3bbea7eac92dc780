/*
 * Writes a log of what is sent and received to one file, emptied each time it is opened. The
 * constructor opens it through Start; if that fails, fDescriptor stays -1 and the writing methods
 * quietly do nothing. Messages, traffic and errors pass through entry, which puts a titled
 * separator line first and cuts long texts at fEntryLimit.
 */
#include "cLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zErrors.h"
#include "zFileStream.h"
#include "zSocket.h"

namespace {

constexpr char kTruncated[] = "\n\n... message truncated ....\n";

}  // namespace

cLogger::cLogger(const char* path, int32_t entryLimit) : fPath(path), fEntryLimit(entryLimit)
{
	Start();
}

cLogger::~cLogger()
{
	Close();
}

int32_t cLogger::Start()
{
	if (fDescriptor >= 0) {
		::close(fDescriptor);
		fDescriptor = -1;
	}
	if (fPath.Length() == 0)
		return zerr_bad_argument;
	// Non-blocking only so that a FIFO planted at the path cannot stall
	// the open; anything but a regular file is refused.
	int descriptor = ::open(fPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
	if (descriptor < 0)
		return zSocket::MapError(errno);
	struct stat info {};
	// The file is emptied only after it proves to be a regular file owned by this user, which is
	// why O_TRUNC is not passed to open; fchmod resets the mode of a file that existed already.
	if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
		|| ::ftruncate(descriptor, 0) != 0 || ::fchmod(descriptor, 0600) != 0) {
		::close(descriptor);
		return zerr_failed;
	}
	fDescriptor = descriptor;
	return 0;
}

void cLogger::Close()
{
	if (fDescriptor < 0)
		return;
	write("\n", 1);
	char line[kSeparatorWidth];
	std::memset(line, '-', sizeof line);
	write(line, kSeparatorWidth);
	::close(fDescriptor);
	fDescriptor = -1;
}

void cLogger::write(const char* data, int32_t length)
{
	while (fDescriptor >= 0 && length > 0) {
		ssize_t done = ::write(fDescriptor, data, size_t(length));
		if (done < 0 && errno == EINTR)
			continue;
		if (done <= 0)
			return;
		data += done;
		length -= int32_t(done);
	}
}

void cLogger::Separator(const char* title)
{
	if (fDescriptor < 0)
		return;
	char line[kSeparatorWidth + 2];
	// The title is cut to the width, so that the line plus its two newlines fits the buffer. If
	// the space left is odd, halving makes the line one dash shorter.
	int32_t titleLength = title != nullptr ? int32_t(strnlen(title, kSeparatorWidth)) : 0;
	int32_t dashes = titleLength > 0 ? (kSeparatorWidth - titleLength) / 2 : kSeparatorWidth;
	int32_t used = 0;
	line[used++] = '\n';
	std::memset(line + used, '-', size_t(dashes));
	used += dashes;
	if (titleLength > 0) {
		std::memcpy(line + used, title, size_t(titleLength));
		used += titleLength;
		std::memset(line + used, '-', size_t(dashes));
		used += dashes;
	}
	line[used++] = '\n';
	write(line, used);
}

void cLogger::entry(const char* title, const char* text, int32_t length)
{
	if (fDescriptor < 0)
		return;
	Separator(title);
	if (text == nullptr || length <= 0)
		return;
	// With a limit of 100, a text of 250 bytes gives its first 100 and then the marker, written
	// without its closing zero.
	write(text, length < fEntryLimit ? length : fEntryLimit);
	if (length > fEntryLimit)
		write(kTruncated, int32_t(sizeof kTruncated - 1));
}

void cLogger::Message(const char* title, const char* text)
{
	if (text != nullptr)
		entry(title, text, int32_t(std::strlen(text)));
}

void cLogger::Sent(const char* data, int32_t length)
{
	entry(" SENT ", data, length);
}

void cLogger::Received(const char* data, int32_t length)
{
	entry(" RECEIVED ", data, length);
}

void cLogger::Error(int32_t code, const char* text)
{
	if (text == nullptr)
		return;
	char title[32];
	std::snprintf(title, sizeof title, " ERROR %d ", int(code));
	entry(title, text, int32_t(std::strlen(text)));
}

int32_t cLogger::RemoveFile()
{
	return zFileStream::RemoveFile(fPath);
}
