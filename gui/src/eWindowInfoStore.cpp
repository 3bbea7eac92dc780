/*
 * Keeps one copied record for each pair of window class and ID, and works out the style bits for a
 * window from its description. Save replaces the record that matches on both values or appends a
 * new one. Find scans the same list in order and hands out a pointer that the store still owns.
 */
#include "eWindowInfoStore.h"

#include <cstring>

#include "eRukVocabulary.h"
#include "zRecord.h"

namespace {

constexpr zVarID kUniqueID = 'wUid';

// Null and empty strings compare as equal, so a missing ID matches a blank one.
bool same_text(const char* a, const char* b)
{
	return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

eWindowInfoStore::eWindowInfoStore() = default;

eWindowInfoStore::~eWindowInfoStore() = default;

int32_t eWindowInfoStore::Save(const zRecord& info)
{
	const int32_t windowClass = info.AsInt32(kRukWindowClass, 0);
	if (windowClass == 0)
		return -1;
	auto copy = std::make_unique<zRecord>();
	copy->Copy(info, true, false);
	const char* uniqueID = info.AsCString(kUniqueID, "");
	for (auto& record : fRecords) {
		if (record->AsInt32(kRukWindowClass, 0) == windowClass
			&& same_text(record->AsCString(kUniqueID, ""), uniqueID)) {
			// Assigning here destroys the older record, so a pointer that Find returned for it
			// must not be used afterwards.
			record = std::move(copy);
			return 0;
		}
	}
	fRecords.push_back(std::move(copy));
	return 0;
}

const zRecord* eWindowInfoStore::Find(int32_t windowClass, const char* uniqueID) const
{
	// Without an ID, the earliest saved record of the class is returned, whatever its own ID.
	const bool anyID = uniqueID == nullptr || uniqueID[0] == '\0';
	for (const auto& record : fRecords) {
		if (record->AsInt32(kRukWindowClass, 0) != windowClass)
			continue;
		if (anyID || same_text(record->AsCString(kUniqueID, ""), uniqueID))
			return record.get();
	}
	return nullptr;
}

int32_t eWindowStyleWord(const zRecord& description, bool floating)
{
	int32_t style = 0x103;
	if (description.AsBool("modal_to_window", false))
		style = 0x203;
	// A floating window floats even when the description also asks it to
	// be modal: the floating word replaces the modal one.
	if (floating && description.AsBool("floating", false))
		style = 5;
	if (description.AsBool("metal", false))
		style |= 0x10;
	if (description.AsBool("animate", false))
		style |= 0x20;
	if (description.AsBool("app_window", false))
		style |= 0x800;
	// Clearing this bit turns 0x103 into 0x101; the floating word 5 does not contain it and stays
	// as it is.
	if (description.AsBool(kRukNoResize, false))
		style &= ~0x2;
	return style;
}
