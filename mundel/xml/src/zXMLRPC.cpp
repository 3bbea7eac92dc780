/*
 * Builds XML-RPC documents by hanging elements and text nodes under the caller's record, and reads
 * parsed ones by walking the same shape back. Most appending calls go through append_param_value,
 * which grows param, value and type below the shared params element, and then fill the element it
 * returns. The getters go the other way: param picks a child by index, and first_tagged checks one
 * level at a time, passing a null on from the first mismatch. struct_to_xmlrpc and
 * xmlrpc_to_struct are the pair for whole records and share their naming through zXMLNames. The
 * public building calls test fWrite first, because the helpers below them use it unchecked.
 */
#include "zXMLRPC.h"

#include <cstdio>
#include <cstring>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLNames.h"

namespace {

// A null record is simply not tagged, which lets the lookups below be nested without a test at
// each level.
bool tagged(const zRecord* record, const char* tag)
{
	zVariable::TextBuffer buffer;
	return record != nullptr && std::strcmp(record->AsCString(kVarXMLTag, "", &buffer), tag) == 0;
}

// Only the first child counts: when a text node stands ahead of the expected element, first_tagged
// gives null.
zRecord* first_child(const zRecord* record)
{
	return record != nullptr && record->HasChildren() ? record->Children().First()->Value() : nullptr;
}

// The element's first child when it has that tag.
const zRecord* first_tagged(const zRecord* record, const char* tag)
{
	const zRecord* child = first_child(record);
	return tagged(child, tag) ? child : nullptr;
}

// The new element is linked into the tree at once, and callers fill it afterwards through the
// returned pointer.
zRecord* add_element(zRecord* parent, const char* tag)
{
	zRecord* element = new zRecord(tag);
	parent->AddChild(element);
	return element;
}

// An element holding one text node.
zRecord* add_text_element(zRecord* parent, const char* tag, const char* text)
{
	zRecord* element = add_element(parent, tag);
	zXML::AddTextChild(element, text, -1);
	return element;
}

// Returns the value element, not the member, so the caller goes on to fill the value. The name is
// added first, which the search in xmlrpc_to_struct relies on.
zRecord* add_member(zRecord* structElement, const char* name)
{
	zRecord* member = add_element(structElement, "member");
	add_text_element(member, "name", name);
	return add_element(member, "value");
}

// The range test needs the enum to keep the bool and integer types up to 32 bits next to each
// other. Type goes before name: an integer variable named "bits" is still an "int".
const char* type_element(zVarID id, zVariable::zVariableType type)
{
	if (type >= zVariable::kTypeBool && type <= zVariable::kTypeUInt32)
		return "int";
	const char* name = zStringID::Default()->StringForID(id, "");
	return std::strcmp(name, "bits") == 0 ? "base64" : "string";
}

}  // namespace

void zXMLRPC::SetMethod(const char* name)
{
	if (fWrite == nullptr)
		return;
	fWrite->SetCString(kVarXMLTag, "methodCall");
	zRecord* element = zXML::LocateTag(fWrite, kVarXMLTag, "methodName");
	if (element == nullptr)
		element = add_element(fWrite, "methodName");
	// A removed child belongs to the caller, hence the delete. Clearing first means a second
	// SetMethod replaces the name instead of adding another text node.
	while (element->HasChildren())
		delete element->RemoveChild(0);
	zXML::AddTextChild(element, name, -1);
}

void zXMLRPC::MakeResponse()
{
	if (fWrite == nullptr)
		return;
	fWrite->MakeEmpty();
	fWrite->SetCString(kVarXMLTag, "methodResponse");
}

// Repeated appends find the same params element here, so their order is the index order the
// getters use.
zRecord* zXMLRPC::params_element()
{
	zRecord* params = zXML::LocateTag(fWrite, kVarXMLTag, "params");
	return params != nullptr ? params : add_element(fWrite, "params");
}

// A new param holding a value holding an element of the type.
zRecord* zXMLRPC::append_param_value(const char* type)
{
	// AppendInt32Param(7) thus yields params, param, value, int and a text node "7", each inside
	// the one before.
	zRecord* value = add_element(add_element(params_element(), "param"), "value");
	return add_element(value, type);
}

void zXMLRPC::AppendStringParam(const char* text)
{
	if (fWrite != nullptr)
		zXML::AddTextChild(append_param_value("string"), text != nullptr ? text : "", -1);
}

void zXMLRPC::AppendInt32Param(int32_t value)
{
	if (fWrite == nullptr)
		return;
	// The longest value, -2147483648, takes 11 characters and a NUL.
	char text[16];
	std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
	zXML::AddTextChild(append_param_value("int"), text, -1);
}

void zXMLRPC::AppendBoolParam(bool flag)
{
	if (fWrite != nullptr)
		zXML::AddTextChild(append_param_value("boolean"), flag ? "true" : "false", -1);
}

