#pragma once
#include <cstdint>

class zRecord;

// The layout of a drag record, the zRecord a drag carries. The root's
// `content` says what is inside (kFiles, kRecords, kText); the payload
// sits in child records called masters, each marked by its own `content`
// and appended when something is first stored in it: the file master
// holds one child {content 1, name path} per file, the record master the
// dragged records as children and the dragged text as its `text`.
// Static accessors only; the caller keeps the record's thread.
class eDragRecord {
public:
	static constexpr uint32_t kFiles = 0x1;
	static constexpr uint32_t kRecords = 0x2;
	static constexpr uint32_t kText = 0x4;
	static constexpr uint32_t kFileMaster = 1;
	static constexpr uint32_t kRecordMaster = 2;

	static void SetContents(zRecord& record, uint32_t flags);
	static uint32_t GetContents(const zRecord& record);  // 0 when unset
	// The first child whose `content` is kind; with create, a new one is
	// appended when there is none. Null otherwise.
	static zRecord* find_master(zRecord& record, uint32_t kind, bool create);
	static zRecord* find_master(const zRecord& record, uint32_t kind);

	static void AppendFile(zRecord& record, const char* path);  // sets kFiles
	static int32_t GetFileCount(const zRecord& record);
	static const char* GetFile(const zRecord& record, int32_t index, const char* defaultPath);
	static void SortByName(zRecord& record);
	// Appends a copy of r to the record master and sets kRecords.
	static void SetRecord(zRecord& record, const zRecord& r);
	// The first dragged record, or defaultRecord without one.
	static const zRecord* GetRecord(const zRecord& record, const zRecord* defaultRecord);
	// A text sets kText; null removes the text and clears kText only.
	static void SetText(zRecord& record, const char* text);
	static const char* GetText(const zRecord& record, const char* defaultText);
};
