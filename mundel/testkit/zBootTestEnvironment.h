#pragma once

// The state folder (absolute; XDG_STATE_HOME from the start) that holds
// this test process's trace log and any file a test writes through the
// trace; made before the first test, removed after the last. Trace file
// names are relative to it.
const char* zTestTraceFolder();

// The trace log's name as given to zTrace::Initialize: inside that folder.
const char* zTestTraceLogName();