void zXMLRPC::struct_to_xmlrpc(const zRecord& record, zRecord* structElement)
{
	zStringID* registry = zStringID::Default();
	for (int32_t i = 0; i < record.VariableCount(); i++) {
		const zVarID id = record.VariableID(i);
		const zVariable* variable = record.Find(id);
		// The tag is not data: for a nested record the level above has already used it as the
		// member's name.
		if (id == kVarXMLTag || variable == nullptr)
			continue;
		zVariable::TextBuffer buffer;
		zXMLNames::NameBuffer generated;
		// The name may point into the generated buffer, which must live until the member is made.
		// An unregistered ID 0x1234abcd is written as "_var_1234abcd".
		zRecord* value = add_member(structElement, zXMLNames::AttributeName(registry, id, &generated));
		add_text_element(value, type_element(id, variable->Type()), variable->AsCString("", &buffer));
	}
	for (const zRecord* child : record.Children()) {
		// A child without a tag has no name to give its member, so it is left out.
		if (!child->ExistsID(kVarXMLTag))
			continue;
		zVariable::TextBuffer buffer;
		zRecord* value = add_member(structElement, child->AsCString(kVarXMLTag, "", &buffer));
		struct_to_xmlrpc(*child, add_element(value, "struct"));
	}
}

void zXMLRPC::AppendStructParam(const zRecord& record)
{
	if (fWrite != nullptr)
		struct_to_xmlrpc(record, append_param_value("struct"));
}

void zXMLRPC::AppendStructArrayParam(const zRecord& record)
{
	if (fWrite == nullptr)
		return;
	zRecord* data = add_element(append_param_value("array"), "data");
	// Array entries carry no names, so children need no tag here, and a tag they do have is not
	// written.
	for (const zRecord* child : record.Children())
		struct_to_xmlrpc(*child, add_element(add_element(data, "value"), "struct"));
}

void zXMLRPC::AppendZRecordParam(const zRecord& record)
{
	if (fWrite == nullptr)
		return;
	// The tag is set on a copy, so the caller's record keeps its own. The copy hangs directly
	// under param with no value element between, which is where GetZRecordParam looks.
	zRecord* copy = new zRecord(record);
	copy->SetCString(kVarXMLTag, "record");
	add_element(params_element(), "param")->AddChild(copy);
}

// The fault is appended after whatever the document holds, while IsFault and FaultInfo look only
// at the first child; call this on a document without children, as MakeResponse leaves it.
void zXMLRPC::SetFault(const char* text, int32_t code)
{
	if (fWrite == nullptr)
		return;
	fWrite->SetCString(kVarXMLTag, "methodResponse");
	zRecord* fault = add_element(add_element(fWrite, "fault"), "value");
	zRecord* structElement = add_element(fault, "struct");
	char number[16];
	std::snprintf(number, sizeof number, "%d", static_cast<int>(code));
	add_text_element(add_member(structElement, "faultCode"), "int", number);
	add_text_element(add_member(structElement, "faultString"), "string", text != nullptr ? text : "");
}

const char* zXMLRPC::GetMethod() const
{
	const zRecord* element = zXML::LocateTag(fRead, kVarXMLTag, "methodName");
	// A methodName without text gives "", so null means only that the element is absent.
	return element != nullptr ? zXML::GetText(element, 0) : nullptr;
}

const zRecord* zXMLRPC::param(int32_t index) const
{
	const zRecord* params = zXML::LocateTag(fRead, kVarXMLTag, "params");
	// The sign is tested before the cast, which would turn -1 into 4294967295.
	if (params == nullptr || index < 0)
		return nullptr;
	const zRecord* found = params->Child(static_cast<uint32_t>(index));
	return tagged(found, "param") ? found : nullptr;
}

// The typed element of param, value, type.
const zRecord* zXMLRPC::typed_value(int32_t index, const char* type) const
{
	return first_tagged(first_tagged(param(index), "value"), type);
}

int32_t zXMLRPC::GetStringParam(int32_t index, zString* text) const
{
	const zRecord* element = typed_value(index, "string");
	if (element == nullptr || text == nullptr)
		return -1;
	*text = zXML::GetText(element, 0);
	return 0;
}

int32_t zXMLRPC::GetInt32Param(int32_t index, int32_t* value) const
{
	// Peers write either name for the same 32-bit integer.
	const zRecord* element = typed_value(index, "int");
	if (element == nullptr)
		element = typed_value(index, "i4");
	if (element == nullptr || value == nullptr)
		return -1;
	*value = zString(zXML::GetText(element, 0)).AsInt32();
	return 0;
}

int32_t zXMLRPC::xmlrpc_to_boolean(const zRecord& element, bool* flag)
{
	const char first = zXML::GetText(&element, 0)[0];
	// strchr also finds the terminating NUL, so without the test against 0 an empty text would
	// read as true; with it, the answer is -1.
	if (std::strchr("1Tt", first) != nullptr && first != 0)
		*flag = true;
	else if (std::strchr("0Ff", first) != nullptr && first != 0)
		*flag = false;
	else
		return -1;
	return 0;
}

