#pragma once
#include "zStringID.h"

class zRecord;

// Writes a record and its children to the trace log, one variable a line
// ("name 'code' = value"), indented by depth. The value of the hidden key
// is never written, at any depth: only its name, with "<hidden>".
void mo_print_record(const zRecord& record, zVarID hidden);
