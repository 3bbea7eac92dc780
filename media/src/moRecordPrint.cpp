/*
 * Writes a record to the default trace, variables first and then each child one indent deeper,
 * masking one chosen ID at every level.
 */
#include "moRecordPrint.h"

#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

namespace {

void print_level(zTrace* trace, const zRecord& record, zVarID hidden)
{
	for (int32_t i = 0; i < record.VariableCount(); i++) {
		const zVarID id = record.VariableID(i);
		const char* name = record.VariableName(i);
		// Four characters and the terminator; a failed conversion prints as an empty code.
		char code[5];
		if (zString::Set4CCCC(code, id) < 0)
			code[0] = 0;
		if (id == hidden) {
			trace->TraceNote("%s '%s' = <hidden>\n", name != nullptr ? name : "", code);
			continue;
		}
		// Declared outside the call because the returned text may point into it until the trace
		// line is written.
		zVariable::TextBuffer buffer;
		const char* value = record.AsCString(id, "", &buffer);
		trace->TraceNote("%s '%s' = %s\n", name != nullptr ? name : "", code, value);
	}
	for (int32_t i = 0; i < record.ChildCount(); i++) {
		trace->Indent(1);
		print_level(trace, *record.Child(uint32_t(i)), hidden);
		trace->Indent(-1);
	}
}

}  // namespace

void mo_print_record(const zRecord& record, zVarID hidden)
{
	print_level(zTrace::Default(), record, hidden);
}
