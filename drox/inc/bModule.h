#pragma once
#include <cstdint>

class zString;

// The document library's boot module 'DROX'. It starts after 'quon',
// registers the field names of its record keys (bKeys.h), declares the
// range "drox errors" (-11,000 to -8,999) and reads the machine's id
// prefix for make_unique_id.
//
// The library is static: a program binds the module by calling
// bModule_Bind (as zBootIncludeModule does) before zBoot::Startup.
void bModule_Bind();  // does nothing; pulls the registration in
void bModule_Startup();
void bModule_Shutdown();
// The application's own record keys (bKeys.h). Start-up registers them;
// the application may again, which changes nothing. Main thread.
void bModule_RegisterApplicationKeys();

// The prefix of unique ids: upper-case hexadecimal of an application
// hash of the machine id, empty when the machine has none. Written once
// at start-up; "" before it.
const char* bIDPrefix();

// A new unique id: the prefix, then the high and the low 32-bit word of a
// wall-clock time in microseconds since 1970, as "%s%ld%ld". No two calls of one process give the
// same time: when the clock has not moved on since the last id, the next
// microsecond is taken. Safe from any thread.
void make_unique_id(zString& out);

// A wall-clock time in microseconds since 1970 that no earlier call of
// this process (nor make_unique_id) gave: the current time, or one past
// the last.
int64_t bUniqueMicros();
