/*
 * Searches and edits record trees in which text is held by child records of their own. SetText
 * gives such a record a reserved tag plus a text variable, and the lookups tell text from elements
 * by one or the other. The strip functions work in place on a record and, if asked, on its
 * descendants; those that remove children also delete them.
 */
#include <cstring>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr char kTextTag[] = "_xml_text";

bool text_equals(const zRecord* record, zVarID id, const char* text)
{
	zVariable::TextBuffer buffer;
	// The null default makes a missing variable differ from every text, even from an empty one.
	const char* value = record->AsCString(id, nullptr, &buffer);
	return value != nullptr && text != nullptr && std::strcmp(value, text) == 0;
}

}  // namespace

bool zXML::IsTextNode(const zRecord* record)
{
	return record != nullptr && text_equals(record, kVarXMLTag, kTextTag);
}

// Depth first, with the record itself tested before its children, so the first match in document
// order wins.
const zRecord* zXML::LocateTag(const zRecord* record, zVarID id, const char* text)
{
	if (record == nullptr)
		return nullptr;
	if (text_equals(record, id, text))
		return record;
	for (const zRecord* child : record->Children()) {
		if (const zRecord* found = LocateTag(child, id, text))
			return found;
	}
	return nullptr;
}

zRecord* zXML::LocateTag(zRecord* record, zVarID id, const char* text)
{
	// The cast to const selects the other overload; without it this would call itself forever.
	return const_cast<zRecord*>(LocateTag(static_cast<const zRecord*>(record), id, text));
}

zRecord* zXML::GetChild(const zRecord* record, int32_t index)
{
	if (record == nullptr || index < 0)
		return nullptr;
	for (zRecord* child : record->Children()) {
		// The index drops only for children without text: among text, A, text, B, index 1 is B.
		if (!child->ExistsID(kVarXMLText) && index-- == 0)
			return child;
	}
	return nullptr;
}

const char* zXML::GetText(const zRecord* record, int32_t index)
{
	if (record == nullptr || index < 0)
		return "";
	for (const zRecord* child : record->Children()) {
		if (IsTextNode(child) && index-- == 0)
			return child->AsCString(kVarXMLText, "");
	}
	return "";
}

void zXML::SetText(zRecord* record, const char* text, int32_t length)
{
	if (record == nullptr)
		return;
	record->SetCString(kVarXMLTag, kTextTag);
	record->SetText(kVarXMLText, text, length < 0 ? -1 : length);
}

void zXML::AddTextChild(zRecord* record, const char* text, int32_t length)
{
	if (record == nullptr)
		return;
	zRecord* child = new zRecord();
	// One for the tag and one for the text, both set by SetText.
	child->ReserveVariables(2);
	SetText(child, text, length);
	record->AddChild(child);
}

void zXML::StripText(zRecord* record, bool recursive)
{
	if (record == nullptr)
		return;
	for (const auto* entry = record->Children().First(); entry != nullptr;) {
		zRecord* child = entry->Value();
		// Advance first: the removal below takes the current entry out of the list.
		entry = entry->Next();
		if (IsTextNode(child))
			delete record->RemoveChildPtr(child);
		else if (recursive)
			StripText(child, true);
	}
}

void zXML::StripTags(zRecord* record, bool recursive)
{
	if (record == nullptr)
		return;
	record->RemoveID(kVarXMLTag);
	// Records made by SetText end up with no variables but stay in the tree; RemoveEmptyRecords
	// can then drop them.
	record->RemoveID(kVarXMLText);
	if (!recursive)
		return;
	for (zRecord* child : record->Children())
		StripTags(child, true);
}

void zXML::StripNamedTags(zRecord* record, const char* name, bool recursive)
{
	if (record == nullptr)
		return;
	if (text_equals(record, kVarXMLTag, name))
		record->RemoveID(kVarXMLTag);
	if (!recursive)
		return;
	for (zRecord* child : record->Children())
		StripNamedTags(child, name, true);
}

void zXML::RemoveEmptyRecords(zRecord* record, bool recursive)
{
	if (record == nullptr)
		return;
	for (const auto* entry = record->Children().First(); entry != nullptr;) {
		zRecord* child = entry->Value();
		entry = entry->Next();
		// A tag is a variable too, so an element with nothing but its name stays. The test comes
		// before the descent into the child.
		if (child->VariableCount() == 0 && !child->HasChildren())
			delete record->RemoveChildPtr(child);
		else if (recursive)
			RemoveEmptyRecords(child, true);
	}
}
