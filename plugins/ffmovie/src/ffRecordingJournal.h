#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The recordings in progress, listed in the user's state folder so that a
// recording whose studio died (killed, crashed, a power cut) is finished
// at the next start (see ffFlatMovie.h). Each recording has an entry of
// its own in <state folder>/vantrel/recordings: a small file holding the
// movie's path, locked by the process that writes the movie for as long
// as it writes; the lock goes with the process, however it ends, so an
// entry that can be locked belongs to no living recording.
class ffRecordingEntry {
public:
	// Lists the movie at path (absolute) in the folder, made when missing,
	// the entry on the disk. 0, or the failure (the recording goes on
	// unlisted).
	static int32_t Create(const std::string& folder, const char* path, std::unique_ptr<ffRecordingEntry>* out);
	// Takes the entry out of the list: the movie is finished.
	~ffRecordingEntry();
	ffRecordingEntry(const ffRecordingEntry&) = delete;
	ffRecordingEntry& operator=(const ffRecordingEntry&) = delete;

	// Leaves the entry listed, for the next start to finish the movie.
	void Keep();

private:
	ffRecordingEntry(int descriptor, std::string path) : fDescriptor(descriptor), fPath(std::move(path)) {}

	int fDescriptor;
	std::string fPath;
	bool fKept = false;
};

// The folder of the entries: $XDG_STATE_HOME (when absolute), else
// ~/.local/state, with vantrel/recordings; "" when neither is set.
std::string ffRecordingsFolder();

// Finishes every movie listed in the folder whose writer is gone, as it is
// (its last fragment, when cut short, dropped), and takes its entry out of
// the list once finished, or when the movie is gone or is no movie of
// ours (that would fail at every start); an entry whose movie could not
// be read or written stays, to try again at the next start. Says in the
// trace log what it did with each. Safe while other processes record:
// their entries are locked and left alone.
void ffFinishLeftRecordings(const std::string& folder);
