#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class zRecord;

// The window manager's record of where windows of each class were: one
// window-information record ("frame" and what the glasses add) per window
// class ("window_class", a number the application gives a window kind)
// and unique ID ('wUid'). Main thread.
class eWindowInfoStore {
public:
	eWindowInfoStore();
	~eWindowInfoStore();

	// Keeps a copy, replacing the record of the same class and unique ID.
	// -1 for a record without a class (0).
	int32_t Save(const zRecord& info);
	// The record of that class and unique ID; an empty or null ID matches
	// the class's first record. Null when none.
	const zRecord* Find(int32_t windowClass, const char* uniqueID) const;
	int32_t Count() const { return int32_t(fRecords.size()); }
	const zRecord* At(int32_t index) const { return fRecords[size_t(index)].get(); }

private:
	std::vector<std::unique_ptr<zRecord>> fRecords;  // in order of first saving
};

// The style word of a window description: 0x103 for a document window,
// 0x203 modal ("modal_to_window"), 5 floating (only when the caller asks for a floating window
// too; it replaces the modal word); "metal" adds 0x10, "animate" 0x20, "app_window" 0x800, and
// "no_resize" takes the resize bit 0x2 away.
int32_t eWindowStyleWord(const zRecord& description, bool floating);
