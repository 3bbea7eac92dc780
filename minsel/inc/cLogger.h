#pragma once
#include <cstdint>

#include "zRefCount.h"
#include "zString.h"

// A log file of HTTP exchanges that a client session can be given: each
// entry is a separator line with a title, then the text, cut at the entry
// limit. The file is created (or emptied) at Start, never through a link,
// readable by its owner only. Reference-counted; the last Release closes
// the file. No lock: one session writes to it at a time.
class cLogger : public zRefCount {
public:
	static constexpr int32_t kSeparatorWidth = 96;

	cLogger(const char* path, int32_t entryLimit);  // calls Start

	// Closes any open file, then creates or empties the file: 0, or the
	// code of the failure (the logger then stays closed and writes nothing).
	int32_t Start();
	void Close();  // a line end and a separator line, then closes
	void Separator(const char* title);
	void Message(const char* title, const char* text);
	void Sent(const char* data, int32_t length);
	void Received(const char* data, int32_t length);
	void Error(int32_t code, const char* text);
	int32_t RemoveFile();
	const char* FilePath() const { return fPath.String(); }
	bool IsOpen() const { return fDescriptor >= 0; }

private:
	~cLogger() override;
	void write(const char* data, int32_t length);
	void entry(const char* title, const char* text, int32_t length);

	zString fPath;
	int32_t fEntryLimit;
	int fDescriptor = -1;  // the open log file, owned
};
