/*
 * Keeps the contents of a drag in a tree of records. Files hang below one master child, while
 * records and text share another, and each master is told by its kind in kRukContent. On the top
 * record the same variable holds flags for what is present. The writers create a master when they
 * need it and then update the flags; the readers look for the master itself and return the
 * caller's default if it is missing.
 */
#include "eDragRecord.h"

#include "eRukVocabulary.h"
#include "zRecord.h"

void eDragRecord::SetContents(zRecord& record, uint32_t flags)
{
	record.SetUInt32(kRukContent, flags);
}

uint32_t eDragRecord::GetContents(const zRecord& record)
{
	return record.AsUInt32(kRukContent, 0);
}

// Returns the first child of that kind; it still belongs to the record, so it must not be deleted
// by the caller.
zRecord* eDragRecord::find_master(const zRecord& record, uint32_t kind)
{
	for (int32_t i = 0; i < record.ChildCount(); i++) {
		zRecord* child = record.Child(uint32_t(i));
		if (child->AsUInt32(kRukContent, 0) == kind)
			return child;
	}
	return nullptr;
}

zRecord* eDragRecord::find_master(zRecord& record, uint32_t kind, bool create)
{
	if (zRecord* found = find_master(static_cast<const zRecord&>(record), kind))
		return found;
	if (!create)
		return nullptr;
	auto* master = new zRecord();
	// Without its kind the master would not be found again, and the next write would add a second
	// one.
	master->SetUInt32(kRukContent, kind);
	record.AddChild(master);
	return master;
}

void eDragRecord::AppendFile(zRecord& record, const char* path)
{
	zRecord* master = find_master(record, kFileMaster, true);
	auto* file = new zRecord();
	file->SetUInt32(kRukContent, kFileMaster);
	file->SetCString(kRukName, path != nullptr ? path : "");
	master->AddChild(file);
	// Adds to the flags already there, so a drag can hold files and text at once.
	SetContents(record, GetContents(record) | kFiles);
}

int32_t eDragRecord::GetFileCount(const zRecord& record)
{
	const zRecord* master = find_master(record, kFileMaster);
	return master != nullptr ? master->ChildCount() : 0;
}

const char* eDragRecord::GetFile(const zRecord& record, int32_t index, const char* defaultPath)
{
	const zRecord* master = find_master(record, kFileMaster);
	// Checked before the cast, which would turn a negative index into a huge one.
	if (master == nullptr || index < 0 || index >= master->ChildCount())
		return defaultPath;
	return master->Child(uint32_t(index))->AsCString(kRukName, defaultPath);
}

void eDragRecord::SortByName(zRecord& record)
{
	if (zRecord* master = find_master(record, kFileMaster, false))
		master->SortByVariableID(kRukName);
}

void eDragRecord::SetRecord(zRecord& record, const zRecord& r)
{
	// A copy goes in, so the caller keeps r.
	find_master(record, kRecordMaster, true)->AddChild(new zRecord(r));
	SetContents(record, GetContents(record) | kRecords);
}

const zRecord* eDragRecord::GetRecord(const zRecord& record, const zRecord* defaultRecord)
{
	const zRecord* master = find_master(record, kRecordMaster);
	// A master without children is normal: SetText creates one when only text is dragged.
	return master != nullptr && master->ChildCount() > 0 ? master->Child(0) : defaultRecord;
}

// The text is a variable of the master and not a child, so it does not count as a record. Null
// removes the text and clears its flag, leaving the other flags alone.
void eDragRecord::SetText(zRecord& record, const char* text)
{
	zRecord* master = find_master(record, kRecordMaster, true);
	if (text == nullptr) {
		master->RemoveID(kRukText);
		SetContents(record, GetContents(record) & ~kText);
		return;
	}
	master->SetCString(kRukText, text);
	SetContents(record, GetContents(record) | kText);
}

const char* eDragRecord::GetText(const zRecord& record, const char* defaultText)
{
	const zRecord* master = find_master(record, kRecordMaster);
	return master != nullptr ? master->AsCString(kRukText, defaultText) : defaultText;
}
