#pragma once
#include <cstdint>

class zRecord;
class zString;

// Builds and reads XML-RPC calls, responses and faults as record trees in
// zXML's mapping: the document element is the caller's record, each
// element a record tagged with its name, text in text-node children.
// Besides the standard parameter kinds a parameter may carry a whole
// record as an element named "record", its variables as attributes.
// Nothing is written or sent here: zXML writes the tree with attributes
// and text nodes, and parses replies back.
//
// A view holds no state but the document, which belongs to the caller and
// to one thread at a time. A view of a constant record is read-only: its
// writing operations do nothing.
//
// Reading a document parsed with whitespace kept sees the peer's line
// breaks as text nodes among the parameters; parse with
// zXML::kOptTrimText (as options 255 do) to read indented peers.
class zXMLRPC {
public:
	explicit zXMLRPC(zRecord* document) : fWrite(document), fRead(document) {}
	explicit zXMLRPC(const zRecord* document) : fWrite(nullptr), fRead(document) {}

	// Struct members whose names nobody registered are skipped instead of
	// being given new process-wide IDs. For documents from peers.
	void ReadKnownNamesOnly(bool on) { fKnownNamesOnly = on; }

	// Tags the document "methodCall" and gives its methodName element (made
	// when missing) the name as its only child.
	void SetMethod(const char* name);
	// Empties the document and tags it "methodResponse".
	void MakeResponse();

	// Each appends one param to the params element (made when missing).
	void AppendStringParam(const char* text);
	void AppendInt32Param(int32_t value);
	void AppendBoolParam(bool flag);  // "true" or "false"
	// A struct with one member per variable (int for bool and integers up
	// to 32 bits, base64 for a variable named "bits", else string) and per
	// tagged child, as a nested struct.
	void AppendStructParam(const zRecord& record);
	// An array holding one struct per child of the record.
	void AppendStructArrayParam(const zRecord& record);
	// A copy of the record, variables and children, tagged "record".
	void AppendZRecordParam(const zRecord& record);
	// Tags the document "methodResponse" and appends a fault holding the
	// members faultCode and faultString.
	void SetFault(const char* text, int32_t code);

	// The method's name, null when the document has no methodName.
	const char* GetMethod() const;

	// Parameters by 0-based index among the children of params. Each answers
	// 0, or -1 (output untouched) when the param is missing or not of that
	// shape.
	int32_t GetStringParam(int32_t index, zString* text) const;
	int32_t GetInt32Param(int32_t index, int32_t* value) const;
	// First character 1, T or t true; 0, F or f false; else -1.
	int32_t GetBoolParam(int32_t index, bool* flag) const;
	// The record becomes a copy of the "record" element, its tag included.
	int32_t GetZRecordParam(int32_t index, zRecord* record) const;
	// The struct's members become variables of the record, each typed from
	// its text (zRecord::SetAuto), whatever type the peer declared.
	int32_t GetStructParam(int32_t index, zRecord* record) const;
	// One untagged child per struct of the array; entries that are not
	// structs are skipped.
	int32_t GetStructArrayParam(int32_t index, zRecord* record) const;

	bool IsFault() const;  // the document's first child is a fault
	// The fault's text and code; false (code 0) when there is no fault
	// with a faultCode.
	bool FaultInfo(zString* text, int32_t* code) const;

	// The boolean rule of GetBoolParam applied to an element's first text.
	static int32_t xmlrpc_to_boolean(const zRecord& element, bool* flag);

private:
	zRecord* params_element();
	zRecord* append_param_value(const char* type);
	const zRecord* param(int32_t index) const;
	const zRecord* typed_value(int32_t index, const char* type) const;
	static void struct_to_xmlrpc(const zRecord& record, zRecord* structElement);
	static int32_t xmlrpc_to_struct(const zRecord& element, zRecord* record, bool knownNamesOnly);

	zRecord* fWrite;        // null for a read-only view
	const zRecord* fRead;
	bool fKnownNamesOnly = false;
};