int32_t zXMLRPC::GetBoolParam(int32_t index, bool* flag) const
{
	const zRecord* element = typed_value(index, "boolean");
	if (element == nullptr || flag == nullptr)
		return -1;
	return xmlrpc_to_boolean(*element, flag);
}

int32_t zXMLRPC::GetZRecordParam(int32_t index, zRecord* record) const
{
	const zRecord* element = first_tagged(param(index), "record");
	if (element == nullptr || record == nullptr)
		return -1;
	record->Copy(*element, true, true);
	return 0;
}

// The text a member's value element carries: that of a text node or of a
// typed element holding it; a nested struct or array gives "". False when
// the value is empty.
static bool member_text(const zRecord& value, const char** text)
{
	const zRecord* first = first_child(&value);
	if (first == nullptr)
		return false;
	// A first child without children is a bare text node or an empty typed element. A value
	// holding just "abc" gives "abc", one holding an int element with "5" gives "5" through the
	// other branch, and an empty string element gives "".
	if (!first->HasChildren())
		*text = zXML::GetText(&value, 0);
	else
		*text = first->ExistsID(kVarXMLTag) ? zXML::GetText(first, 0) : "";
	return true;
}

// Fails only when the element is not a struct, before the record is touched. An unusable member is
// skipped and the rest are still read; variables already in the record are not cleared first.
int32_t zXMLRPC::xmlrpc_to_struct(const zRecord& element, zRecord* record, bool knownNamesOnly)
{
	if (!tagged(&element, "struct"))
		return -1;
	zStringID* registry = zStringID::Default();
	for (const zRecord* member : element.Children()) {
		if (!tagged(member, "member"))
			continue;
		// The search runs depth first, so with name ahead of value the member's own name is met
		// before those inside a nested struct.
		const zRecord* name = zXML::LocateTag(member, kVarXMLTag, "name");
		const zRecord* value = zXML::LocateTag(member, kVarXMLTag, "value");
		const char* text = nullptr;
		if (name == nullptr || value == nullptr || !member_text(*value, &text))
			continue;
		// Members are named as the document writer names attributes, so a
		// variable without a registered name comes back under its ID; the
		// element's own tag and text are not members.
		const char* memberName = zXML::GetText(name, 0);
		zVarID id = 0;
		// A generated name needs no registry: "_var_0000002a" gives ID 42 even when only known
		// names are accepted.
		if (memberName == nullptr || !zXMLNames::IDForAttribute(registry, memberName, knownNamesOnly, &id))
			continue;
		if (id != kVarXMLTag && id != kVarXMLText)
			record->SetAuto(id, text);
	}
	return 0;
}

int32_t zXMLRPC::GetStructParam(int32_t index, zRecord* record) const
{
	// The type is not checked here, because xmlrpc_to_struct itself refuses anything but a struct.
	const zRecord* element = first_child(first_tagged(param(index), "value"));
	if (element == nullptr || record == nullptr)
		return -1;
	return xmlrpc_to_struct(*element, record, fKnownNamesOnly);
}

int32_t zXMLRPC::GetStructArrayParam(int32_t index, zRecord* record) const
{
	const zRecord* data = first_tagged(typed_value(index, "array"), "data");
	if (data == nullptr || record == nullptr)
		return -1;
	for (const zRecord* value : data->Children()) {
		zRecord* entry = new zRecord();
		const zRecord* structElement = tagged(value, "value") ? first_child(value) : nullptr;
		// The record takes over an entry only when it was read; otherwise it is deleted here.
		// Skipped entries leave no gap: struct, string, struct gives two children. An empty array
		// adds none and still answers 0.
		if (structElement != nullptr && xmlrpc_to_struct(*structElement, entry, fKnownNamesOnly) == 0)
			record->AddChild(entry);
		else
			delete entry;
	}
	return 0;
}

bool zXMLRPC::IsFault() const
{
	return first_tagged(fRead, "fault") != nullptr;
}

bool zXMLRPC::FaultInfo(zString* text, int32_t* code) const
{
	// The code is cleared before any lookup, so it is 0 on each false return, while the text is
	// then left as it was.
	if (code != nullptr)
		*code = 0;
	const zRecord* structElement = first_tagged(first_tagged(first_tagged(fRead, "fault"), "value"), "struct");
	if (structElement == nullptr)
		return false;
	zRecord fault;
	// The view's known-names setting is not applied: with it, an unregistered "faultCode" would be
	// skipped and the fault missed.
	xmlrpc_to_struct(*structElement, &fault, false);
	if (!fault.ExistsName("faultCode"))
		return false;
	// Only faultCode is required; a missing faultString gives an empty text.
	if (text != nullptr)
		*text = fault.AsCString("faultString", "");
	if (code != nullptr)
		*code = fault.AsInt32("faultCode", 0);
	return true;
}
