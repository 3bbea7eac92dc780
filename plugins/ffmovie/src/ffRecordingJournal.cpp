#include "ffRecordingJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "ffFlatMovie.h"
#include "ffNetErrors.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

// A listed entry's name begins so; one being made has another name until
// it holds its path and its lock.
constexpr const char* kEntryPrefix = "recording-";
constexpr const char* kMakingPattern = "/making-XXXXXX";
constexpr size_t kMaxEntryBytes = 4096;

int32_t journal_result(int error)
{
	return ffOutputResult(AVERROR(error != 0 ? error : EIO), false);
}

// Makes the folder and its missing parents, for the user alone.
int32_t make_folders(const std::string& folder)
{
	for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
		const std::string level = folder.substr(0, slash);
		if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
			return journal_result(errno);
		if (slash == std::string::npos)
			return 0;
	}
}

void sync_folder(const std::string& folder)
{
	if (const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); descriptor >= 0) {
		fsync(descriptor);
		::close(descriptor);
	}
}

bool write_all(int descriptor, const std::string& text)
{
	size_t done = 0;
	while (done < text.size()) {
		const ssize_t step = ::write(descriptor, text.data() + done, text.size() - done);
		if (step < 0 && errno == EINTR)
			continue;
		if (step <= 0)
			return false;
		done += size_t(step);
	}
	return true;
}

// The movie's path an entry holds: one line; "" when it holds none.
std::string read_entry(int descriptor)
{
	std::vector<char> text(kMaxEntryBytes);
	const ssize_t bytes = ::read(descriptor, text.data(), text.size());
	if (bytes <= 1 || text[size_t(bytes) - 1] != '\n' || text[0] != '/')
		return std::string();
	return std::string(text.data(), size_t(bytes) - 1);
}

// Finishes the movie at path as its dead writer left it. 0, or what the
// finish or opening the movie answered.
int32_t finish_left_movie(const std::string& path)
{
	const int movie = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (movie < 0)
		return errno == ENOENT ? zerr_not_found : journal_result(errno);
	const int32_t result = ffFlattenMovie(movie, ffFlatEnd::kMayBeCut);
	::close(movie);
	return result;
}

// One entry: skipped while its writer holds it, else its movie finished
// and the entry removed (kept when a read or write failed, to try again).
void finish_entry(const std::string& folder, const char* name)
{
	const std::string entryPath = folder + "/" + name;
	const int entry = ::open(entryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (entry < 0)
		return;
	if (flock(entry, LOCK_EX | LOCK_NB) != 0) {
		::close(entry);
		return;
	}
	const std::string path = read_entry(entry);
	const int32_t result = path.empty() ? zerr_unsupported_format : finish_left_movie(path);
	if (result == 0) {
		zTrace::Default()->TraceNote("ffmovie: the recording %s, left unfinished, is finished\n", path.c_str());
	} else {
		zTrace::Default()->TraceNote("ffmovie: the recording %s, left unfinished, cannot be finished (%d)\n",
			path.c_str(), int(result));
	}
	if (result == 0 || result == zerr_unsupported_format || result == zerr_not_found)
		unlink(entryPath.c_str());
	::close(entry);
}

}  // namespace

int32_t ffRecordingEntry::Create(const std::string& folder, const char* path, std::unique_ptr<ffRecordingEntry>* out)
{
	out->reset();
	if (folder.empty() || path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	std::string movie = path;
	if (movie[0] != '/') {
		char* here = getcwd(nullptr, 0);
		if (here == nullptr)
			return journal_result(errno);
		movie = std::string(here) + "/" + movie;
		std::free(here);
	}
	if (movie.find('\n') != std::string::npos || movie.size() >= kMaxEntryBytes)
		return zerr_bad_argument;
	if (int32_t err = make_folders(folder); err < 0)
		return err;
	std::string making = folder + kMakingPattern;
	const int descriptor = mkostemp(making.data(), O_CLOEXEC);
	if (descriptor < 0)
		return journal_result(errno);
	const std::string listed = folder + "/" + kEntryPrefix + making.substr(making.size() - 6);
	// Linked, not renamed, under its listed name: an entry kept there is
	// never replaced.
	if (flock(descriptor, LOCK_EX) != 0 || !write_all(descriptor, movie + "\n") || fdatasync(descriptor) != 0 ||
		link(making.c_str(), listed.c_str()) != 0) {
		const int32_t err = journal_result(errno);
		unlink(making.c_str());
		::close(descriptor);
		return err;
	}
	unlink(making.c_str());
	sync_folder(folder);
	out->reset(new ffRecordingEntry(descriptor, listed));
	return 0;
}

ffRecordingEntry::~ffRecordingEntry()
{
	if (!fKept)
		unlink(fPath.c_str());
	::close(fDescriptor);
}

void ffRecordingEntry::Keep()
{
	fKept = true;
}

std::string ffRecordingsFolder()
{
	const char* state = std::getenv("XDG_STATE_HOME");
	const char* home = std::getenv("HOME");
	if (state != nullptr && state[0] == '/')
		return std::string(state) + "/vantrel/recordings";
	if (home != nullptr && home[0] == '/')
		return std::string(home) + "/.local/state/vantrel/recordings";
	return std::string();
}

void ffFinishLeftRecordings(const std::string& folder)
{
	DIR* listing = folder.empty() ? nullptr : opendir(folder.c_str());
	if (listing == nullptr)
		return;
	std::vector<std::string> names;
	while (const dirent* each = readdir(listing)) {
		if (std::string(each->d_name).rfind(kEntryPrefix, 0) == 0)
			names.emplace_back(each->d_name);
	}
	closedir(listing);
	for (const std::string& name : names)
		finish_entry(folder, name.c_str());
}
