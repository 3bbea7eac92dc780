/*
 * Builds and queries a multipart message kept as a record tree: fMessage holds one child record
 * for each section, with the headers, data size and data offset of that section but not its bytes.
 * A Section is a light view on one child; GetSection and the search by header value point it at a
 * record. Where none is found it stays empty, and its getters answer with -1, 0 or the default
 * value.
 */
#include "cMultipartRecord.h"

#include <cstring>
#include <new>

#include "cUtils.h"
#include "zRecord.h"
#include "zString.h"

int32_t cMultipartRecord::Section::AddHeader(const char* name, const char* value)
{
	if (fRecord == nullptr)
		return -1;
	return cUtils::HeaderSet(*fRecord, name, value);
}

void cMultipartRecord::Section::SetDataSize(int32_t size)
{
	if (fRecord != nullptr)
		fRecord->SetInt32(kMultipartDataSizeID, size);
}

void cMultipartRecord::Section::SetDataOffset(int32_t offset)
{
	if (fRecord != nullptr)
		fRecord->SetInt32(kMultipartDataOffsetID, offset);
}

int32_t cMultipartRecord::Section::GetDataSize() const
{
	return fRecord != nullptr ? fRecord->AsInt32(kMultipartDataSizeID, 0) : 0;
}

int32_t cMultipartRecord::Section::GetDataOffset() const
{
	return fRecord != nullptr ? fRecord->AsInt32(kMultipartDataOffsetID, 0) : 0;
}

int32_t cMultipartRecord::Section::HeaderCount() const
{
	return fRecord != nullptr ? cUtils::HeaderCount(*fRecord) : -1;
}

int32_t cMultipartRecord::Section::HeaderByIndex(int32_t index, zString& name, zString& value) const
{
	// An empty Section still clears both outputs, so the caller never sees old text.
	if (fRecord == nullptr) {
		name = "";
		value = "";
		return -1;
	}
	return cUtils::HeaderAt(*fRecord, index, name, value);
}

int32_t cMultipartRecord::Section::HeaderSizeByIndex(int32_t index, int32_t* nameLength,
	int32_t* valueLength) const
{
	*nameLength = 0;
	*valueLength = 0;
	zString name;
	zString value;
	if (HeaderByIndex(index, name, value) < 0)
		return -1;
	*nameLength = name.Length();
	*valueLength = value.Length();
	return 0;
}

const char* cMultipartRecord::Section::HeaderByName(const char* name, const char* defaultValue) const
{
	const char* value = fRecord != nullptr ? cUtils::HeaderFind(*fRecord, name, false) : nullptr;
	return value != nullptr ? value : defaultValue;
}

const char* cMultipartRecord::GetBoundary() const
{
	return fMessage->AsCString(kMultipartBoundaryID, kDefaultBoundary);
}

int32_t cMultipartRecord::AddSection(int32_t size, const char* contentType)
{
	auto* part = new (std::nothrow) zRecord;
	if (part == nullptr)
		return -1;
	part->SetInt32(kMultipartDataOffsetID, 0);
	part->SetInt32(kMultipartDataSizeID, size);
	// The part belongs to this method until AddChild, so a failed header must delete it here.
	if (contentType != nullptr && cUtils::HeaderAdd(*part, "Content-Type", contentType) < 0) {
		delete part;
		return -1;
	}
	fMessage->AddChild(part);
	// Sections are appended, so the new index is the last: 2 for the third section.
	return fMessage->ChildCount() - 1;
}

int32_t cMultipartRecord::AddSectionHeader(int32_t index, const char* name, const char* value)
{
	zRecord* part = GetSectionRecord(index);
	return part != nullptr ? cUtils::HeaderSet(*part, name, value) : -1;
}

int32_t cMultipartRecord::GetSection(Section& out, int32_t index) const
{
	out.fRecord = GetSectionRecord(index);
	return out.fRecord != nullptr ? 0 : -1;
}

zRecord* cMultipartRecord::GetSectionRecord(int32_t index) const
{
	// Tested before the cast, which would turn -1 into 4294967295.
	return index >= 0 ? fMessage->Child(uint32_t(index)) : nullptr;
}

int32_t cMultipartRecord::SectionCount() const
{
	return fMessage->ChildCount();
}

int32_t cMultipartRecord::FindSectionBySectionHeaderValue(Section& out, const char* name,
	const char* value) const
{
	// Cleared first so that a failed search leaves the Section empty and not on an earlier record.
	out.fRecord = nullptr;
	if (value == nullptr)
		return -1;
	for (int32_t i = 0; i < SectionCount(); i++) {
		zRecord* part = GetSectionRecord(i);
		const char* found = cUtils::HeaderFind(*part, name, false);
		// The value must match exactly, case and any parameters included; the first matching
		// section wins.
		if (found != nullptr && std::strcmp(found, value) == 0) {
			out.fRecord = part;
			return 0;
		}
	}
	return -1;
}
